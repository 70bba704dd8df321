/*
 * Runs deletions so that they can be reversed, holding each as a step on one of two stacks, m_done
 * and m_undone. A deletion that took something is pushed onto m_done and empties m_undone; undo()
 * and redo() work on the last step of a stack and move it to the other only after the database
 * work succeeded. A step holds either bookmark rows or a dropped category, and the optional
 * category decides which path is taken. Failures leave their message through failed().
 */
#include "store/deletionhistory.h"

#include "store/bookmarkstore.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

QStringList handlesOf(const StoredRows &rows)
{
    const auto isHandle = [](const QString &name) { return name.compare(u"fHandle", Qt::CaseInsensitive) == 0; };
    // Without a column of that name the index equals the column count, where QVariantList::value()
    // gives an invalid QVariant instead of reading past the end.
    const qsizetype column = std::find_if(rows.columns.cbegin(), rows.columns.cend(), isHandle) - rows.columns.cbegin();
    QStringList handles;
    for (const QVariantList &row : rows.values)
        handles << DatabaseField(row.value(column)).stringValue();
    return handles;
}

} // namespace

DeletionHistory::DeletionHistory(Database &db, BookmarkStore &bookmarks, CategoryList &categories)
    : m_db(db)
    , m_bookmarks(bookmarks)
    , m_categories(categories)
{
}

int DeletionHistory::deleteBookmarks(const QMap<QString, QStringList> &handlesByTable)
{
    // Cleared so that a return of 0 with no message means that nothing was deleted, not that the
    // engine failed.
    m_errorMessage.clear();
    Step step;
    if (!deleteKeeping(handlesByTable, &step.bookmarks))
        return 0;
    int deleted = 0;
    for (const StoredRows &rows : std::as_const(step.bookmarks))
        deleted += int(rows.size());
    if (deleted > 0) {
        m_done << std::move(step);
        m_undone.clear();
    }
    return deleted;
}

// Deletes the bookmarks, by table, in one transaction, keeping the rows of each table that had any.
bool DeletionHistory::deleteKeeping(const QMap<QString, QStringList> &handlesByTable, QList<StoredRows> *kept)
{
    // Collected apart from *kept, because deleteAgain() passes the step's own rows as the target:
    // after a rollback they must still be there for another redo.
    QList<StoredRows> deleted;
    const bool done = m_db.transact([&] {
        for (auto table = handlesByTable.cbegin(); table != handlesByTable.cend(); ++table) {
            StoredRows rows;
            // A count of 0 alone is no failure; only together with an engine error does it end the
            // transaction for all tables.
            if (m_bookmarks.DeleteMark(table.key(), table.value(), &rows) == 0 && m_db.error())
                return false;
            if (rows.size() > 0)
                deleted << std::move(rows);
        }
        return true;
    });
    if (!done)
        return failed(m_db.errorMessage());
    *kept = std::move(deleted);
    return true;
}

bool DeletionHistory::dropSelectedCategory()
{
    if (m_categories.selected() < 0)
        return true;
    DroppedCategory dropped;
    if (!m_categories.dropSelected(&dropped))
        return failed(m_categories.errorMessage());
    m_done << Step { {}, std::move(dropped) };
    m_undone.clear();
    return true;
}

QString DeletionHistory::Step::name() const
{
    if (category)
        return u"Delete Category %1"_s.arg(category->rows.table);
    // Summed over the tables: two rows from one and one from another give "Delete 3 Bookmarks".
    qsizetype count = 0;
    for (const StoredRows &rows : bookmarks)
        count += rows.size();
    return count == 1 ? u"Delete Bookmark"_s : u"Delete %1 Bookmarks"_s.arg(count);
}

QString DeletionHistory::undoText() const
{
    return m_done.isEmpty() ? u"Undo"_s : u"Undo "_s + m_done.constLast().name();
}

QString DeletionHistory::redoText() const
{
    return m_undone.isEmpty() ? u"Redo"_s : u"Redo "_s + m_undone.constLast().name();
}

// A step that cannot be undone (its category's name taken meanwhile, the engine failing) stays
// where it is, so nothing it holds is lost.
bool DeletionHistory::undo()
{
    if (m_done.isEmpty())
        return true;
    if (!restore(m_done.constLast()))
        return false;
    // After deleting A then B, undo brings back B then A, so A lies last here and redo deletes it
    // first.
    m_undone << m_done.takeLast();
    return true;
}

bool DeletionHistory::redo()
{
    if (m_undone.isEmpty())
        return true;
    if (!deleteAgain(m_undone.last()))
        return false;
    m_done << m_undone.takeLast();
    return true;
}

// Undone steps need the new name too, since deleteAgain() looks for the bookmarks under
// rows.table.
void DeletionHistory::tableRenamed(const QString &table, const QString &newName)
{
    for (QList<Step> *steps : { &m_done, &m_undone })
        for (Step &step : *steps)
            for (StoredRows &rows : step.bookmarks)
                if (rows.table == table)
                    rows.table = newName;
}

bool DeletionHistory::restore(const Step &step)
{
    if (step.category)
        return m_categories.restore(*step.category) || failed(m_categories.errorMessage());
    const bool restored = m_db.transact([&] {
        for (const StoredRows &rows : step.bookmarks)
            if (!m_bookmarks.restore(rows))
                return false;
        return true;
    });
    return restored || failed(m_db.errorMessage());
}

// Done again as it was first done, and kept anew: the rows may have changed since they came back.
bool DeletionHistory::deleteAgain(Step &step)
{
    if (step.category) {
        DroppedCategory dropped;
        if (!m_categories.drop(step.category->rows.table, &dropped))
            return failed(m_categories.errorMessage());
        step.category = std::move(dropped);
        return true;
    }
    QMap<QString, QStringList> handles;
    for (const StoredRows &rows : std::as_const(step.bookmarks))
        handles[rows.table] << handlesOf(rows);
    return deleteKeeping(handles, &step.bookmarks);
}

// Returns false so that callers can store the message and leave in one expression.
bool DeletionHistory::failed(const QString &message)
{
    m_errorMessage = message;
    return false;
}
