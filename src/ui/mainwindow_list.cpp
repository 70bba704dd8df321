// The bookmark list of the main window: its rebuilds, the search, and what is done to the rows
// (details, deletion, marks, visits). The rows themselves are BookmarkListModel's.
#include "ui/mainwindow.h"

#include "app/additions.h"
#include "listing/bookmarkcolumns.h"
#include "plist/plist.h"
#include "ui/details.h"
#include "ui/listselection.h"
#include "ui/searchfield.h"
#include "web/address.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QMap>
#include <QMimeData>
#include <QTreeView>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

void Main::DebriefList()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, &Main::rebuildBookmarkList, Qt::QueuedConnection);
}

// The selection follows its bookmarks through the rebuild, wherever sorting or a search puts them
// now; a bookmark that is gone is no longer selected. Only a change to another category, which
// lists none of them, keeps the selected row's place instead.
void Main::rebuildBookmarkList()
{
    m_rebuildPending = false;
    const QList<int> selectedRows = ListSelection::rows(m_bookmarkList);
    QList<BookmarkListModel::BookmarkKey> selected;
    for (int row : selectedRows)
        selected.append(m_listModel.key(row));
    const BookmarkListModel::BookmarkKey current = m_listModel.key(ListSelection::current(m_bookmarkList));
    const bool otherCategory = !isSearching() && !m_listModel.isSearch() && m_categories.listedTable() != m_listedTable;
    const bool sameListing = isSearching() ? m_listModel.isSearch() && m_searchText == m_listedSearch
                                           : !m_listModel.isSearch() && m_categories.listedTable() == m_listedTable;
    const int topRow = m_bookmarkList->indexAt(QPoint(0, 0)).row();
    const BookmarkListModel::BookmarkKey top = m_listModel.key(topRow);

    m_listedTable = m_categories.listedTable();
    m_listedSearch = m_searchText;
    if (isSearching())
        m_listModel.showHits(m_search->find(m_searchText));
    else // without categories the list is emptied, so no rows of a dropped table stay on show
        m_listModel.showCategory(m_categories.count() == 0 ? QString() : m_listedTable);
    // The sorted column may stand elsewhere in the new listing: its heading shows it there.
    {
        const QSignalBlocker unsorted(m_bookmarkList->header());
        m_bookmarkList->header()->setSortIndicator(m_listModel.sortColumn(), m_listModel.sortOrder());
    }

    if (otherCategory)
        ListSelection::selectOnly(m_bookmarkList, selectedRows.value(0, -1));
    else
        ListSelection::selectRows(
            m_bookmarkList, m_listModel.rowsOf(selected), m_listModel.rowsOf({ current }).value(0, -1));
    // Selecting scrolls to the current row; the rows on show come back after it.
    if (sameListing && topRow >= 0)
        scrollBackTo(top, topRow);
    // A reset empties the selection without a word.
    updateSelectionTools();
}

// The bookmark that was at the top of the list is again, wherever rows came or went above it; when
// it is gone, the row that took its place is.
void Main::scrollBackTo(const BookmarkListModel::BookmarkKey &top, int topRow)
{
    const int row = m_listModel.rowsOf({ top }).value(0, qMin(topRow, m_listModel.rowCount() - 1));
    if (row >= 0)
        m_bookmarkList->scrollTo(m_listModel.index(row, 0), QAbstractItemView::PositionAtTop);
}

// Reading the search index takes longer than a key may wait for its results: it is read when the
// field gets the focus, before the first key.
void Main::prepareSearch()
{
    if (!m_search)
        m_search = std::make_unique<BookmarkSearch>(m_db);
    m_search->refresh();
}

void Main::searchBookmarks(const QString &text)
{
    const bool bookmarksScope = m_searchField->checkedScope() == TabCaptions.first();
    const QString searched = bookmarksScope && !BookmarkSearch::words(text).isEmpty() ? text : QString();
    if (searched == m_searchText)
        return;
    if (!searched.isEmpty() && !m_search)
        m_search = std::make_unique<BookmarkSearch>(m_db);
    m_searchText = searched;
    DebriefList();
}

QStringList Main::selectedHandles() const
{
    QStringList handles;
    for (int row : ListSelection::rows(m_bookmarkList))
        handles.append(m_listModel.handle(row));
    return handles;
}

// Other programs take the addresses as text, one a line, or as a list of links.
void Main::copySelected()
{
    QStringList addresses;
    QList<QUrl> urls;
    for (int row : ListSelection::rows(m_bookmarkList)) {
        const QString address = m_bookmarks.details(m_listModel.table(row), m_listModel.handle(row)).address;
        if (address.isEmpty())
            continue;
        addresses.append(address);
        if (const QUrl url = webUrl(address); !url.isEmpty())
            urls.append(url);
    }
    if (addresses.isEmpty())
        return;
    auto *data = new QMimeData;
    data->setUrls(urls);
    data->setText(addresses.join(u'\n'));
    QApplication::clipboard()->setMimeData(data);
}

void Main::EditMark()
{
    const int row = ListSelection::first(m_bookmarkList);
    if (row < 0)
        return;
    m_edited = { m_listModel.table(row), m_listModel.handle(row) };
    const BookmarkDetails details = m_bookmarks.details(m_edited.table, m_edited.handle);
    showDetails(details, BookmarkStore::keywordList(details.keywords), row == 0, row + 1 == m_listModel.rowCount());
}

// The details window stays open while the main window's selection may move on (to another row, or
// another category): what it saves goes to the bookmark it shows, never to the one selected now.
bool Main::SaveMark(
    const QString &title, const QString &address, const QString &note, bool titleLocked, const QString &category)
{
    if (m_edited.handle.isEmpty())
        return true;
    const QString target = category.isEmpty() ? m_edited.table : category;
    const QStringList fetching = fetchingOf({ { m_edited.table, { m_edited.handle } } });
    const bool saved = m_db.transact([&] {
        return m_bookmarks.SaveMark(m_edited.table, m_edited.handle, title, address, note, titleLocked)
            && m_bookmarks.moveMarks(m_edited.table, { m_edited.handle }, target);
    });
    if (saved && target != m_edited.table) {
        m_edited.table = target;
        m_retrieval.Refresh(target, fetching);
    }
    DebriefList();
    if (!saved)
        Additions::Alert(m_bookmarks.errorMessage());
    return saved;
}

// The details window's "Previous" and "Next": the selection moves one row and the window shows the
// bookmark reached; at either end the tool that cannot go on is disabled.
void Main::stepEdited(int step)
{
    const int row = ListSelection::first(m_bookmarkList);
    const int target = row + step;
    if (target < 0 || target >= m_listModel.rowCount()) {
        if (m_details)
            m_details->setStepsEnabled(step > 0, step < 0);
        return;
    }
    ListSelection::selectOnly(m_bookmarkList, target);
    EditMark();
}

void Main::DeleteMark()
{
    if (BookmarkFocus)
        deleteSelected();
}

void Main::deleteSelected()
{
    if (!m_bookmarkList->selectionModel()->hasSelection())
        return;
    if (m_deletions.deleteBookmarks(selectedByTable()) == 0 && !m_deletions.errorMessage().isEmpty())
        Additions::Alert(m_deletions.errorMessage());
    DebriefList();
    updateUndoItems();
}

void Main::toggleFavourite()
{
    const QList<int> rows = ListSelection::rows(m_bookmarkList);
    if (rows.isEmpty()) {
        QApplication::beep();
        return;
    }
    const bool favourite
        = std::any_of(rows.cbegin(), rows.cend(), [this](int row) { return !m_listModel.isFavourite(row); });
    if (!m_listModel.setFavourite(rows, favourite)) {
        Additions::Alert(m_bookmarks.errorMessage());
        DebriefList();
    }
}

void Main::refreshSelected()
{
    const QMap<QString, QStringList> handles = selectedByTable();
    if (handles.isEmpty()) {
        QApplication::beep();
        return;
    }
    for (auto table = handles.cbegin(); table != handles.cend(); ++table)
        m_retrieval.Refresh(table.key(), table.value());
    DebriefList();
}

QMap<QString, QStringList> Main::selectedByTable() const
{
    return m_listModel.handlesByTable(ListSelection::rows(m_bookmarkList));
}

void Main::bookmarkDoubleClicked(const QModelIndex &index)
{
    const int row = index.row();
    const QUrl url = webUrl(m_bookmarks.details(m_listModel.table(row), m_listModel.handle(row)).address);
    if (!url.isEmpty() && m_openUrl(url))
        m_listModel.recordVisit(row, QDateTime::currentDateTimeUtc());
}

void Main::setShownColumns(const QList<bool> &shown)
{
    m_shownColumns = shown;
    BookmarkColumns::store(m_prefs.root->dictionary(u"Windows"_s), shown);
    m_listModel.setShownColumns(shown);
    DebriefList();
}

void Main::showDetailsStatus(const BookmarkDetails &bookmark)
{
    const MaskedPicture icon = m_bookmarks.storedIcon(m_edited.table, m_edited.handle);
    m_details->showStatus(bookmark, (icon.isNull() ? m_genericIcon : icon).composed(),
        m_retrieval.isUnderWay(m_edited.table, m_edited.handle));
}

// A fetch of the bookmark on show may end (or bring its icon) while its window is open.
void Main::fetchProgressed()
{
    if (!details())
        return;
    const BookmarkDetails bookmark = m_bookmarks.details(m_edited.table, m_edited.handle);
    if (bookmark.found)
        showDetailsStatus(bookmark);
}

Details *Main::details() const
{
    return m_details && m_details->isVisible() ? m_details.data() : nullptr;
}

void Main::showDetails(const BookmarkDetails &details, const QStringList &keywords, bool firstRow, bool lastRow)
{
    // A window closed earlier may still wait for its deletion: the next one is a new window.
    if (!Main::details()) {
        m_details = new Details(this);
        connect(m_details, &Details::faviconPreferencesRequested, this, &Main::faviconPreferencesRequested);
        connect(m_details, &Details::stepRequested, this, &Main::stepEdited);
        // A bookmark that could not be written keeps its window, so the edits are not lost.
        connect(m_details, &Details::saveRequested, this,
            [this](const QString &title, const QString &address, const QString &note, bool titleLocked) {
                if (SaveMark(title, address, note, titleLocked, m_details->BMCategory()->currentText()) && m_details)
                    m_details->accept();
            });
    }
    m_details->ClearControls();
    m_details->showBookmark(details, keywords);
    m_details->setCategories(m_categories.names(), m_edited.table);
    showDetailsStatus(details);
    m_details->setStepsEnabled(!firstRow, !lastRow);
    m_details->setWindowTitle(Details::EditTitle);
    m_details->show();
    m_details->raise();
    m_details->activateWindow();
}
