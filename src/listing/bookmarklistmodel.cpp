/*
 * Holds the rows of a listing, serves them to the view and sorts them. showCategory and showHits
 * rebuild the rows inside a model reset and end with sortRows, so the chosen order carries over.
 * Each row keeps its loading position in listed; these positions run from 0 without gaps, so
 * sorting can use them as indexes and can restore the first order. Search hits then get their
 * icons from showIconSlice, which queues itself until no row lacks one or a newer listing has
 * raised m_generation. Marks and visits are written to the store first and copied into the rows
 * only when that succeeds.
 */
#include "listing/bookmarklistmodel.h"

#include "listing/bookmarkcolumns.h"

#include <QDataStream>
#include <QHash>
#include <QIODevice>
#include <QMap>
#include <QMimeData>
#include <QSet>
#include <QTimer>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

BookmarkListModel::BookmarkListModel(BookmarkStore &store, MaskedPicture genericIcon, QObject *parent)
    : QAbstractTableModel(parent)
    , m_store(store)
    , m_genericIcon(std::move(genericIcon))
{
    // An empty list selects the defaults, which leaves Domain alone on. m_columns is filled here
    // too, so that headers and column count are right before the first listing.
    setShownColumns({});
    m_columns = BookmarkColumns::shownIndexes(m_shown);
}

void BookmarkListModel::setShownColumns(const QList<bool> &shown)
{
    // m_columns is left alone: the column count may change only inside a model reset, which the
    // next listing performs.
    m_shown = shown;
    if (m_shown.isEmpty())
        m_shown = BookmarkColumns::load(nullptr);
}

void BookmarkListModel::showCategory(const QString &table)
{
    beginResetModel();
    // Ends the icon slices of an earlier search that may still be queued.
    ++m_generation;
    m_search = false;
    m_columns = BookmarkColumns::shownIndexes(m_shown);
    m_rows.clear();
    if (!table.isEmpty()) {
        QHash<QString, BookmarkDetails> records;
        if (BookmarkColumns::needsRecords(m_shown)) {
            for (BookmarkDetails &record : m_store.records(table))
                records.insert(record.handle, std::move(record));
        }
        QList<BookmarkRow> rows = m_store.list(table);
        m_rows.reserve(rows.size());
        for (BookmarkRow &row : rows) {
            // take() gives an empty record when none was read or the handle is missing. The list's
            // own values then overwrite title, domain, handle and life, so the record only adds
            // the longer texts.
            BookmarkDetails bookmark = records.take(row.handle);
            bookmark.title = std::move(row.title);
            bookmark.domain = std::move(row.domain);
            bookmark.handle = std::move(row.handle);
            bookmark.life = std::move(row.life);
            m_rows.append({ table, std::move(bookmark), std::move(row.icon), {}, int(m_rows.size()) });
        }
    }
    sortRows();
    endResetModel();
}

void BookmarkListModel::showHits(const QList<SearchHit> &hits)
{
    beginResetModel();
    const int generation = ++m_generation;
    m_search = true;
    m_columns = BookmarkColumns::shownIndexes(m_shown);
    // Hits come from every category: they say which.
    if (!m_columns.contains(BookmarkColumns::Category))
        m_columns.prepend(BookmarkColumns::Category);
    m_rows.clear();
    m_rows.reserve(hits.size());
    for (const SearchHit &hit : hits)
        m_rows.append({ hit.category, hit.details, {}, {}, int(m_rows.size()) });
    sortRows();
    endResetModel();
    // Slices start after the reset has ended, because dataChanged must name rows the view already
    // knows.
    m_iconsFrom = 0;
    showIconSlice(generation);
}

// A broad search finds thousands of bookmarks, and decoding all their icons at once would hold up
// the list and the next key: the first slice (the rows on show) is read at once, the others one per
// turn of the event loop.
void BookmarkListModel::showIconSlice(int generation)
{
    // A queued call from an older listing would apply its work to rows that have since been
    // replaced.
    if (generation != m_generation)
        return;
    QList<int> slice;
    // Rows that already have an icon don't count towards the slice. With 150 new hits the calls
    // read 64, 64 and 22 icons, and a fourth finds nothing and ends the chain.
    for (int row = m_iconsFrom; row < m_rows.size() && slice.size() < IconSlice; ++row) {
        if (m_rows[row].icon.isNull())
            slice.append(row);
    }
    if (slice.isEmpty())
        return;
    m_iconsFrom = slice.last() + 1;
    const QMap<QString, QStringList> handles = handlesByTable(slice);
    QHash<QString, QHash<QString, MaskedPicture>> icons;
    for (auto table = handles.cbegin(); table != handles.cend(); ++table)
        icons.insert(table.key(), m_store.listIcons(table.key(), table.value()));
    for (int row : std::as_const(slice)) {
        Row &entry = m_rows[row];
        // A bookmark without an icon of its own gets the generic one.
        entry.icon = icons.value(entry.table).value(entry.bookmark.handle, m_genericIcon);
        // data() may already have composed the generic icon for this row; clearing it makes the
        // next paint use the one just read.
        entry.shown = {};
    }
    emit dataChanged(index(slice.first(), 0), index(slice.last(), 0), { Qt::DecorationRole });
    // The zero timer lets pending events run between slices, and with this as its context the call
    // is dropped if the model is destroyed first.
    QTimer::singleShot(0, this, [this, generation] { showIconSlice(generation); });
}

const QString BookmarkListModel::DraggedMimeType = u"application/x-pellux-bookmarks"_s;

QMap<QString, QStringList> BookmarkListModel::draggedBookmarks(const QMimeData *data)
{
    QMap<QString, QStringList> bookmarks;
    // A drag of another kind has no data under this type, so the read fails at the end of the
    // stream and an empty map is returned. The map type must match what mimeData writes.
    QDataStream stream(data->data(DraggedMimeType));
    stream >> bookmarks;
    return stream.status() == QDataStream::Ok ? bookmarks : QMap<QString, QStringList>();
}

Qt::ItemFlags BookmarkListModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    return index.isValid() ? flags | Qt::ItemIsDragEnabled : flags;
}

QStringList BookmarkListModel::mimeTypes() const
{
    return { DraggedMimeType };
}

QMimeData *BookmarkListModel::mimeData(const QModelIndexList &indexes) const
{
    QList<int> rows;
    for (const QModelIndex &index : indexes)
        rows.append(index.row());
    // The view passes one index per selected cell, so a row with three columns can come three
    // times. Sorting brings the repeats together for unique() and puts the handles in list order.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QByteArray encoded;
    QDataStream stream(&encoded, QIODevice::WriteOnly);
    stream << handlesByTable(rows);
    auto *data = new QMimeData;
    data->setData(DraggedMimeType, encoded);
    return data;
}

Qt::DropActions BookmarkListModel::supportedDragActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}

QMap<QString, QStringList> BookmarkListModel::handlesByTable(const QList<int> &rows) const
{
    QMap<QString, QStringList> handles;
    for (int row : rows)
        handles[table(row)].append(handle(row));
    return handles;
}

QList<int> BookmarkListModel::rowsOf(const QList<BookmarkKey> &keys) const
{
    const QSet<BookmarkKey> wanted(keys.cbegin(), keys.cend());
    QList<int> rows;
    // The set has dropped repeated keys, so its size tells when all of them have been found and
    // the scan can stop.
    for (int row = 0; row < m_rows.size() && rows.size() < wanted.size(); ++row)
        if (wanted.contains(key(row)))
            rows.append(row);
    return rows;
}

bool BookmarkListModel::setFavourite(const QList<int> &rows, bool favourite)
{
    const QMap<QString, QStringList> handles = handlesByTable(rows);
    bool written = true;
    // The store call stands left of && so that the remaining tables are still written after one
    // has failed.
    for (auto table = handles.cbegin(); table != handles.cend(); ++table)
        written = m_store.setFavourite(table.key(), table.value(), favourite) && written;
    if (!written)
        return false;
    for (int row : rows)
        m_rows[row].bookmark.life.favourite = favourite;
    rowsChanged(rows);
    return true;
}

bool BookmarkListModel::recordVisit(int row, const QDateTime &when)
{
    if (row < 0 || row >= m_rows.size() || !m_store.recordVisit(table(row), handle(row), when))
        return false;
    BookmarkLife &life = m_rows[row].bookmark.life;
    ++life.visits;
    life.accessed = when;
    rowsChanged({ row });
    return true;
}

void BookmarkListModel::rowsChanged(const QList<int> &rows)
{
    if (rows.isEmpty())
        return;
    // One signal covers the span from the lowest to the highest row: rows 3, 9 and 5 announce 3 to
    // 9. The rows are not sorted again, so a new visit count moves nothing until the next sort or
    // listing.
    const auto [first, last] = std::minmax_element(rows.cbegin(), rows.cend());
    emit dataChanged(index(*first, 0), index(*last, columnCount() - 1));
}

int BookmarkListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int BookmarkListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size()) + 1;
}

QVariant BookmarkListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    const bool title = index.column() == 0;
    switch (role) {
    case Qt::DisplayRole:
        if (!title)
            return BookmarkColumns::cellText(optionalColumn(index.column()), row.bookmark, row.table);
        return m_underWay && m_underWay(row.table, row.bookmark.handle) ? BookmarkStore::PlaceholderTitle
                                                                        : row.bookmark.title;
    case Qt::DecorationRole:
        if (!title)
            return {};
        // The picture is composed on first request and kept in the mutable field, so later paints
        // reuse it.
        if (row.shown.isNull())
            row.shown = (row.icon.isNull() ? m_genericIcon : row.icon).composed();
        return row.shown;
    case Qt::ToolTipRole:
    case DeadReasonRole:
        return title ? row.bookmark.life.deadReason : QVariant();
    case FavouriteRole:
        return title ? QVariant(row.bookmark.life.favourite) : QVariant();
    case HandleRole:
        return row.bookmark.handle;
    case TableRole:
        return row.table;
    case SortRole:
        return sortKey(row, index.column());
    default:
        return {};
    }
}

QVariant BookmarkListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    return section == 0 ? u"Title"_s : BookmarkColumns::captions().value(optionalColumn(section));
}

int BookmarkListModel::sortColumn() const
{
    if (m_sortedBy == TitleColumn)
        return 0;
    // With Domain and Visits on show and the order by Visits, the place is 1 and the model column
    // 2, as the title takes column 0.
    const qsizetype place = m_columns.indexOf(m_sortedBy);
    return place < 0 ? -1 : int(place) + 1;
}

QVariant BookmarkListModel::sortKey(const Row &row, int column) const
{
    if (column == 0)
        return row.bookmark.title;
    return BookmarkColumns::sortKey(optionalColumn(column), row.bookmark, row.table);
}

void BookmarkListModel::sort(int column, Qt::SortOrder order)
{
    // The order is remembered by the column's identity, not its position, since a search may put
    // Category in front and shift the others.
    m_sortedBy = column < 0 ? NoColumn : optionalColumn(column);
    m_sortOrder = order;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QList<int> listed; // per persistent index, the row it stands on
    // The listed place stays with a row when it moves, so it can find the row again after sorting.
    for (const QModelIndex &index : before)
        listed.append(m_rows.at(index.row()).listed);
    sortRows();
    // Inverts the new order: if the rows now have listed places 2, 0, 1, placeOf is 1, 2, 0, and
    // an index that stood on listed place 2 moves to row 0.
    QList<int> placeOf(m_rows.size());
    for (int row = 0; row < m_rows.size(); ++row)
        placeOf[m_rows[row].listed] = row;
    QModelIndexList after;
    for (int i = 0; i < before.size(); ++i)
        after.append(index(placeOf[listed[i]], before[i].column()));
    changePersistentIndexList(before, after);
    // Rows whose icons were read may have moved past the slices' place: start over (read rows
    // are passed over).
    m_iconsFrom = 0;
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void BookmarkListModel::sortRows()
{
    const int column = sortColumn();
    if (column < 0) {
        const auto byListed = [](const Row &left, const Row &right) { return left.listed < right.listed; };
        // A fresh listing is already in this order, so the check usually saves the sort.
        if (!std::is_sorted(m_rows.cbegin(), m_rows.cend(), byListed))
            std::sort(m_rows.begin(), m_rows.end(), byListed);
        return;
    }
    QList<QVariant> keys(m_rows.size()); // by listed place, so each key is made once
    for (const Row &row : std::as_const(m_rows))
        keys[row.listed] = sortKey(row, column);
    const bool ascending = m_sortOrder == Qt::AscendingOrder;
    // Descending swaps the operands instead of negating the result, because equal keys must
    // compare false both ways. Being stable, the sort keeps equal rows in their current order:
    // sorting by domain and then by visits leaves rows with equal visits in domain order.
    std::stable_sort(m_rows.begin(), m_rows.end(), [&keys, ascending](const Row &left, const Row &right) {
        const QVariant &a = keys[left.listed];
        const QVariant &b = keys[right.listed];
        return ascending ? BookmarkColumns::sortsBefore(a, b) : BookmarkColumns::sortsBefore(b, a);
    });
}
