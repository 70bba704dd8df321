/*
 * Turns the bookmark database into a sync document and writes a merged document back. readLocal()
 * scans the tables, then compares with a reference document to date changed fields, split visit
 * counts by device and record what has gone. differences(), describe() and deletions() report how
 * two documents differ. applyToDatabase() compares a local state with the merged one and writes
 * what differs, in an order its steps depend on. Bookmarks are matched by handle, so a move
 * between categories keeps their identity.
 */
#include "sync/localbookmarks.h"

#include "sync/merge.h"

#include "store/bookmarkstore.h"
#include "store/categorylist.h"
#include "store/database.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace pellux::sync {

namespace {

    const QString Handle = u"fHandle"_s;

    // The column of each field, in the order of Field; visits and the last visit follow.
    const QStringList FieldColumns { {}, u"fAddress"_s, u"fTitle"_s, u"fNote"_s, u"fKeywords"_s, u"fDescription"_s,
        u"fLocked"_s, u"fColor"_s, u"fCreated"_s };
    const QString Visits = u"fVisists"_s;
    const QString LastVisit = u"fAccessed"_s;

    qint64 secondsOf(const DatabaseField &field)
    {
        return std::max<qint64>(0, field.integerValue());
    }

    QJsonValue valueOf(Field field, const DatabaseField &stored)
    {
        switch (field) {
        case Field::Locked:
            return stored.booleanValue();
        case Field::Favourite:
            // Any stored number but 1 counts as no favourite. A stored 2 is not overwritten with 0
            // while the flag stays the same, because changedColumns() compares these booleans.
            return stored.integerValue() == 1;
        case Field::Created:
            return secondsOf(stored);
        default:
            return stored.stringValue();
        }
    }

    QVariant storedTime(qint64 seconds)
    {
        // Zero means no time and is written as an invalid QVariant, not as the number 0.
        return seconds > 0 ? QVariant(seconds) : QVariant();
    }

    QVariant columnValue(Field field, const QJsonValue &value)
    {
        switch (field) {
        case Field::Locked:
            return value.toBool();
        case Field::Favourite:
            return value.toBool() ? 1 : 0;
        case Field::Created:
            return storedTime(value.toInteger());
        default:
            return value.toString();
        }
    }

    // The columns of a bookmark that differ from before (every column when there is no before).
    QVariantMap changedColumns(const SyncBookmark &bookmark, const SyncBookmark *before)
    {
        // The category is left out because it is the table itself; applyToDatabase() moves the row
        // for that.
        QVariantMap values;
        for (Field field : AllFields)
            if (field != Field::Category && (!before || before->at(field).value != bookmark.at(field).value))
                values.insert(FieldColumns.at(int(field)), columnValue(field, bookmark.at(field).value));
        if (!before || before->totalVisits() != bookmark.totalVisits())
            values.insert(Visits, bookmark.totalVisits());
        if (!before || before->lastVisit != bookmark.lastVisit)
            values.insert(LastVisit, storedTime(bookmark.lastVisit));
        return values;
    }

    // An unchanged field keeps the reference's time and any other gets now. The database knows
    // only a total of visits, so the other devices' counts come from the reference and the rest
    // falls to this device: with A 5 and B 3 in the reference, a total of 10 on device A gives A 7
    // and B 3.
    void stampAgainst(SyncBookmark &bookmark, const SyncBookmark *reference, const QString &device, qint64 now)
    {
        for (Field field : AllFields) {
            const bool unchanged = reference && reference->at(field).value == bookmark.at(field).value;
            bookmark.at(field).changed = unchanged ? reference->at(field).changed : now;
        }
        const qint64 total = bookmark.totalVisits();
        QMap<QString, qint64> others = reference ? reference->visits : QMap<QString, qint64>();
        const bool counted = others.remove(device) > 0;
        qint64 othersTotal = 0;
        for (qint64 count : std::as_const(others))
            othersTotal += count;
        bookmark.visits = others;
        // A device without a count gets one only for visits beyond the others' sum; a counted
        // device whose total fell below that sum gets 0, not a negative count.
        if (counted || total > othersTotal)
            bookmark.visits.insert(device, std::max<qint64>(0, total - othersTotal));
    }

    bool failed(Database &db, QString *error)
    {
        *error = db.errorMessage();
        return false;
    }

} // namespace

SyncDocument readLocal(Database &db, const SyncDocument *reference, const QString &device, qint64 now)
{
    SyncDocument document;
    CategoryList categories(db);
    categories.DebriefCatz();
    // The nine entries of FieldColumns lose their empty first one, so in a scanned row the fields
    // take positions 0 to 7, visits 8, the last visit 9 and the handle 10.
    QStringList columns = FieldColumns.mid(1);
    columns << Visits << LastVisit << Handle;
    for (const QString &table : categories.names()) {
        document.categories.insert(table);
        db.scan(table, columns, [&](const std::function<DatabaseField(int)> &stored) {
            const QString handle = stored(FieldCount + 1).stringValue();
            // A row without a handle cannot be matched and is skipped; of rows sharing a handle,
            // the one read first wins.
            if (handle.isEmpty() || document.bookmarks.contains(handle))
                return;
            SyncBookmark bookmark;
            bookmark.at(Field::Category).value = table;
            for (int i = 1; i < FieldCount; ++i)
                bookmark.fields[size_t(i)].value = valueOf(Field(i), stored(i - 1));
            bookmark.visits.insert(device, secondsOf(stored(FieldCount - 1)));
            bookmark.lastVisit = secondsOf(stored(FieldCount));
            document.bookmarks.insert(handle, bookmark);
        });
    }
    for (auto it = document.bookmarks.begin(); it != document.bookmarks.end(); ++it)
        stampAgainst(it.value(), reference ? reference->find(it.key()) : nullptr, device, now);
    if (!reference)
        return document;
    document.tombstones = reference->tombstones;
    // In the reference but no longer here means deleted since then, so the tombstone is dated now.
    for (auto it = reference->bookmarks.cbegin(); it != reference->bookmarks.cend(); ++it)
        if (!document.bookmarks.contains(it.key()))
            document.tombstones.insert(it.key(), now);
    // Earlier deletions keep their time unless the category exists again.
    for (auto it = reference->deletedCategories.cbegin(); it != reference->deletedCategories.cend(); ++it)
        if (!document.categories.contains(it.key()))
            document.deletedCategories.insert(it.key(), it.value());
    for (const QString &name : reference->categories)
        if (!document.categories.contains(name))
            document.deletedCategories.insert(name, now);
    return document;
}

QList<Change> differences(const SyncDocument &from, const SyncDocument &to)
{
    QList<Change> changes;
    for (auto it = to.bookmarks.cbegin(); it != to.bookmarks.cend(); ++it) {
        const SyncBookmark &now = it.value();
        const auto before = from.bookmarks.constFind(it.key());
        Change change { Change::Kind::Added, now.text(Field::Category), now.text(Field::Address), {}, it.key() };
        if (before != from.bookmarks.cend()) {
            if (before->sameContent(now))
                continue;
            change.kind = Change::Kind::Changed;
            for (Field field : AllFields)
                if (before->at(field).value != now.at(field).value)
                    change.fields << fieldName(field);
            // Visits and the last visit are not among the fields, so they are compared apart and
            // reported under one word.
            if (before->totalVisits() != now.totalVisits() || before->lastVisit != now.lastVisit)
                change.fields << u"visits"_s;
        }
        changes.append(change);
    }
    for (auto it = from.bookmarks.cbegin(); it != from.bookmarks.cend(); ++it)
        if (!to.bookmarks.contains(it.key()))
            changes.append(
                { Change::Kind::Deleted, it->text(Field::Category), it->text(Field::Address), {}, it.key() });
    return changes;
}

QString describe(const Change &change)
{
    switch (change.kind) {
    case Change::Kind::Added:
        return u"added %1 (%2)"_s.arg(change.address, change.category);
    case Change::Kind::Changed:
        return u"changed %1 of %2 (%3)"_s.arg(change.fields.join(u", "_s), change.address, change.category);
    case Change::Kind::Deleted:
        break;
    }
    return u"deleted %1 (%2)"_s.arg(change.address, change.category);
}

qsizetype deletions(const SyncDocument &from, const SyncDocument &to)
{
    // A bookmark moved to another category still has its handle and is not counted.
    const QList<QString> handles = from.bookmarks.keys();
    return std::count_if(
        handles.begin(), handles.end(), [&](const QString &handle) { return !to.bookmarks.contains(handle); });
}

bool applyToDatabase(Database &db, const SyncDocument &localState, const QMap<QString, QString> &renames,
    const SyncDocument &merged, QString *error)
{
    // Keys are old handles and values new ones; localState still knows the bookmarks by the old.
    for (auto it = renames.cbegin(); it != renames.cend(); ++it) {
        const QString table = localState.bookmarks.value(it.key()).text(Field::Category);
        if (!db.updateWhere(table, Handle, it.key(), { { Handle, it.value() } }))
            return failed(db, error);
    }
    // From here on the new handles count; compared under its old one, a renamed bookmark would be
    // inserted a second time.
    const SyncDocument local = renamed(localState, renames);
    CategoryList categories(db);
    // Categories are created ahead of the bookmarks, whose inserts and moves need the table to
    // exist.
    for (const QString &name : merged.categories) {
        QString alert;
        if (!local.categories.contains(name))
            categories.Initialize(name, &alert);
        if (!alert.isEmpty()) {
            *error = alert.section(u'\r', 0, 0);
            return false;
        }
    }
    BookmarkStore store(db, MaskedPicture());
    for (auto it = merged.bookmarks.cbegin(); it != merged.bookmarks.cend(); ++it) {
        const QString table = it->text(Field::Category);
        const auto before = local.bookmarks.constFind(it.key());
        if (before == local.bookmarks.cend()) {
            QVariantMap values = changedColumns(*it, nullptr);
            values.insert(Handle, it.key());
            values.insert(u"fProcessed"_s, u"False"_s);
            if (!db.insertRecord(table, values))
                return failed(db, error);
            continue;
        }
        const QString from = before->text(Field::Category);
        // Moved before the update, which looks for the row in the merged category's table: a
        // bookmark retitled and moved from Work to Home is updated in Home.
        if (from != table && !store.moveMarks(from, { it.key() }, table)) {
            *error = store.errorMessage();
            return false;
        }
        const QVariantMap values = changedColumns(*it, &*before);
        if (!values.isEmpty() && !db.updateWhere(table, Handle, it.key(), values))
            return failed(db, error);
    }
    for (auto it = local.bookmarks.cbegin(); it != local.bookmarks.cend(); ++it) {
        // A table name cannot be bound as a parameter, so it is quoted into the text. The local
        // category is still the right table, as only bookmarks in merged were moved.
        const QString sql = u"DELETE FROM %1 WHERE fHandle = ?"_s.arg(Database::quoted(it->text(Field::Category)));
        if (!merged.bookmarks.contains(it.key()) && !db.execute(sql, { it.key() }))
            return failed(db, error);
    }
    // A category deleted elsewhere goes only once it is empty here too.
    for (const QString &table : local.categories) {
        if (merged.categories.contains(table))
            continue;
        // Counted after the moves and deletions; rows that readLocal() skips, such as those
        // without a handle, keep their table alive.
        const QString count = u"SELECT count(*) FROM %1"_s.arg(Database::quoted(table));
        if (db.query(count).field(0).integerValue() == 0 && !categories.drop(table)) {
            *error = categories.errorMessage();
            return false;
        }
    }
    return true;
}

} // namespace pellux::sync
