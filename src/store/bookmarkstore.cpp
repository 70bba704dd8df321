/*
 * Reads, writes, moves and deletes bookmark rows, where each category is a database table and a
 * row is found by its handle. Reads turn a row into row, detail or life structs through shared
 * helpers, so every reader decodes times, flags and dead reasons alike, and decoded icons are
 * shared through a cache. Writes collect a column map and pass it to the database. Page, icon and
 * check results first join an optional write group, which stays open until commitGroupedWrites()
 * runs or grouping is switched off.
 */
#include "store/bookmarkstore.h"

#include "store/database.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

// Stored as a real title by insertPlaceholder() and matched by value in settlePlaceholder(), so
// rows already holding the old text would no longer be settled if this wording changed.
const QString BookmarkStore::PlaceholderTitle = u"Retrieving title..."_s;
// The order matters: lifeOf() reads these by index, 0 for fCreated up to 6 for fLocked, and both
// list() and lifePositions() hand them over in this order.
const QStringList BookmarkStore::LifeColumns { u"fCreated"_s, u"fAccessed"_s, u"fVisists"_s, u"fColor"_s,
    u"fModified"_s, u"fUpdate"_s, u"fLocked"_s };

namespace {

const QString Handle = u"fHandle"_s;

// A stored mask may be smaller than its picture (an icon shorter than the picture); it covers the
// top left corner, and the rest of the picture stays transparent.
QImage maskFor(const QImage &image, const QImage &mask)
{
    // A missing mask stays null, and one that already fits is passed through in its own format.
    if (mask.isNull() || mask.size() == image.size())
        return mask;
    // One byte per pixel, so the pixel width below is also the number of bytes to copy per line.
    const QImage grey = mask.convertToFormat(QImage::Format_Grayscale8);
    QImage fitted(image.size(), QImage::Format_Grayscale8);
    fitted.fill(255);
    // The smaller of both widths, as with the heights below, so a mask larger than the picture is
    // cropped instead of written past the end of a line.
    const int width = qMin(grey.width(), fitted.width());
    for (int y = 0; y < qMin(grey.height(), fitted.height()); ++y)
        std::copy_n(grey.constScanLine(y), width, fitted.scanLine(y));
    return fitted;
}

// Keeps three states apart: an empty field gives no value, which is not the same as a stored
// false.
std::optional<bool> flagOf(const DatabaseField &field)
{
    return field.isNull() ? std::nullopt : std::optional<bool>(field.booleanValue());
}

// Times are kept as whole seconds since 1970 (UTC); an empty or unreadable field is "never".
QDateTime timeOf(const DatabaseField &field)
{
    const qint64 seconds = field.integerValue();
    return field.isNull() || seconds <= 0 ? QDateTime() : QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// An invalid time becomes a null value, which timeOf() reads back as "never".
QVariant storedTime(const QDateTime &when)
{
    return when.isValid() ? QVariant(when.toSecsSinceEpoch()) : QVariant();
}

// An empty value leaves its column out of the map, so the write does not name that column at all.
void insertUnlessEmpty(QVariantMap &values, const QString &column, const QString &value)
{
    if (!value.isEmpty())
        values.insert(column, value);
}

// fUpdate is a "Boolen" column: false (0) once the page answered, the reason text once it failed.
QVariantMap healthValues(const QDateTime &when, const QString &deadReason, const QString &ipAddress)
{
    QVariantMap values { { u"fModified"_s, storedTime(when) },
        { u"fUpdate"_s, deadReason.isEmpty() ? QVariant(0) : deadReason } };
    insertUnlessEmpty(values, u"fIPAddress"_s, ipAddress);
    return values;
}

// Where the life columns stand in a record set.
QList<int> lifePositions(const RecordSet &rows)
{
    QList<int> positions;
    for (const QString &column : BookmarkStore::LifeColumns)
        positions << rows.fieldIndex(column);
    return positions;
}

// A fUpdate of 0 (or false) is a link that answered.
QString deadReasonOf(const DatabaseField &field)
{
    // "0" and "False" both come back as an empty reason, meaning alive; a text such as "Timeout"
    // comes back unchanged and marks the link as dead.
    const QString text = field.stringValue();
    return text == u"0"_s || text.compare(u"false"_s, Qt::CaseInsensitive) == 0 ? QString() : text;
}

BookmarkLife lifeAt(const RecordSet &row, const QList<int> &positions)
{
    return BookmarkStore::lifeOf([&](int i) { return row.field(positions.at(i)); });
}

BookmarkDetails detailsOf(const RecordSet &row, const QList<int> &life)
{
    // The values are matched to the members of BookmarkDetails by position, so a member added or
    // moved there has to be added or moved here too.
    return { true, row.field(u"fTitle"_s).stringValue(), row.field(u"fAddress"_s).stringValue(),
        row.field(u"fNote"_s).stringValue(), row.field(u"fKeywords"_s).stringValue(),
        row.field(u"fDescription"_s).stringValue(), row.field(Handle).stringValue(),
        row.field(u"fDomain"_s).stringValue(), flagOf(row.field(u"fProcessed"_s)), flagOf(row.field(u"fCustomIcon"_s)),
        lifeAt(row, life), row.field(u"fIPAddress"_s).stringValue() };
}

} // namespace

// Decodes the seven life columns through a callback, so it serves both a scan and a record set.
// first is where they begin: list() passes 6, so index 0 reads field 6.
BookmarkLife BookmarkStore::lifeOf(const std::function<DatabaseField(int)> &field, int first)
{
    const auto at = [&](int i) { return field(first + i); };
    // The visit count is forced into 0 to INT_MAX before it is narrowed to int, so a stored -3
    // reads as 0. Only a fColor of exactly 1 counts as a favourite.
    return { timeOf(at(0)), timeOf(at(1)), int(std::clamp<qint64>(at(2).integerValue(), 0, INT_MAX)),
        at(3).integerValue() == 1, timeOf(at(4)), deadReasonOf(at(5)), at(6).booleanValue() };
}

BookmarkStore::BookmarkStore(Database &db, MaskedPicture genericIcon)
    : m_db(db)
    , m_genericIcon(std::move(genericIcon))
{
}

// The key is the PNG bytes themselves, not the handle, so bookmarks with identical icons share one
// decoded picture and a changed icon gets an entry of its own.
MaskedPicture BookmarkStore::icon(const QByteArray &iconPng, const QByteArray &maskPng)
{
    IconKey key { iconPng, maskPng };
    // A cached null picture means the bytes could not be decoded earlier, and the generic icon
    // stands in for it.
    if (const MaskedPicture *cached = m_icons.object(key))
        return cached->isNull() ? m_genericIcon : *cached;
    const QImage image = QImage::fromData(iconPng, "PNG");
    // An undecodable picture is cached too (as null), so it is not decoded again either.
    auto *picture = new MaskedPicture;
    if (!image.isNull())
        *picture = MaskedPicture(image, maskFor(image, QImage::fromData(maskPng, "PNG")));
    // Copied before the insert below, because the cache takes ownership of the picture and may
    // delete it at once if its cost is over the limit.
    const MaskedPicture result = picture->isNull() ? m_genericIcon : *picture;
    // Counts decoded pixels as well as the PNG bytes held by the key. A 16×16 picture at 32 bits
    // adds 1024 bytes for its pixels alone.
    const qsizetype cost = picture->image().sizeInBytes() + picture->mask().sizeInBytes() + iconPng.size()
        + maskPng.size() + qsizetype(sizeof(MaskedPicture));
    m_icons.insert(std::move(key), picture, cost);
    return result;
}

QList<BookmarkRow> BookmarkStore::list(const QString &table)
{
    // The callback below reads by position: 0 to 5 are the columns named here, and the life
    // columns follow from 6.
    static const QStringList columns
        = QStringList { u"fTitle"_s, u"fDomain"_s, Handle, u"fCustomIcon"_s, u"fFavicon"_s, u"fFavimask"_s } + LifeColumns;
    QList<BookmarkRow> result;
    m_db.scan(table, columns, [&](const std::function<DatabaseField(int)> &field) {
        result.append({ field(0).stringValue(), field(1).stringValue(), field(2).stringValue(),
            field(3).booleanValue() ? icon(field(4).pictureValue(), field(5).pictureValue()) : m_genericIcon,
            lifeOf(field, 6) });
    });
    return result;
}

// Handles without a row are simply missing from the result, so callers cannot expect one entry per
// handle.
QHash<QString, MaskedPicture> BookmarkStore::listIcons(const QString &table, const QStringList &handles)
{
    const QString quoted = Database::quoted(table);
    // The handles travel as one JSON array in a single bound parameter, so the statement stays the
    // same for any number of them and no handle needs quoting.
    const QString sql = u"SELECT %1.fHandle, %1.fCustomIcon, %1.fFavicon, %1.fFavimask FROM %1 "
                        u"WHERE %1.fHandle IN (SELECT value FROM json_each(?))"_s.arg(quoted);
    const QString list = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(handles)).toJson(QJsonDocument::Compact));
    QHash<QString, MaskedPicture> icons;
    for (RecordSet rows = m_db.query(sql, { list }); !rows.atEnd(); rows.next()) {
        icons.insert(rows.field(0).stringValue(),
            rows.field(1).booleanValue() ? icon(rows.field(2).pictureValue(), rows.field(3).pictureValue())
                                         : m_genericIcon);
    }
    return icons;
}

BookmarkDetails BookmarkStore::details(const QString &table, const QString &handle)
{
    // An unknown handle gives default-constructed details instead of an error.
    const RecordSet row = m_db.selectWhere(table, Handle, handle);
    return row.atEnd() ? BookmarkDetails() : detailsOf(row, lifePositions(row));
}

QList<BookmarkDetails> BookmarkStore::records(const QString &table)
{
    // Not the icons: they are most of a row's bytes and no part of its details.
    static const QStringList columns = QStringList { u"fTitle"_s, u"fAddress"_s, u"fNote"_s, u"fKeywords"_s,
                                           u"fDescription"_s, Handle, u"fDomain"_s, u"fProcessed"_s,
                                           u"fCustomIcon"_s, u"fIPAddress"_s }
        + LifeColumns;
    QList<BookmarkDetails> result;
    RecordSet rows = m_db.selectAll(table, columns);
    const QList<int> life = lifePositions(rows);
    for (; !rows.atEnd(); rows.next())
        result << detailsOf(rows, life);
    return result;
}

// Unlike icon(), this neither uses the cache nor falls back to the generic icon: a missing row, a
// row without a custom icon and an undecodable picture all give a null result.
MaskedPicture BookmarkStore::storedIcon(const QString &table, const QString &handle)
{
    const RecordSet row = m_db.selectWhere(table, Handle, handle);
    if (row.atEnd() || !row.field(u"fCustomIcon"_s).booleanValue())
        return {};
    const QImage image = QImage::fromData(row.field(u"fFavicon"_s).pictureValue(), "PNG");
    if (image.isNull())
        return {};
    return MaskedPicture(image, maskFor(image, QImage::fromData(row.field(u"fFavimask"_s).pictureValue(), "PNG")));
}

bool BookmarkStore::updateRow(const QString &table, const QString &handle, const QVariantMap &values)
{
    return m_db.updateWhere(table, Handle, handle, values);
}

// A given titleLocked is stored as it is. Without one, a changed title locks itself, which keeps
// updatePage() from replacing what the user typed; an unchanged title leaves the lock as it was.
bool BookmarkStore::SaveMark(const QString &table, const QString &handle, const QString &title,
    const QString &address, const QString &note, std::optional<bool> titleLocked)
{
    QVariantMap values { { u"fTitle"_s, title }, { u"fAddress"_s, address }, { u"fNote"_s, note } };
    if (titleLocked) {
        values.insert(u"fLocked"_s, *titleLocked);
    } else {
        // Has to be read before the update, since afterwards the stored title would always equal
        // the new one.
        const RecordSet row = m_db.selectWhere(table, Handle, handle);
        if (!row.atEnd() && row.field(u"fTitle"_s).stringValue() != title)
            values.insert(u"fLocked"_s, true);
    }
    return updateRow(table, handle, values);
}

QString BookmarkStore::errorMessage() const
{
    return m_db.errorMessage();
}

// Returns how many rows went, and 0 both on failure and when no handle matched. On failure,
// removed is left untouched; on success it receives the rows in the form restore() takes.
int BookmarkStore::DeleteMark(const QString &table, const QStringList &handles, StoredRows *removed)
{
    StoredRows rows;
    // Read and deleted in one transaction, so that what is kept is what was deleted.
    const bool deleted = m_db.transact([&] {
        return m_db.readRows(table, Handle, QVariantList(handles.cbegin(), handles.cend()), &rows)
            && m_db.deleteRows(rows);
    });
    if (!deleted)
        return 0;
    // Counted before the rows are moved out to the caller.
    const int count = int(rows.size());
    if (removed)
        *removed = std::move(rows);
    return count;
}

bool BookmarkStore::restore(const StoredRows &removed)
{
    return m_db.insertRows(removed);
}

bool BookmarkStore::moveMarks(const QString &from, const QStringList &handles, const QString &to)
{
    // Moving within one category succeeds without touching it; otherwise the rows would be
    // appended to and deleted from the same table.
    if (from == to)
        return true;
    return m_db.transact([&] {
        StoredRows rows;
        if (!m_db.readEveryRow(from, Handle, QVariantList(handles.cbegin(), handles.cend()), &rows))
            return false;
        // Two copies are needed: moved names the target table for the append, while rows still
        // names the source for the delete.
        StoredRows moved = rows;
        moved.table = to;
        return m_db.appendRows(moved) && m_db.deleteRows(rows);
    });
}

bool BookmarkStore::copyMarks(
    const QString &from, const QStringList &handles, const QString &to, const QStringList &newHandles)
{
    // The lists run in parallel: the handle at position i is replaced by the new handle at
    // position i.
    QHash<QString, QString> renamed;
    for (qsizetype i = 0; i < handles.size(); ++i)
        renamed.insert(handles.at(i), newHandles.value(i));
    return m_db.transact([&] {
        StoredRows rows;
        if (!m_db.readEveryRow(from, Handle, QVariantList(handles.cbegin(), handles.cend()), &rows))
            return false;
        // Column names are compared ignoring case, so a table that spells the column "FHANDLE" is
        // matched too.
        const auto handleColumn = std::find_if(rows.columns.cbegin(), rows.columns.cend(),
            [](const QString &name) { return name.compare(Handle, Qt::CaseInsensitive) == 0; });
        for (QVariantList &values : rows.values) {
            QVariant &handle = values[handleColumn - rows.columns.cbegin()];
            handle = renamed.value(handle.toString());
        }
        rows.table = to;
        return m_db.appendRows(rows);
    });
}

bool BookmarkStore::insertPlaceholder(
    const QString &table, const QString &handle, const QString &address, const IntakeFields &known)
{
    // A bookmark without a known title gets the placeholder, which updatePage() or
    // settlePlaceholder() replaces later. Without a valid creation time, the current time is
    // stored.
    QVariantMap values { { u"fAddress"_s, address }, { Handle, handle }, { u"fProcessed"_s, u"False"_s },
        { u"fTitle"_s, known.title.isEmpty() ? PlaceholderTitle : known.title },
        { u"fCreated"_s, storedTime(known.created.isValid() ? known.created : QDateTime::currentDateTimeUtc()) } };
    insertUnlessEmpty(values, u"fNote"_s, known.note);
    insertUnlessEmpty(values, u"fKeywords"_s, known.keywords);
    insertUnlessEmpty(values, u"fDescription"_s, known.description);
    return m_db.insertRecord(table, values);
}

bool BookmarkStore::updatePage(const QString &table, const QString &handle, const PageFields &page)
{
    // Joined before the lock is read, so that the read and the write that depends on it fall in
    // the same group when one is open.
    joinWriteGroup();
    // The domain is always written, even when empty, whereas empty keywords and descriptions are
    // left out.
    QVariantMap values { { u"fDomain"_s, page.domain } };
    insertUnlessEmpty(values, u"fKeywords"_s, page.keywords);
    insertUnlessEmpty(values, u"fDescription"_s, page.description);
    // Read as the page comes, not as it was asked for: the title may have been edited meanwhile.
    const QString locked = u"SELECT fLocked FROM %1 WHERE fHandle = ? LIMIT 1"_s.arg(Database::quoted(table));
    if (!m_db.query(locked, { handle }).field(0).booleanValue())
        values.insert(u"fTitle"_s, page.title);
    // One write for the page and its health: a bulk import makes thousands.
    if (page.checked.isValid())
        values.insert(healthValues(page.checked, {}, page.ipAddress));
    return updateRow(table, handle, values);
}

bool BookmarkStore::settlePlaceholder(const QString &table, const QString &handle)
{
    joinWriteGroup();
    // The title test is part of the statement itself, so a title that was fetched or edited in the
    // meantime is kept; only one still equal to the placeholder becomes the address.
    return m_db.execute(u"UPDATE %1 SET fTitle = fAddress WHERE fHandle = ? AND fTitle = ?"_s.arg(Database::quoted(table)),
        { handle, PlaceholderTitle });
}

bool BookmarkStore::storeIcon(
    const QString &table, const QString &handle, const QByteArray &iconPng, const QByteArray &maskPng, bool customIcon)
{
    joinWriteGroup();
    // fProcessed is set whether or not there is a custom icon. With customIcon false, list() and
    // listIcons() show the generic icon and ignore the stored picture bytes.
    return updateRow(table, handle,
        { { u"fProcessed"_s, true }, { u"fCustomIcon"_s, customIcon }, { u"fFavicon"_s, iconPng },
            { u"fFavimask"_s, maskPng } });
}

// Switching on opens nothing yet; the first grouped write does that. Switching off commits what is
// pending.
void BookmarkStore::setWritesGrouped(bool grouped)
{
    if (!grouped)
        commitGroupedWrites();
    m_writesGrouped = grouped;
}

void BookmarkStore::commitGroupedWrites()
{
    // The flag is cleared before the commit is tried, so a second call does nothing, and after a
    // failure the next grouped write tries to open a new group.
    if (std::exchange(m_groupOpen, false) && !m_db.commit())
        qWarning("Bookmark changes could not be written: %s", qUtf8Printable(m_db.errorMessage()));
}

// The group is opened only outside other transactions, whose ends it must not take over; when it
// cannot be opened, each write commits on its own.
void BookmarkStore::joinWriteGroup()
{
    if (m_writesGrouped && !m_groupOpen && !m_db.inTransaction())
        m_groupOpen = m_db.transaction(Database::Lock::Immediate);
}

// All handles change or none: the first failed row rolls back those before it.
bool BookmarkStore::setFavourite(const QString &table, const QStringList &handles, bool favourite)
{
    if (!m_db.transaction())
        return false;
    for (const QString &handle : handles) {
        if (!updateRow(table, handle, { { u"fColor"_s, favourite ? 1 : 0 } })) {
            m_db.rollback();
            return false;
        }
    }
    return m_db.commit();
}

bool BookmarkStore::recordVisit(const QString &table, const QString &handle, const QDateTime &when)
{
    const RecordSet row = m_db.selectWhere(table, Handle, handle);
    if (row.atEnd())
        return updateRow(table, handle, { { u"fAccessed"_s, storedTime(when) } }); // says why it failed
    // Capped at INT_MAX - 1 before adding one, so a full counter stays at INT_MAX instead of
    // overflowing; a negative stored count becomes 1.
    const int visits = int(std::clamp<qint64>(row.field(u"fVisists"_s).integerValue(), 0, INT_MAX - 1)) + 1;
    return updateRow(table, handle, { { u"fVisists"_s, visits }, { u"fAccessed"_s, storedTime(when) } });
}

// Records a check without touching the page's texts. An empty deadReason marks the link as alive,
// and an empty ipAddress leaves that column out of the write.
bool BookmarkStore::recordCheck(const QString &table, const QString &handle, const QDateTime &when,
    const QString &deadReason, const QString &ipAddress)
{
    joinWriteGroup();
    return updateRow(table, handle, healthValues(when, deadReason, ipAddress));
}

// One comma anywhere makes the comma the separator: "a;b, c" gives "a;b" and "c". Otherwise
// semicolons end each keyword, so "a; b;" gives "a" and "b", while "a; b" gives only "a". Empty
// text gives an empty list, but empty entries between separators are kept.
QStringList BookmarkStore::keywordList(const QString &keywords)
{
    QStringList fields;
    if (keywords.contains(u',')) {
        fields = keywords.split(u',');
    } else {
        fields = keywords.split(u';');
        fields.removeLast(); // the text after the last semicolon is never a keyword
    }
    for (QString &field : fields)
        field = field.trimmed();
    return fields;
}

ToolAction BookmarkStore::ToolRelay(const QStringList &toolbarText, int button)
{
    // Buttons count from 1, so button 1 is the first caption. A number outside the list yields an
    // empty caption, which matches nothing and ends in None.
    const QString caption = toolbarText.value(button - 1);
    const auto is = [&caption](QStringView text) { return caption.compare(text, Qt::CaseInsensitive) == 0; };
    if (is(u"Add Bookmark"))
        return ToolAction::AddBookmark;
    if (is(u"Info"))
        return ToolAction::Info;
    if (is(u"Delete"))
        return ToolAction::Delete;
    if (is(u"Make Favorite"))
        return ToolAction::Favorite;
    if (is(u"Update"))
        return ToolAction::Update;
    return ToolAction::None;
}
