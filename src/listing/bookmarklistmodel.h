#pragma once

#include "store/bookmarksearch.h"
#include "store/bookmarkstore.h"
#include "store/maskedpicture.h"

#include <QAbstractTableModel>
#include <QImage>
#include <QList>
#include <QMap>

#include <functional>
#include <utility>

class QMimeData;

// The rows of the bookmark list: the bookmarks of one category, or the hits of a search over every
// category. Column 0 is the title; the others are optional columns of BookmarkColumns (in a search
// the same, after a "Category" column unless it is one of them). A row knows its table and handle,
// so it stays tied to its record however the list is sorted. Search hits come without pictures:
// their icons are read a slice at a time and announced through dataChanged; a new listing stops the
// slices of the one before.
class BookmarkListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Role {
        HandleRole = Qt::UserRole,
        TableRole,
        SortRole, // what the column sorts by (BookmarkColumns::sortKey)
        FavouriteRole, // bool, on the title
        DeadReasonRole, // why the last fetch failed, on the title; empty for a live bookmark
    };
    // Icons read for search hits per turn of the event loop.
    static constexpr int IconSlice = 64;

    // store and the generic icon serve every listing; store must outlive the model.
    BookmarkListModel(BookmarkStore &store, MaskedPicture genericIcon, QObject *parent = nullptr);

    // Tells whether a bookmark is being fetched again; its title then reads as a new bookmark's does
    // until the fetch ends and the list is rebuilt.
    using UnderWay = std::function<bool(const QString &table, const QString &handle)>;
    void setUnderWay(UnderWay underWay) { m_underWay = std::move(underWay); }

    // The optional columns of a category listing, one flag per BookmarkColumns caption; they take
    // effect at the next showCategory.
    void setShownColumns(const QList<bool> &shown);
    // The rows of a table in stored order (then sorted as last asked); an empty table lists none.
    void showCategory(const QString &table);
    // The hits of a search, in the order found (then sorted as last asked).
    void showHits(const QList<SearchHit> &hits);
    bool isSearch() const { return m_search; }

    QString handle(int row) const { return m_rows.value(row).bookmark.handle; }
    QString table(int row) const { return m_rows.value(row).table; }
    // What ties a row to its record, whatever the listing and its order: the table and the handle.
    using BookmarkKey = std::pair<QString, QString>;
    BookmarkKey key(int row) const { return { table(row), handle(row) }; }
    // The rows now showing the given bookmarks, in list order; bookmarks not listed are left out.
    QList<int> rowsOf(const QList<BookmarkKey> &keys) const;
    bool isFavourite(int row) const { return m_rows.value(row).bookmark.life.favourite; }
    // The handles of rows, by table: the hits of a search come from several categories.
    QMap<QString, QStringList> handlesByTable(const QList<int> &rows) const;

    // Marks the bookmarks of rows, each in its own table. False when the store could not write one
    // (its row gone, or the engine failed): the store's errorMessage says why.
    bool setFavourite(const QList<int> &rows, bool favourite);
    // One more visit to the bookmark of row, opened at when.
    bool recordVisit(int row, const QDateTime &when);

    // Rows dragged out of the list carry their bookmarks, by table, under this type.
    static const QString DraggedMimeType;
    // The bookmarks a drag from the list carries, by table; empty for any other drag.
    static QMap<QString, QStringList> draggedBookmarks(const QMimeData *data);

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    // Dragged rows move to another category, or are copied there.
    Qt::DropActions supportedDragActions() const override;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Column -1 is the order the rows were listed in. The order holds for later listings too, by the
    // same column wherever it stands in them; a listing without that column shows the rows as listed.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // The column the rows are sorted by now; -1 when they stand as listed.
    int sortColumn() const;
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

private:
    struct Row {
        QString table;
        BookmarkDetails bookmark;
        MaskedPicture icon; // null until a search hit's icon is read
        mutable QImage shown; // the icon as drawn, composed on first use
        int listed = 0; // the row's place in the listing, for the unsorted order
    };

    static constexpr int TitleColumn = -1;
    static constexpr int NoColumn = -2; // past the columns; as the sort column, the listed order
    // The optional column of a model column; TitleColumn for the title.
    int optionalColumn(int column) const { return column == 0 ? TitleColumn : m_columns.value(column - 1, NoColumn); }
    QVariant sortKey(const Row &row, int column) const;
    void sortRows();
    void showIconSlice(int generation);
    void rowsChanged(const QList<int> &rows);

    BookmarkStore &m_store;
    MaskedPicture m_genericIcon;
    UnderWay m_underWay;
    QList<bool> m_shown;
    QList<int> m_columns; // the optional columns on show
    QList<Row> m_rows;
    bool m_search = false;
    int m_generation = 0; // counts the listings, so icon slices of an older one stop
    int m_iconsFrom = 0; // where the next icon slice starts looking
    int m_sortedBy = NoColumn; // the optional column the rows are sorted by, or TitleColumn
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
