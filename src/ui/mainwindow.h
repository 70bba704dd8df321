#pragma once

#include "import/importhandover.h"
#include "listing/bookmarklistmodel.h"
#include "retrieval/importtally.h"
#include "retrieval/refreshcoalescer.h"
#include "retrieval/retrieval.h"
#include "store/bookmarkexport.h"
#include "store/bookmarksearch.h"
#include "store/bookmarkstore.h"
#include "store/categorylist.h"
#include "store/databasewatcher.h"
#include "store/deletionhistory.h"
#include "store/maskedpicture.h"
#include "sync/syncrunner.h"
#include "ui/dropintake.h"
#include "ui/settingswindow.h"

#include <QDir>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class AnchoredArea;
class Canvas;
class Database;
class QAction;
class QDropEvent;
class QLabel;
class QStackedWidget;
class QModelIndex;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class BookmarkCellDelegate;
class CategoryCellDelegate;
class Details;
class Processing;
class QMimeData;
class SearchField;
class ToolButton;
class plist;

// The application's one document window: categories on the left, the bookmarks of the listed
// category on the right, a hand-drawn tab strip over them and hand-drawn tool buttons under them.
// Its handlers stay thin over CategoryList and BookmarkStore. Closing it stores its frame, saves
// the settings and ends the run.
class Main : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize ContentSize { 518, 359 };
    static constexpr QSize MinimumContent { 428, 200 };
    static constexpr QSize MaximumContent { 1200, 800 };
    // The tabs over the page panel; also the search field's scopes.
    static const QStringList TabCaptions;

    // prefs and db must outlive the window.
    Main(plist &prefs, Database &db, QWidget *parent = nullptr);
    ~Main() override;

    // Categories
    QString Initialize(const QString &category);
    void DebriefCatz();
    QString GetCategory();
    // Shows what another program committed to the database (the categories, the bookmarks or the
    // search hits), keeping the selection, the scroll position and the focus.
    void showChangesMadeElsewhere();
    void dropCategory();
    // Opens the editor of a category's name in the list (double-click, Edit ▸ Rename Category).
    void editCategoryName(QTreeWidgetItem *item);
    // Renames a category to a name the user typed; a name that is refused is told.
    void renameCategory(const QString &table, const QString &name);

    // Adds a bookmark (with a note, as an import gives one) and starts fetching its page and icon;
    // returns its download row. The list is not refreshed here: the page's arrival refreshes it.
    int Download(const QString &address, const QString &category, const IntakeFields &known = {});
    // Adds a bookmark to the selected category as the new-bookmark sheet does: written and listed at
    // once, then fetched.
    void addBookmark(const QString &address, const IntakeFields &known = {});
    // A bookmark of an import from the settings window, written and fetched a slice at a time in
    // the order given; when the import has handed over its last one (endImport) and every page has
    // come or failed, a message says what came in.
    void importBookmark(const ImportedBookmark &bookmark, const QString &category);
    void endImport(int categories);
    // Makes both lists take drops of text and files; only the bookmark list acts on them.
    void SetDropEntry();
    // A drop on the bookmark list: taken in only when its text passes the address check.
    void dropOnBookmarks(const QMimeData *data);
    // Moves bookmarks, by table, into another category, or copies them there under new handles,
    // all in one write; the user is told when it failed.
    void transferBookmarks(const QMap<QString, QStringList> &handlesByTable, const QString &to, bool copy);
    // Takes the items in through the Processing sheet, into the selected category (or a new
    // "Untitled" one), a slice at a time; the sheet closes and the list is rebuilt at the end.
    void GetDropped(const QList<DroppedItem> &items);
    // Edit ▸ Copy in the bookmark list: the selected bookmarks' addresses, as text and as links.
    void copySelected();
    // Edit ▸ Paste in the bookmark list: the addresses pasted are taken in as dropped ones are.
    void pasteIntoBookmarks(const QMimeData *data);

    // Bookmarks. DebriefList only asks for a rebuild: every request made in one turn of the event
    // loop is served by a single rebuild at the end of that turn.
    void DebriefList();
    void EditMark();
    // Writes the details window's fields into the bookmark it shows, and moves it to category when
    // that is another (in one write). False when the row could not be written (gone meanwhile, or
    // the engine failed); the user has then been told why. titleLocked keeps the title, or lets
    // the next fetch replace it.
    bool SaveMark(const QString &title, const QString &address, const QString &note, bool titleLocked,
        const QString &category = {});
    // Deletes the selected bookmarks when the bookmark list has the focus (its keys and tool).
    void DeleteMark();
    // Deletes the selected bookmarks (Bookmarks ▸ Delete).
    void deleteSelected();
    // "Make Favorite": marks every selected bookmark when any is unmarked, else unmarks them all.
    void toggleFavourite();
    // "Update": fetches the selected bookmarks again; their rows show them under way meanwhile.
    void refreshSelected();
    void ToolRelay(int button);

    // Tab strip and tool buttons
    void DrawTabs(const QStringList &captions);
    void TabPosition();
    static MaskedPicture &Overlay(MaskedPicture &picture);

    // How addresses are opened (the browser, or a mail program for the maker's link); tests replace it.
    using UrlOpener = std::function<bool(const QUrl &)>;
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    // The address behind the copyright label: "Support" → "Mail" in the settings when present.
    QString supportAddress() const;

    // The welcome sheet of a first run.
    void showFirstUse();
    // Whether closing writes the settings file; not when the file that was read was no property
    // list, so that whatever the user keeps there survives.
    void setSavesSettings(bool saves) { m_savesSettings = saves; }

    // The search field: with words in scope "Bookmarks", the list shows the matching bookmarks of
    // every category with their category; without, the listed category again.
    void searchBookmarks(const QString &text);
    // Reads the search index ahead of the first key; done when the search field gets the focus.
    void prepareSearch();
    bool isSearching() const { return !m_searchText.isEmpty(); }
    // "Export Bookmarks" and "Backup": write the file the user names; problems reach Alert.
    void exportBookmarks(BookmarkExport::Format format);
    void backupDatabase();
    // Asks where to save a file (caption, file-type filter, the folder the dialog starts in: the
    // one last saved in during this run); an empty answer gives up. Tests answer here instead of a
    // file dialog.
    std::function<QString(const QString &, const QString &, const QString &)> chooseSaveFile;

    // Sync: File ▸ Sync Now, the status beside the search field, and the runner that syncs off this
    // window's thread.
    pellux::sync::SyncRunner &sync() { return *m_sync; }
    QAction *syncNowItem() const { return m_syncNowItem; }
    QLabel *syncStatus() const { return m_syncStatus; }
    // Reads where to sync from the settings again (the Sync pane saved it) and syncs there.
    void syncPlaceChanged();
    // Asks whether a sync may delete bookmarks (Yes: true); tests answer here instead of a question box.
    std::function<bool(const QString &question)> askToAllowDeletions;

    // The optional columns of the bookmark list (see BookmarkColumns): stored in the settings and
    // shown at once.
    const QList<bool> &shownColumns() const { return m_shownColumns; }
    void setShownColumns(const QList<bool> &shown);

    CategoryList &categories() { return m_categories; }
    Retrieval &retrieval() { return m_retrieval; }
    DropIntake &intake() { return m_intake; }
    // The details window and the Processing sheet while they are on show.
    Details *details() const;
    Processing *processing() const;
    BookmarkStore &bookmarks() { return m_bookmarks; }
    DeletionHistory &deletions() { return m_deletions; }
    // Edit ▸ Undo and Redo: a text field's own while one has the focus, else the deletions'.
    QAction *undoItem() const { return m_undoItem; }
    QAction *redoItem() const { return m_redoItem; }
    QTreeWidget *categoryList() const { return m_categoryList; }
    QTreeView *bookmarkList() const { return m_bookmarkList; }
    BookmarkListModel &listModel() { return m_listModel; }
    QStackedWidget *mainPanel() const { return m_mainPanel; }
    SearchField *searchField() const { return m_searchField; }
    QAction *settingsItem() const { return m_settingsItem; }
    QAction *fontColorsItem() const { return m_fontColorsItem; }
    const QList<Canvas *> &tabs() const { return m_tabs; }
    const QList<ToolButton *> &tools() const { return m_tools; }
    Canvas *newCategoryButton() const { return m_canvas5; }
    Canvas *removeCategoryButton() const { return m_canvas6; }
    Canvas *viewOptionsButton() const { return m_canvas7; }
    QString toolbarText(int tool) const { return m_toolbarText.value(tool); }
    // The handles of the selected bookmark rows, in list order.
    QStringList selectedHandles() const;

    int SelectedTab = 0;
    bool CategoryFocus = false;
    bool BookmarkFocus = false;
    bool MainActive = false;

public slots:
    // Windows and sheets of their own; filled in as those windows arrive.
    void showNewBookmarkSheet();
    void showNewCategorySheet();
    void showViewOptionsSheet();
    void showSettings(int tab);
    void showSettingsColors();
    void showDetails(const BookmarkDetails &details, const QStringList &keywords, bool firstRow, bool lastRow);

signals:
    // Links of the sheets and windows into the settings window, which the application wires.
    void settingsRequested(Settings::Route route);
    void titlePreferencesRequested();
    void faviconPreferencesRequested();
    void initialSetupRequested();
    // The welcome sheet's "Just use defaults for now": the settings window should close.
    void defaultsChosen();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildContent();
    void buildPageZero(QWidget *page);
    void buildToolbar();
    void buildMenus();
    void OpenRoutine();
    QString askForSaveFile(const QString &caption, const QString &filter, const QString &extension);
    void setUpTools();
    void updateSelectionTools();
    void rebuildBookmarkList();
    void scrollBackTo(const BookmarkListModel::BookmarkKey &top, int topRow);
    void setMainActive(bool active);
    void editCommand(int command);
    void undoDeletion(bool redo);
    void updateUndoItems();
    void categoriesChanged();
    void showCategories();
    void categoryClicked(QTreeWidgetItem *item);
    QMap<QString, QStringList> selectedByTable() const;
    void bookmarkDoubleClicked(const QModelIndex &index);
    void stepEdited(int step);
    void showDetailsStatus(const BookmarkDetails &bookmark);
    void fetchProgressed();
    void tabEntered(int tab);
    void tabExited(int tab);
    void restoreFrame();
    void storeFrame();
    bool listDropEvent(QWidget *viewport, QEvent *event);
    QString bookmarkDropTarget(const QDropEvent *event) const;
    void categoryNameEdited(QTreeWidgetItem *item);
    void intakeFinished();
    ImportTally *importTally();
    void closeImportTally(int categories);
    QStringList fetchingOf(const QMap<QString, QStringList> &handlesByTable) const;
    // Takes the items in unless the first one is no address at all.
    void takeInChecked(const QList<DroppedItem> &items);
    void setUpSync();
    void syncFinished(const pellux::sync::SyncReport &report);
    void showSyncedChanges(const QList<pellux::sync::Change> &received);
    void askForManyDeletions(const pellux::sync::SyncReport &report);

    plist &m_prefs;
    Database &m_db;
    MaskedPicture m_genericIcon;
    CategoryList m_categories;
    BookmarkStore m_bookmarks;
    DeletionHistory m_deletions;
    Retrieval m_retrieval;
    bool m_savesSettings = true;
    std::unique_ptr<BookmarkSearch> m_search;
    QString m_searchText;
    RefreshCoalescer m_refresh; // merges the rebuilds that finished downloads ask for
    DropIntake m_intake;
    UrlOpener m_openUrl;
    QList<bool> m_shownColumns;
    BookmarkListModel m_listModel;
    DatabaseWatcher m_watcher;
    bool m_changedDuringRename = false; // shown when the category name's editor closes
    QPointer<Details> m_details;
    QPointer<Processing> m_processing;
    QPointer<ImportTally> m_importTally;
    // Goes before the tally and the retrieval: what it still holds is handed over as it goes.
    ImportHandover m_importHandover;
    std::unique_ptr<pellux::sync::SyncRunner> m_sync;

    AnchoredArea *m_area = nullptr;
    Canvas *m_canvas3 = nullptr;
    QStackedWidget *m_mainPanel = nullptr;
    QTreeWidget *m_categoryList = nullptr;
    QTreeView *m_bookmarkList = nullptr;
    CategoryCellDelegate *m_categoryCells = nullptr;
    BookmarkCellDelegate *m_bookmarkCells = nullptr;
    Canvas *m_canvas5 = nullptr;
    Canvas *m_canvas6 = nullptr;
    Canvas *m_canvas7 = nullptr;
    SearchField *m_searchField = nullptr;
    QAction *m_searchItem = nullptr;
    QAction *m_settingsItem = nullptr;
    QAction *m_undoItem = nullptr;
    QAction *m_redoItem = nullptr;
    QAction *m_fontColorsItem = nullptr;
    QAction *m_syncNowItem = nullptr;
    QLabel *m_syncStatus = nullptr;
    QAction *m_syncStatusItem = nullptr; // the status's place in the toolbar

    QList<MaskedPicture> m_tabbers; // per tab its picture with mask, as composed (the light look)
    QList<Canvas *> m_tabs;
    QStringList m_toolbarText;
    QList<ToolButton *> m_tools;
    QList<QAction *> m_selectionItems; // the menu items of the tools that act on the selection

    QString m_saveFolder = QDir::homePath(); // where the last export or backup went
    QString m_listedTable; // the category whose rows the bookmark list shows
    QString m_listedSearch; // the search whose hits it shows
    struct {
        QString table;
        QString handle;
    } m_edited; // the bookmark the details window shows
    bool m_rebuildPending = false;
    bool m_closing = false;
};
