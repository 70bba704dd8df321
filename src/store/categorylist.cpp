/*
 * Keeps an in-memory list of category tables in step with the database and makes, drops, restores
 * and renames those tables. A category name passes through tableName() before it becomes a table,
 * and the changes run inside Database transactions, so a failed one leaves no half-made table.
 * After a change DebriefCatz() rereads the names and carries the selection over by row number,
 * while reread() carries it over by name. Error text is copied out of the Database before that
 * rebuild, because each statement that succeeds there clears it.
 */
#include "store/categorylist.h"

#include "store/database.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Every category table has this shape. The types are passed as written ("Boolen" too): SQLite
// accepts any type name and stores any value in any column.
constexpr struct {
    QStringView name;
    QStringView type;
} Schema[] = {
    { u"fTitle", u"Binary" },
    { u"fAddress", u"VarChar" },
    { u"fDomain", u"VarChar" },
    { u"fNote", u"VarChar" },
    { u"fUsername", u"VarChar" },
    { u"fPassword", u"VarChar" },
    { u"fFavicon", u"Binary" },
    { u"fFavimask", u"Binary" },
    { u"fCustomIcon", u"Boolean" },
    { u"fLocked", u"Boolean" },
    { u"fUpdate", u"Boolen" },
    { u"fProcessed", u"Boolean" },
    { u"fVisists", u"Integer" },
    { u"fColor", u"Integer" },
    { u"fAccessed", u"Timestamp" },
    { u"fModified", u"Timestamp" },
    { u"fCreated", u"Timestamp" },
    { u"fIPAddress", u"VarChar" },
    { u"fHandle", u"VarChar" },
    { u"fKeywords", u"VarChar" },
    { u"fDescription", u"VarChar" },
};

const QString NamelessCategory = u"A category needs a name that is not only spaces."_s;

} // namespace

// The list stays empty until DebriefCatz() or reread() fills it; GetCategory() called before that
// would take the database for one without categories.
CategoryList::CategoryList(Database &db)
    : m_db(db)
{
}

QString CategoryList::columnList()
{
    QStringList definitions;
    for (const auto &column : Schema)
        definitions << u"%1 %2"_s.arg(column.name, column.type);
    return definitions.join(u',');
}

// "Arts And Sandals" becomes "ArtsSals", since the "and" inside "Sandals" goes too, while "Brandy"
// has no " And " and stays whole. Different names can therefore lead to one table, and a name of
// spaces gives an empty result that callers must refuse.
QString CategoryList::tableName(const QString &category)
{
    QString table = category;
    if (table.contains(u" And ", Qt::CaseInsensitive))
        table.remove(u"And"_s, Qt::CaseInsensitive);
    table.remove(u' ');
    return table;
}

QString CategoryList::Initialize(const QString &category, QString *alert)
{
    const QString table = tableName(category);
    QString message;
    if (table.isEmpty()) {
        // The engine would make a table without a name, which the list could not show.
        message = NamelessCategory;
    } else if (!m_db.transaction()) {
        message = m_db.errorMessage();
    } else {
        // The handle index comes with the table, so a table never exists without it.
        const bool made = m_db.execute(u"CREATE TABLE %1 (%2)"_s.arg(Database::quoted(table), columnList()))
            && m_db.execute(u"CREATE INDEX %1 ON %2 (\"fHandle\")"_s.arg(
                Database::quoted(Database::handleIndexName(table)), Database::quoted(table)));
        if (made && m_db.commit()) {
            message.clear();
        } else {
            // Read before the rollback, which puts its own message in place when it fails.
            message = m_db.errorMessage();
            m_db.rollback();
        }
    }
    if (!message.isEmpty() && alert)
        *alert = message + u'\r' + table;
    DebriefCatz();
    return table;
}

// The name as given is tried against the whole list before its tableName() form, so a table that
// literally bears the name wins over one it would turn into.
QString CategoryList::tableOf(const QString &category) const
{
    for (const QString &name : { category, tableName(category) }) {
        for (const QString &table : m_names) {
            if (table.compare(name, Qt::CaseInsensitive) == 0)
                return table;
        }
    }
    return {};
}

// With row 2 selected and only two tables left, select(2) finds no such row: nothing is selected
// and row 0 is listed.
void CategoryList::DebriefCatz()
{
    const int remembered = m_selected;
    readNames();
    m_nowCatz = 0;
    m_selected = -1;
    if (remembered != -1)
        select(remembered);
}

void CategoryList::reread()
{
    const QStringList before = m_names;
    readNames();
    // An empty list gives -1 here, but the listed row never goes below 0.
    m_nowCatz = qMax(rowAfterReread(before, m_nowCatz), 0);
    if (before.isEmpty())
        m_selected = count() > 0 ? 0 : -1;
    else if (m_selected >= 0)
        m_selected = rowAfterReread(before, m_selected);
}

void CategoryList::readNames()
{
    m_names.clear();
    for (RecordSet tables = m_db.tables(); !tables.atEnd(); tables.next())
        m_names << tables.field(0).stringValue();
}

// Where a row of the list before stands now; -1 when the list is empty.
int CategoryList::rowAfterReread(const QStringList &before, int row) const
{
    // If B was row 1 of A, B, C and is gone, row 1 now names C; had C been row 2 and gone, the
    // minimum gives row 1, the new last one.
    const qsizetype now = row < 0 ? -1 : m_names.indexOf(before.value(row));
    return now >= 0 ? int(now) : qMin(row, count() - 1);
}

bool CategoryList::dropSelected(DroppedCategory *dropped)
{
    const int row = m_selected;
    if (row < 0)
        return true;
    if (!drop(m_names[row], dropped))
        return false;
    // drop() has already rebuilt the list with the old row number, so the selection moves back
    // only now: dropping B from A, B, C selects A. After the last category goes, row 0 does not
    // exist and nothing is selected.
    select(qMax(row - 1, 0));
    DebriefCatz();
    return true;
}

bool CategoryList::drop(const QString &table, DroppedCategory *dropped)
{
    // The definition must be read while the table still exists, as dropping it removes its
    // statements from the schema. The caller's dropped is filled only on success.
    DroppedCategory kept { m_db.definition(table), {} };
    const bool done = m_db.transact([&] {
        return m_db.readAllRows(table, &kept.rows) && m_db.execute(u"DROP TABLE %1"_s.arg(Database::quoted(table)));
    });
    m_errorMessage = done ? QString() : m_db.errorMessage();
    if (done && dropped)
        *dropped = std::move(kept);
    DebriefCatz();
    return done;
}

bool CategoryList::restore(const DroppedCategory &dropped)
{
    if (!tableOf(dropped.rows.table).isEmpty()) {
        m_errorMessage = u"There is already a category named %1."_s.arg(dropped.rows.table);
        return false;
    }
    // The statements come table first, then index, and the rows go in last; a failure at any step
    // undoes them all.
    const bool made = m_db.transact([&] {
        for (const QString &statement : dropped.definition)
            if (!m_db.execute(statement))
                return false;
        return m_db.insertRows(dropped.rows);
    });
    m_errorMessage = made ? QString() : m_db.errorMessage();
    DebriefCatz();
    return made;
}

bool CategoryList::rename(const QString &table, const QString &name)
{
    const QString renamed = tableName(name);
    m_errorMessage = refusedName(table, name);
    // A name that leads to the same table counts as success without touching the database.
    if (m_errorMessage.isEmpty() && renamed != table && !m_db.renameTable(table, renamed))
        m_errorMessage = m_db.errorMessage();
    // The engine keeps the table's place in its list, so the selected row stays on it.
    DebriefCatz();
    return m_errorMessage.isEmpty();
}

// Why a category cannot take the name; empty when it can.
QString CategoryList::refusedName(const QString &table, const QString &name) const
{
    const QString renamed = tableName(name);
    if (renamed.isEmpty())
        return NamelessCategory;
    const QString holder = tableOf(renamed);
    // The category itself may hold the name, which lets a rename change letter case alone.
    if (!holder.isEmpty() && holder.compare(table, Qt::CaseInsensitive) != 0)
        return u"There is already a category named %1."_s.arg(name);
    return {};
}

QString CategoryList::GetCategory(QString *alert)
{
    if (m_names.isEmpty())
        return Initialize(u"Untitled"_s, alert);
    return m_selected >= 0 ? selectedTable() : listedTable();
}

// Clearing the selection leaves the listed row where it was. Selecting the row already listed
// returns false, although the selection may have changed.
bool CategoryList::select(int row)
{
    m_selected = row >= 0 && row < count() ? row : -1;
    if (m_selected == -1 || m_selected == m_nowCatz)
        return false;
    m_nowCatz = m_selected;
    return true;
}
