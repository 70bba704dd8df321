/*
 * Builds the main window and connects its lists, tools, menus and sheets with the stores and the
 * retrieval of pages. The constructor creates content, toolbar and menus in that order, and
 * OpenRoutine() then fills the lists, which needs all three. Addresses from drops, pastes, imports
 * and the bookmark sheet meet in Download(); pages that arrive later come back as signals that
 * request a refresh of the list. Changes to categories are shown through DebriefCatz(), changes to
 * bookmarks through DebriefList(). The lists' keys, focus changes and drags reach the window
 * through its event filter.
 */
#include "ui/mainwindow.h"

#include "app/additions.h"
#include "listing/bookmarkcolumns.h"
#include "plist/controls.h"
#include "plist/plist.h"
#include "retrieval/downloader.h"
#include "store/database.h"
#include "ui/anchoredarea.h"
#include "ui/bookmark.h"
#include "ui/canvas.h"
#include "ui/category.h"
#include "ui/columns.h"
#include "ui/controlstate.h"
#include "ui/details.h"
#include "ui/drawing.h"
#include "ui/firstuse.h"
#include "ui/listpainting.h"
#include "ui/listselection.h"
#include "ui/processing.h"
#include "ui/resources.h"
#include "ui/searchfield.h"
#include "ui/settingswindow.h"
#include "ui/tabstrip.h"
#include "ui/toolbutton.h"
#include "web/basepath.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMap>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr Qt::Edges TopLeft = Qt::TopEdge | Qt::LeftEdge;
constexpr Qt::Edges AllEdges = Qt::TopEdge | Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge;
constexpr Qt::Edges BottomLeft = Qt::BottomEdge | Qt::LeftEdge;
constexpr Qt::Edges BottomWide = Qt::BottomEdge | Qt::LeftEdge | Qt::RightEdge;
constexpr Qt::Edges TopWide = Qt::TopEdge | Qt::LeftEdge | Qt::RightEdge;
constexpr Qt::Edges LeftColumn = Qt::TopEdge | Qt::BottomEdge | Qt::LeftEdge;

// The page panel fills the window between the tab strip and the bar under the lists.
constexpr QRect PanelRect(0, 29, 518, 273);
constexpr int ToolsTop = 313; // tool buttons, in the window's design height of 359
constexpr int ToolsLeft = 140; // lined up with the bookmark list
constexpr QRect ToolBarRect(6, 309, 506, 28); // the rounded bar the tools stand on
constexpr int RoundCorner = 5; // the radius of the rounded boxes' corners
// The tools end a few pixels before the bar's right corner.
constexpr int ToolsRoom = ToolBarRect.right() - RoundCorner - 3 - ToolsLeft;
constexpr int FadeMilliseconds = 180;

const QString DefaultSupportAddress = u"support@pellux.example"_s;

// The platform's binding for a standard command, or the given keys where the platform has none.
QKeySequence standardKey(QKeySequence::StandardKey key, QKeyCombination fallback)
{
    // The first binding is the platform's main one. Windows, for example, has none for Quit, so
    // the fallback keys are used there.
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
    return bindings.isEmpty() ? QKeySequence(fallback) : bindings.constFirst();
}

// Unscoped, so that the values convert to the plain int that editCommand() takes.
enum EditCommand { Undo, Redo, Cut, Copy, Paste, Clear, SelectAll };

// A rounded rectangle with a border, filled top to bottom with a gentle gradient.
class RoundRect : public QWidget {
public:
    RoundRect(QColor top, QColor bottom, QColor border, QWidget *parent)
        : QWidget(parent)
        , m_top(top)
        , m_bottom(bottom)
        , m_border(border)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, m_top);
        fill.setColorAt(1, m_bottom);
        p.setPen(m_border);
        p.setBrush(fill);
        // Half a pixel inwards puts the one-pixel border on pixel centres; on the bare rectangle
        // the smoothed line would spread over two pixels and be cut at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), RoundCorner, RoundCorner);
    }

private:
    QColor m_top, m_bottom, m_border;
};

// A one-pixel line (a filled rectangle).
QWidget *line(QColor color, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    // A plain child widget paints no background by itself; without this the palette colour would
    // not show.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    return widget;
}

QLabel *label(const QString &text, QColor color, int pixelSize, QWidget *parent)
{
    auto *widget = new QLabel(text, parent);
    widget->setFont(Drawing::systemFont(pixelSize));
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
    return widget;
}

// A backdrop canvas stretched over its area (the gradients and dividers).
Canvas *backdrop(int picture, QWidget *parent)
{
    auto *canvas = new Canvas(parent);
    canvas->setBackdrop(Resources::picture(picture));
    canvas->setFit(Canvas::Fit::Stretch);
    return canvas;
}

// A 16 × 16 picture button whose picture is the left half of a strip, masked by the right half.
Canvas *pictureButton(int picture, QWidget *parent)
{
    auto *canvas = new Canvas(parent);
    canvas->setBackdrop(Additions::DrawMe(Resources::picture(picture), 16));
    canvas->setClaimsClicks(true);
    canvas->setCursor(Qt::PointingHandCursor);
    return canvas;
}

// View must be QTreeView or a class derived from it, since the root decoration and uniform heights
// are its settings. Uniform heights let the view measure one row for all, which holds because the
// delegates return a fixed height.
template <class View> View *list(QAbstractItemView::SelectionMode mode, QWidget *parent)
{
    auto *widget = new View(parent);
    widget->setRootIsDecorated(false);
    widget->setUniformRowHeights(true);
    widget->setSelectionMode(mode);
    widget->setSelectionBehavior(QAbstractItemView::SelectRows);
    widget->setFrameShape(QFrame::NoFrame);
    widget->setFont(Drawing::systemFont(11));
    widget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    widget->setAcceptDrops(true);
    return widget;
}

QImage categoryIcon()
{
    const QImage &mask = Resources::picture(Resources::bookmark_collection_mask);
    return MaskedPicture(Resources::picture(Resources::bookmark_collection), mask).composed();
}

// A frame stored on a screen that is gone would open the window out of reach: bring it back.
void keepOnScreen(QWidget *window)
{
    // The centre of the frame decides: a window that is partly outside but has its centre on a
    // screen stays where it is. With no primary screen there is nowhere to move it, and it stays
    // too.
    const QScreen *screen = QGuiApplication::screenAt(window->frameGeometry().center());
    if (screen || !QGuiApplication::primaryScreen())
        return;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    window->move(available.topLeft() + QPoint(40, 40));
}

} // namespace

const QStringList Main::TabCaptions = { u"Bookmarks"_s, u"Notes"_s, u"Passwords"_s, u"Serials"_s };

Main::Main(plist &prefs, Database &db, QWidget *parent)
    : QMainWindow(parent)
    , m_prefs(prefs)
    , m_db(db)
    , m_genericIcon(Additions::DrawMe(Resources::picture(Resources::BookmarkIcon), 16))
    , m_categories(db)
    , m_bookmarks(db, m_genericIcon)
    , m_deletions(db, m_bookmarks, m_categories)
    , m_retrieval(m_bookmarks)
    , m_refresh([this] { DebriefList(); })
    , m_intake([this](const QString &address, const QString &table) { Download(address, table); })
    , m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); })
    , m_shownColumns(BookmarkColumns::load(prefs.root->dictionary(u"Windows"_s)))
    , m_listModel(m_bookmarks, m_genericIcon)
    , m_watcher(db)
    , m_importHandover({
          [this](const ImportedBookmark &bookmark, const QString &category) {
              // A bookmark that could not be written gives a negative tag, and the tally is handed
              // that as well.
              importTally()->add(Download(bookmark.address, category, bookmark.intake()));
          },
          [this](int categories) { closeImportTally(categories); },
      })
    , m_sync(std::make_unique<pellux::sync::SyncRunner>(db.file()))
{
    m_listModel.setShownColumns(m_shownColumns);
    // The model asks the retrieval about each row instead of keeping a state of its own, so the
    // list has to be refreshed when a fetch ends, whatever its result.
    m_listModel.setUnderWay(
        [this](const QString &table, const QString &handle) { return m_retrieval.isUnderWay(table, handle); });
    connect(&m_retrieval, &Retrieval::bookmarkChanged, &m_refresh, &RefreshCoalescer::request);
    // A refresh that fails changes no row, yet its row stops showing it under way.
    connect(&m_retrieval, &Retrieval::finished, &m_refresh, &RefreshCoalescer::request);
    connect(&m_retrieval, &Retrieval::bookmarkChanged, this, &Main::fetchProgressed);
    connect(&m_retrieval, &Retrieval::finished, this, &Main::fetchProgressed);
    connect(&m_intake, &DropIntake::progressed, &m_refresh, &RefreshCoalescer::request);
    connect(&m_intake, &DropIntake::finished, this, &Main::intakeFinished);
    connect(&m_watcher, &DatabaseWatcher::changedElsewhere, this, &Main::showChangesMadeElsewhere);
    connect(&m_intake, &DropIntake::itemStarted, this, [this](const QString &item) {
        // The intake can still be running when its sheet is gone, so the pointer is tested for
        // each item.
        if (m_processing)
            m_processing->setCurrentItem(item);
    });
    setWindowTitle(u"Pellux Pro"_s);
    setUnifiedTitleAndToolBarOnMac(true);
    buildContent();
    buildToolbar();
    buildMenus();
    // The toolbar and menu bar sit above the content; the window grows by their height.
    resize(ContentSize.width(),
        ContentSize.height() + menuBar()->sizeHint().height() + findChild<QToolBar *>()->sizeHint().height());

    restoreFrame();
    // Set before the tabs are drawn, since TabPosition() darkens every tab but this one.
    SelectedTab = 0;
    DrawTabs(TabCaptions);
    // Comes after the three build steps: it connects the search field made with the toolbar, and
    // enables or disables the menu items made with the menus.
    OpenRoutine();
    setUpSync();
}

// The windows that go with this one may change the focus as they close, after its members are gone.
Main::~Main()
{
    // The database was passed in and is not destroyed with the window, so a listener left in it
    // could be called for a window that no longer exists.
    m_db.setWriteListener({});
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

// --- Building the window -----------------------------------------------------------------------

void Main::buildContent()
{
    m_area = new AnchoredArea(ContentSize, this);
    m_area->setMinimumSize(MinimumContent);
    m_area->setMaximumSize(MaximumContent);
    setCentralWidget(m_area);

    // Of sibling widgets the one created later lies on top. The backdrop therefore comes first,
    // and the rounded bar is created before the tool buttons that stand on it.
    m_area->place(backdrop(Resources::Main_BGradient, m_area), QRect(0, 29, 518, 330), AllEdges);
    m_canvas3 = backdrop(Resources::Main_TGradient, m_area);
    m_canvas3->setFocusPolicy(Qt::ClickFocus);
    m_area->place(m_canvas3, QRect(0, 0, 518, 29), TopWide);
    // A press on empty background moves the focus to the tab strip's canvas, so that a list or a
    // text field loses it.
    connect(m_area, &AnchoredArea::backgroundPressed, m_canvas3, [this] { m_canvas3->setFocus(); });

    m_mainPanel = new QStackedWidget(m_area);
    m_area->place(m_mainPanel, PanelRect, AllEdges);
    auto *page = new AnchoredArea(PanelRect.size());
    m_mainPanel->addWidget(page);
    // The pages follow the order of TabCaptions, with the bookmark page at index 0, because a
    // press on tab i shows page i.
    for (const QString &caption : { u"Notes"_s, u"Passwords"_s, u"Serials"_s }) {
        auto *text = new QLabel(caption);
        text->setAlignment(Qt::AlignCenter);
        text->setFont(Drawing::systemFont(13));
        m_mainPanel->addWidget(text);
    }

    auto *toolBar = new RoundRect(QColor(246, 246, 246), QColor(220, 220, 220), QColor(160, 160, 160), m_area);
    toolBar->setObjectName(u"ToolBar"_s);
    m_area->place(toolBar, ToolBarRect, BottomWide);
    buildPageZero(page);
    m_area->place(backdrop(Resources::Divider_Buldge, m_area), QRect(0, 302, 518, 6), BottomWide);

    auto *copyright = label(u"\u00a9 2026 Pellux Software"_s, QColor(0x5f, 0x5f, 0x5f), 10, m_area);
    copyright->setCursor(Qt::PointingHandCursor);
    copyright->setToolTip(supportAddress());
    // The label has no click signal, so its presses are caught in eventFilter(), which takes any
    // object that is neither a list nor a viewport to be this label.
    copyright->installEventFilter(this);
    m_area->place(copyright, QRect(10, 341, 260, 14), BottomLeft);

    m_canvas5 = pictureButton(Resources::NewFoldersmall, m_area);
    m_canvas5->setToolTip(u"New Category"_s);
    m_area->place(m_canvas5, QRect(14, 315, 16, 16), BottomLeft);
    m_canvas6 = pictureButton(Resources::removeFolder, m_area);
    m_canvas6->setToolTip(u"Remove Category"_s);
    m_area->place(m_canvas6, QRect(36, 315, 16, 16), BottomLeft);
    connect(m_canvas5, &Canvas::mouseReleased, this, &Main::showNewCategorySheet);
    connect(m_canvas6, &Canvas::mouseReleased, this, &Main::dropCategory);
}

void Main::buildPageZero(QWidget *page)
{
    // The cast holds because buildContent() passes an AnchoredArea.
    auto *area = static_cast<AnchoredArea *>(page);
    area->place(new RoundRect(QColor(231, 237, 246), QColor(231, 237, 246), QColor(168, 168, 168), area),
        QRect(8, 6, 124, 262), LeftColumn);

    m_bookmarkList = list<QTreeView>(QAbstractItemView::ExtendedSelection, area);
    // Set before the connection to selectionModel() further down: setModel() gives the view a new
    // selection model, and a connection made earlier would stay with the old one.
    m_bookmarkList->setModel(&m_listModel);
    // No column is sorted at first (the stored order); a third click on a heading goes back to it.
    m_bookmarkList->header()->setSortIndicator(-1, Qt::AscendingOrder);
    m_bookmarkList->header()->setSortIndicatorClearable(true);
    m_bookmarkList->setSortingEnabled(true);
    m_bookmarkList->header()->setFont(Drawing::systemFont(11));
    m_bookmarkList->header()->setStyleSheet(
        u"QHeaderView::section { padding: 1px 4px; border: none; border-right: 1px solid #c4c4c4;"
        " border-bottom: 1px solid #a8a8a8;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fbfbfb, stop:1 #e2e2e2); }"_s);
    m_bookmarkList->header()->setStretchLastSection(true);
    m_bookmarkList->setColumnWidth(0, 220);
    m_bookmarkCells = new BookmarkCellDelegate(m_bookmarkList);
    m_bookmarkList->setItemDelegate(m_bookmarkCells);
    m_bookmarkList->setDragEnabled(true);
    m_bookmarkList->setDefaultDropAction(Qt::MoveAction);
    area->place(m_bookmarkList, QRect(140, 25, 370, 243), AllEdges);

    m_categoryList = list<QTreeWidget>(QAbstractItemView::SingleSelection, area);
    m_categoryList->setColumnCount(2);
    m_categoryList->setHeaderHidden(true);
    m_categoryList->setColumnWidth(0, 20);
    m_categoryList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_categoryList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_categoryCells = new CategoryCellDelegate(m_categoryList);
    m_categoryList->setItemDelegate(m_categoryCells);
    // A name is edited on a double-click anywhere in its row, which is not the view's own trigger.
    m_categoryList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QPalette palette = m_categoryList->palette();
    palette.setColor(QPalette::Base, QColor(231, 237, 246));
    m_categoryList->setPalette(palette);
    area->place(m_categoryList, QRect(9, 25, 122, 241), LeftColumn);

    area->place(backdrop(Resources::Cat_bar, area), QRect(9, 7, 122, 18), TopLeft);
    // Embossed title: a light copy one pixel lower behind the dark caption.
    area->place(label(u"Categories"_s, QColor(0xbf, 0xbf, 0xbf), 11, area), QRect(16, 10, 110, 14), TopLeft);
    // Created after the light copy, so that it lies over it.
    area->place(label(u"Categories"_s, QColor(0x3e, 0x3e, 0x3e), 11, area), QRect(16, 9, 110, 14), TopLeft);
    area->place(line(QColor(160, 160, 160), area), QRect(139, 24, 372, 1), TopWide);
    area->place(line(QColor(160, 160, 160), area), QRect(139, 24, 1, 244), LeftColumn);

    m_canvas7 = pictureButton(Resources::list_options, area);
    m_canvas7->setToolTip(u"View Options"_s);
    area->place(m_canvas7, QRect(494, 6, 16, 16), Qt::TopEdge | Qt::RightEdge);
    connect(m_canvas7, &Canvas::mouseReleased, this, &Main::showViewOptionsSheet);

    connect(m_categoryList, &QTreeWidget::itemSelectionChanged, this, &Main::categoriesChanged);
    connect(m_categoryList, &QTreeWidget::itemClicked, this, &Main::categoryClicked);
    connect(m_categoryList, &QTreeWidget::itemDoubleClicked, this, &Main::editCategoryName);
    connect(m_categoryList, &QTreeWidget::itemChanged, this, &Main::categoryNameEdited);
    // If changes from elsewhere arrived during the rename, they are shown now. The exchange clears
    // the flag so that this happens once, and the queued call waits until the closing of the
    // editor has been handled.
    connect(m_categoryCells, &QAbstractItemDelegate::closeEditor, this, [this] {
        if (std::exchange(m_changedDuringRename, false))
            QMetaObject::invokeMethod(this, &Main::showChangesMadeElsewhere, Qt::QueuedConnection);
    });
    connect(m_bookmarkList, &QTreeView::doubleClicked, this, &Main::bookmarkDoubleClicked);
    connect(
        m_bookmarkList->selectionModel(), &QItemSelectionModel::selectionChanged, this, &Main::updateSelectionTools);
    // The lists themselves are watched here for focus and keys. Drags arrive at their viewports,
    // which SetDropEntry() puts under the same filter.
    for (QTreeView *watched : { static_cast<QTreeView *>(m_categoryList), m_bookmarkList })
        watched->installEventFilter(this);
}

void Main::buildToolbar()
{
    auto *toolbar = addToolBar(u"Toolbar"_s);
    toolbar->setObjectName(u"MainToolbar"_s);
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar->setIconSize(QSize(32, 32));
    toolbar->setStyleSheet(u"QToolBar { border: none; spacing: 6px; padding: 2px 8px;"
                           " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #e4e4e4, stop:1 #c8c8c8); }"_s);

    m_settingsItem = toolbar->addAction(u" Settings"_s);
    connect(m_settingsItem, &QAction::triggered, this, [this] { showSettings(1); });
    toolbar->addSeparator(); // the first standard item
    m_fontColorsItem = toolbar->addAction(u"Font && Colors"_s);
    // The strip is cut at 32 pixels, the toolbar's icon size, and flattened into one image because
    // QIcon takes no separate mask picture.
    m_fontColorsItem->setIcon(
        QIcon(QPixmap::fromImage(Additions::DrawMe(Resources::picture(Resources::Fontcolor), 32).composed())));
    connect(m_fontColorsItem, &QAction::triggered, this, &Main::showSettingsColors);
    auto *flexibleSpace = new QWidget(toolbar); // the second standard item
    // The empty widget takes up all spare width and so pushes the search field to the right end.
    flexibleSpace->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(flexibleSpace);

    m_searchField = new SearchField(toolbar);
    m_searchItem = toolbar->addWidget(m_searchField);
}

void Main::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(u"MenuBar1"_s);

    QMenu *file = bar->addMenu(u"&File"_s);
    QAction *about = file->addAction(u"About Pellux Pro"_s, this, [this] { showSettings(3); });
    about->setMenuRole(QAction::AboutRole);
    file->addSeparator();
    file->addAction(u"New Bookmark"_s, QKeySequence::New, this, &Main::showNewBookmarkSheet);
    file->addAction(u"Backup"_s, this, &Main::backupDatabase);
    m_syncNowItem = file->addAction(u"Sync Now"_s, this, [this] { m_sync->syncNow(); });
    file->addAction(u"Sync Settings\u2026"_s, this, [this] { emit settingsRequested(Settings::Route::Sync); });
    // Quit closes the windows instead of ending the application directly, so that closeEvent() can
    // store the frame and save the settings.
    QAction *quit = file->addAction(
        u"Quit"_s, standardKey(QKeySequence::Quit, Qt::CTRL | Qt::Key_Q), qApp, &QApplication::closeAllWindows);
    quit->setMenuRole(QAction::QuitRole);

    QMenu *edit = bar->addMenu(u"&Edit"_s);
    m_undoItem = edit->addAction(u"&Undo"_s, QKeySequence::Undo, this, [this] { editCommand(Undo); });
    m_redoItem = edit->addAction(u"&Redo"_s, QKeySequence::Redo, this, [this] { editCommand(Redo); });
    // Connected once both items exist, because the handler sets their texts. It runs on each
    // change of focus, as the items mean typing in a text field and deletions elsewhere.
    connect(qApp, &QApplication::focusChanged, this, &Main::updateUndoItems);
    updateUndoItems();
    edit->addSeparator();
    edit->addAction(u"Cu&t"_s, QKeySequence::Cut, this, [this] { editCommand(Cut); });
    edit->addAction(u"&Copy"_s, QKeySequence::Copy, this, [this] { editCommand(Copy); });
    edit->addAction(u"&Paste"_s, QKeySequence::Paste, this, [this] { editCommand(Paste); });
    edit->addAction(u"Clear"_s, this, [this] { editCommand(Clear); });
    edit->addSeparator();
    edit->addAction(u"Select &All"_s, QKeySequence::SelectAll, this, [this] { editCommand(SelectAll); });
    edit->addAction(u"Rename Category"_s, this, [this] { editCategoryName(m_categoryList->currentItem()); });
    QAction *preferences = edit->addAction(u"Preferences"_s, this, [this] { showSettings(1); });
    preferences->setShortcuts(QKeySequence::Preferences); // none where the platform has no such key
    preferences->setMenuRole(QAction::PreferencesRole);

    QMenu *view = bar->addMenu(u"&View"_s);
    view->addAction(u"View Options\u2026"_s, QKeySequence(Qt::CTRL | Qt::Key_J), this, &Main::showViewOptionsSheet);

    QMenu *bookmarks = bar->addMenu(u"&Bookmarks"_s);
    // Kept together so that updateSelectionTools() can switch them along with the tool buttons.
    m_selectionItems = { bookmarks->addAction(u"Info"_s, this, &Main::EditMark),
        bookmarks->addAction(u"Delete"_s, this, &Main::deleteSelected),
        bookmarks->addAction(u"Make Favorite"_s, this, &Main::toggleFavourite),
        bookmarks->addAction(u"Update"_s, this, &Main::refreshSelected) };
    bookmarks->addSeparator();
    QMenu *exportMenu = bookmarks->addMenu(u"Export Bookmarks"_s);
    exportMenu->addAction(u"As HTML"_s, this, [this] { exportBookmarks(BookmarkExport::Format::Html); });
    exportMenu->addAction(u"As Text File"_s, this, [this] { exportBookmarks(BookmarkExport::Format::Csv); });

    bar->addMenu(u"&Help"_s);

    // The action is in no menu; adding it to the window is what makes its shortcuts work.
    auto *find = new QAction(this);
    find->setShortcuts(QKeySequence::Find);
    connect(find, &QAction::triggered, this, [this] {
        m_searchField->setFocus(Qt::ShortcutFocusReason);
        m_searchField->selectAll();
    });
    addAction(find);

    // Command-W closes the window, with or without Shift.
    auto *close = new QAction(this);
    close->setShortcuts({ QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W) });
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);
}

void Main::OpenRoutine()
{
    setUpTools();
    DebriefCatz();
    DebriefList();
    SetDropEntry();
    m_searchField->setScopes(TabCaptions);
    // Typing, a newly chosen scope and clearing the field all end in searchBookmarks(), which gets
    // the full text each time.
    connect(m_searchField, &QLineEdit::textChanged, this, &Main::searchBookmarks);
    connect(m_searchField, &SearchField::focused, this, &Main::prepareSearch);
    connect(m_searchField, &SearchField::scopeChosen, this, [this] { searchBookmarks(m_searchField->text()); });
    connect(m_searchField, &SearchField::cancelled, m_bookmarkList, [this] { m_bookmarkList->setFocus(); });
    // The category is chosen in m_categories first and the list then takes the row from there, so
    // that both agree on it.
    m_categories.select(0);
    ListSelection::selectOnly(m_categoryList, m_categories.selected());
}

// --- Tab strip ---------------------------------------------------------------------------------

void Main::DrawTabs(const QStringList &captions)
{
    // m_tabbers keeps each tab's resting picture, while the canvases show either that or the hover
    // picture; tabExited() restores from here.
    m_tabbers.clear();
    const QFont font = Drawing::tabFont();
    for (const QString &caption : captions)
        m_tabbers.append(TabStrip::compose(caption, font));
    TabPosition();
}

void Main::TabPosition()
{
    QList<int> widths;
    for (const MaskedPicture &tab : std::as_const(m_tabbers))
        widths.append(tab.size().width());
    const QList<int> lefts = TabStrip::lefts(widths);
    for (int i = 0; i < m_tabbers.size(); ++i) {
        // The picture in m_tabbers itself is darkened, not just what the canvas shows. Otherwise a
        // tab would turn bright for good once the pointer had passed over it.
        if (i != SelectedTab)
            TabStrip::darken(m_tabbers[i]);
        auto *tab = new Canvas(m_canvas3);
        tab->setGeometry(lefts[i], TabStrip::Top, widths[i], TabStrip::Height);
        tab->setBackdrop(m_tabbers[i]);
        // The number is captured by value; by the time the signal comes the loop variable is gone.
        connect(tab, &Canvas::mouseEntered, this, [this, i] { tabEntered(i); });
        connect(tab, &Canvas::mouseExited, this, [this, i] { tabExited(i); });
        connect(tab, &Canvas::mousePressed, this, [this, i] { m_mainPanel->setCurrentIndex(i); });
        tab->show();
        m_tabs.append(tab);
    }
}

MaskedPicture &Main::Overlay(MaskedPicture &picture)
{
    return TabStrip::Overlay(picture);
}

void Main::tabEntered(int tab)
{
    // The selected tab does not react to the pointer, and no tab does while another window is
    // active.
    if (tab == SelectedTab || !MainActive)
        return;
    // Overlay() takes its picture by reference, so it is given a copy.
    MaskedPicture picture = m_tabs[tab]->backdrop();
    m_tabs[tab]->setBackdrop(Overlay(picture));
}

void Main::tabExited(int tab)
{
    // Runs without the checks of tabEntered(), so a tab lit before the window became inactive
    // still returns to its resting look.
    m_tabs[tab]->setBackdrop(m_tabbers[tab]);
}

// --- Tool buttons ------------------------------------------------------------------------------

void Main::setUpTools()
{
    // Captions, icons and offsets belong together by position, and ToolRelay() finds the action
    // from the captions and a number counted from 1. A new tool needs an entry in all three, at
    // the same place.
    m_toolbarText = { u"Add Bookmark"_s, u"Info"_s, u"Delete"_s, u"Make Favorite"_s, u"Update"_s };
    const int icons[] = { Resources::AddMark, Resources::EditMark, Resources::DeleteMark, Resources::FavorMark,
        Resources::UpdateMark };
    const int adjust[] = { 0, 0, 1, 2, 0 };

    // The room is 511 - 5 - 3 - 140 = 363 pixels: the bar's last column, less its corner radius
    // and a small gap, less the left edge of the tools. Widths are then computed with the same
    // font size the buttons get.
    const int fontSize = ToolButton::fittingFontSize(m_toolbarText, ToolsRoom);
    QList<int> widths;
    for (const QString &caption : std::as_const(m_toolbarText))
        widths.append(ToolButton::widthFor(caption, fontSize));
    const QList<int> lefts = ToolButton::lefts(widths, ToolsLeft);
    for (int k = 0; k < m_toolbarText.size(); ++k) {
        auto *tool = new ToolButton(m_toolbarText[k], Resources::picture(icons[k]), adjust[k], fontSize, m_area);
        // The offset lifts a button by that many pixels: "Make Favorite" stands at 313 - 2 = 311.
        // The button is given the same number when it is made.
        m_area->place(tool, QRect(lefts[k], ToolsTop - adjust[k], widths[k], ToolButton::Height), BottomLeft);
        connect(tool, &ToolButton::released, this, [this, k] { ToolRelay(k + 1); });
        tool->show();
        m_tools.append(tool);
    }
    // Gives the new buttons their first state; later calls come from changes of the selection.
    updateSelectionTools();
}

// The tools and items that act on the selected bookmarks can be used only while there are some.
void Main::updateSelectionTools()
{
    const bool selected = m_bookmarkList->selectionModel()->hasSelection();
    for (int k = 0; k < m_tools.size(); ++k) {
        // The action is looked up instead of the position, so "Add Bookmark" stays usable without
        // a selection wherever it stands in the row.
        if (BookmarkStore::ToolRelay(m_toolbarText, k + 1) != ToolAction::AddBookmark)
            m_tools[k]->setEnabled(selected);
    }
    for (QAction *item : std::as_const(m_selectionItems))
        item->setEnabled(selected);
}

void Main::ToolRelay(int button)
{
    switch (BookmarkStore::ToolRelay(m_toolbarText, button)) {
    case ToolAction::AddBookmark:
        showNewBookmarkSheet();
        break;
    case ToolAction::Info:
        // Info opens only with a selection and beeps otherwise; the other cases leave that
        // question to the method they call.
        if (m_bookmarkList->selectionModel()->hasSelection())
            EditMark();
        else
            QApplication::beep();
        break;
    case ToolAction::Delete:
        DeleteMark();
        break;
    case ToolAction::Favorite:
        toggleFavourite();
        break;
    case ToolAction::Update:
        refreshSelected();
        break;
    case ToolAction::None:
        break;
    }
}

// --- Categories --------------------------------------------------------------------------------

QString Main::Initialize(const QString &category)
{
    QString alert;
    // The message comes back through the pointer and the table through the return value. The list
    // is shown again in either case, so it matches the store after a failure too.
    const QString table = m_categories.Initialize(category, &alert);
    if (!alert.isEmpty())
        Additions::Alert(alert);
    DebriefCatz();
    return table;
}

void Main::DebriefCatz()
{
    m_categories.DebriefCatz();
    showCategories();
    // The keyboard focus moves to the category list with every call, so this suits actions of the
    // user and not updates from elsewhere.
    m_categoryList->setFocus();
}

// A category being renamed keeps its editor: the list is rebuilt under it once it closes.
void Main::showChangesMadeElsewhere()
{
    // A widget on the name column of the current row is the open editor. The flag set here is
    // picked up when that editor closes.
    if (m_categoryList->indexWidget(m_categoryList->currentIndex().siblingAtColumn(1))) {
        m_changedDuringRename = true;
        return;
    }
    // Names and selection are noted before rereading, so that the category list is rebuilt only if
    // one of them differs. DebriefCatz() is not used, as it would take the keyboard focus from the
    // user; the bookmarks are reloaded in any case.
    const QStringList names = m_categories.names();
    const int selected = m_categories.selected();
    m_categories.reread();
    if (m_categories.names() != names || m_categories.selected() != selected)
        showCategories();
    DebriefList();
}

void Main::showCategories()
{
    const QImage icon = categoryIcon();
    {
        // Without the blocker, clearing and selecting would run categoriesChanged() and setting a
        // name would run categoryNameEdited(), as if the user had renamed the category. It ends
        // with this block, before the bookmarks are reloaded.
        const QSignalBlocker blocker(m_categoryList);
        m_categoryList->clear();
        for (const QString &name : m_categories.names()) {
            auto *item = new QTreeWidgetItem(m_categoryList);
            item->setData(0, Qt::DecorationRole, icon);
            item->setText(1, name);
            // The flag is needed for editItem() to open an editor; the view's own triggers are
            // switched off.
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        }
        ListSelection::selectOnly(m_categoryList, m_categories.selected());
    }
    // As the selection was set silently, categoriesChanged() did not run. The comparison takes its
    // place and reloads the bookmarks only if another table is to be listed.
    if (m_categories.listedTable() != m_listedTable)
        DebriefList();
}

QString Main::GetCategory()
{
    QString alert;
    // The call may add a category, which shows as a changed count; the list is rebuilt only then.
    // Callers use the returned table for the bookmarks they are about to add.
    const int before = m_categories.count();
    const QString table = m_categories.GetCategory(&alert);
    if (!alert.isEmpty())
        Additions::Alert(alert);
    if (m_categories.count() != before)
        DebriefCatz();
    return table;
}

void Main::dropCategory()
{
    // The list is shown again even when the deletion failed, and the undo items are renewed
    // because a successful one can now be undone.
    if (!m_deletions.dropSelectedCategory())
        Additions::Alert(m_deletions.errorMessage());
    DebriefCatz();
    updateUndoItems();
}

void Main::editCategoryName(QTreeWidgetItem *item)
{
    // The menu passes the current item, which is null when no category is current.
    if (!item) {
        QApplication::beep();
        return;
    }
    // The edited row must be the current one: showChangesMadeElsewhere() looks for an open editor
    // only there.
    m_categoryList->setCurrentItem(item);
    m_categoryList->editItem(item, 1);
}

// The rename waits for the editor that wrote the name to close: it rebuilds the list under it.
void Main::categoryNameEdited(QTreeWidgetItem *item)
{
    // The item already holds the new name, so the old one is looked up by row in m_categories.
    // Both are captured as strings, because the item may be deleted by a rebuild before the queued
    // call runs.
    const QString table = m_categories.names().value(m_categoryList->indexOfTopLevelItem(item));
    const QString name = item->text(1);
    QMetaObject::invokeMethod(
        this, [this, table, name] { renameCategory(table, name); }, Qt::QueuedConnection);
}

void Main::renameCategory(const QString &table, const QString &name)
{
    // A successful rename is passed on to the deletions, so that one made earlier can be undone in
    // the table under its new name.
    if (m_categories.rename(table, name))
        m_deletions.tableRenamed(table, CategoryList::tableName(name));
    else
        Additions::Alert(m_categories.errorMessage());
    // Also after a failure, which puts the old name back in place of the typed one.
    DebriefCatz();
}

void Main::undoDeletion(bool redo)
{
    // Undoing or redoing can bring back or remove a whole category; the count shows whether that
    // list must be rebuilt as well.
    const int categories = m_categories.count();
    if (!(redo ? m_deletions.redo() : m_deletions.undo()))
        Additions::Alert(m_deletions.errorMessage());
    if (m_categories.count() != categories)
        DebriefCatz();
    DebriefList();
    updateUndoItems();
}

// A text field undoes its own typing (it takes the keys first); elsewhere the items name the
// deletion they would undo or do again.
void Main::updateUndoItems()
{
    if (!m_undoItem)
        return;
    QWidget *focus = QApplication::focusWidget();
    // qobject_cast gives null for a null pointer, so having no focused widget counts as being
    // outside a text field.
    const bool text = qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus);
    m_undoItem->setText(text ? u"&Undo"_s : m_deletions.undoText());
    m_redoItem->setText(text ? u"&Redo"_s : m_deletions.redoText());
    // In a text field both items stay enabled, whether or not it has anything to undo.
    m_undoItem->setEnabled(text || m_deletions.canUndo());
    m_redoItem->setEnabled(text || m_deletions.canRedo());
}

void Main::categoriesChanged()
{
    // first() gives -1 when nothing is selected, and that is passed on too. The bookmarks are
    // reloaded only if select() reports true.
    if (m_categories.select(ListSelection::first(m_categoryList)))
        DebriefList();
}

// A click on a category asks for its bookmarks, so it ends a search that would hide them (and
// hide where a bookmark added next goes).
void Main::categoryClicked(QTreeWidgetItem *item)
{
    // The category is set before the search is cleared, because clearing the field runs
    // searchBookmarks() at once, which should find the new choice.
    m_categories.select(m_categoryList->indexOfTopLevelItem(item));
    if (isSearching())
        m_searchField->clear();
    DebriefList();
}

// A name typed without an extension gets the file type's, as the file dialog adds it before it
// asks whether to replace a file of that name.
QString Main::askForSaveFile(const QString &caption, const QString &filter, const QString &extension)
{
    QString path;
    // When this function is set it replaces the dialog, so a path can be supplied without user
    // input.
    if (chooseSaveFile) {
        path = chooseSaveFile(caption, filter, m_saveFolder);
    } else {
        QFileDialog dialog(this, caption, m_saveFolder, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(extension);
        if (dialog.exec() == QDialog::Accepted)
            path = dialog.selectedFiles().value(0);
    }
    if (path.isEmpty())
        return {};
    // Only a name without any dot is extended: "marks" becomes "marks.html" but "marks.v2" stays.
    // This also covers paths that did not come from the dialog.
    if (!QFileInfo(path).fileName().contains(u'.'))
        path += u'.' + extension;
    // The next export or backup starts in the folder chosen last; a cancelled dialog leaves it as
    // it was.
    m_saveFolder = QFileInfo(path).absolutePath();
    return path;
}

void Main::exportBookmarks(BookmarkExport::Format format)
{
    const bool html = format == BookmarkExport::Format::Html;
    const QString path = html ? askForSaveFile(u"Export Bookmarks"_s, u"Bookmark files (*.html *.htm)"_s, u"html"_s)
                              : askForSaveFile(u"Export Bookmarks"_s, u"Comma-separated values (*.csv)"_s, u"csv"_s);
    if (path.isEmpty())
        return;
    BookmarkExport exporter(m_db);
    if (!exporter.save(format, path))
        Additions::Alert(exporter.errorMessage());
}

void Main::backupDatabase()
{
    const QString path = askForSaveFile(u"Backup"_s, u"Pellux databases (*.rsd)"_s, u"rsd"_s);
    // Cancelling gives an empty path, and the order of the test then keeps backup() from being
    // called.
    if (!path.isEmpty() && !m_db.backup(path))
        Additions::Alert(m_db.errorMessage());
}

// --- Window events -----------------------------------------------------------------------------

void Main::setMainActive(bool active)
{
    // tabEntered() reads this flag, so the tabs stop reacting together with the disabled controls.
    MainActive = active;
    m_settingsItem->setEnabled(active);
    m_fontColorsItem->setEnabled(active);
    m_searchField->setEnabled(active);
}

void Main::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange)
        setMainActive(isActiveWindow());
    QMainWindow::changeEvent(event);
}

bool Main::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_bookmarkList->viewport() || watched == m_categoryList->viewport())
        return listDropEvent(static_cast<QWidget *>(watched), event);
    if (watched != m_categoryList && watched != m_bookmarkList) {
        if (event->type() == QEvent::MouseButtonPress) // the copyright label
            m_openUrl(QUrl(u"mailto:"_s + supportAddress()));
        return false;
    }
    const bool isCategories = watched == m_categoryList;
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        const bool focused = event->type() == QEvent::FocusIn;
        (isCategories ? CategoryFocus : BookmarkFocus) = focused;
        if (isCategories)
            m_categoryCells->setListFocused(focused);
        else
            m_bookmarkCells->setListFocused(focused);
        // A change of focus alters the colours of all selected rows, so the whole viewport is
        // repainted and not just the current cell.
        static_cast<QAbstractItemView *>(watched)->viewport()->update();
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Delete and Backspace work in both lists through DeleteMark(), while Return opens the
        // info only from the bookmark list.
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
            DeleteMark();
        else if (!isCategories && (key == Qt::Key_Return || key == Qt::Key_Enter))
            EditMark();
        break;
    }
    default:
        break;
    }
    // The view still handles the event itself, so its own focus handling and key navigation go on.
    return false;
}

void Main::editCommand(int command)
{
    // Commands go to whatever has the focus: text fields do their own editing, elsewhere Undo and
    // Redo concern deletions, Copy and Paste work on the bookmark list, and Select All on either
    // list. Any other combination does nothing.
    QWidget *focus = QApplication::focusWidget();
    if (auto *field = qobject_cast<QLineEdit *>(focus)) {
        switch (command) {
        case Undo:
            field->undo();
            break;
        case Redo:
            field->redo();
            break;
        case Cut:
            field->cut();
            break;
        case Copy:
            field->copy();
            break;
        case Paste:
            field->paste();
            break;
        case Clear:
            // Without a selection del() removes the character after the cursor; in a QTextEdit the
            // same command removes selected text only.
            field->del();
            break;
        case SelectAll:
            field->selectAll();
            break;
        }
    } else if (auto *text = qobject_cast<QTextEdit *>(focus)) {
        switch (command) {
        case Undo:
            text->undo();
            break;
        case Redo:
            text->redo();
            break;
        case Cut:
            text->cut();
            break;
        case Copy:
            text->copy();
            break;
        case Paste:
            text->paste();
            break;
        case Clear:
            text->textCursor().removeSelectedText();
            break;
        case SelectAll:
            text->selectAll();
            break;
        }
    } else if (command == Undo || command == Redo) {
        undoDeletion(command == Redo);
    } else if (focus == m_bookmarkList && command == Copy) {
        copySelected();
    } else if (focus == m_bookmarkList && command == Paste) {
        pasteIntoBookmarks(QApplication::clipboard()->mimeData());
    } else if (auto *view = qobject_cast<QAbstractItemView *>(focus); view && command == SelectAll) {
        view->selectAll();
    }
}

QString Main::supportAddress() const
{
    plistDict *root = m_prefs.root.get();
    // The type is checked before the child is used, and a missing or empty address falls back to
    // the default.
    if (root && root->GetType(u"Support"_s) == u"dict"_s) {
        const QString address = root->child(u"Support"_s)->GetString(u"Mail"_s);
        if (!address.isEmpty())
            return address;
    }
    return DefaultSupportAddress;
}

void Main::closeEvent(QCloseEvent *event)
{
    // Closing takes two passes. The first stores everything, starts the fade and refuses the
    // event; when the fade ends, close() comes here again and is accepted. A second attempt during
    // the fade is therefore accepted at once.
    if (m_closing) {
        event->accept();
        return;
    }
    // The frame goes into the settings before they are saved, or the file would hold the previous
    // position.
    storeFrame();
    if (m_savesSettings)
        m_prefs.Save();
    m_closing = true;
    event->ignore();
    auto *fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(FadeMilliseconds);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, [this] {
        close();
        QCoreApplication::quit();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void Main::restoreFrame()
{
    // The main window keeps its own size, without the frame.
    WindowFrame frame(this, WindowFrame::Size::Inner);
    // The frame object refers to this window, so reading into it places the window; the check for
    // a reachable screen has to follow.
    m_prefs.root->dictionary(u"Windows"_s)->GetWindow(u"Main"_s, frame);
    keepOnScreen(this);
}

void Main::storeFrame()
{
    const WindowFrame frame(this, WindowFrame::Size::Inner);
    m_prefs.root->dictionary(u"Windows"_s)->SetWindow(u"Main"_s, frame);
}

// --- Bookmark intake ---------------------------------------------------------------------------

int Main::Download(const QString &address, const QString &category, const IntakeFields &known)
{
    // A negative tag means that the bookmark was not written. It is returned after the alert as
    // well, so callers can tell the two cases apart.
    const int tag = m_retrieval.Download(address, category, known);
    if (tag < 0)
        Additions::Alert(u"The bookmark %1 could not be written: %2"_s.arg(address, m_bookmarks.errorMessage()));
    return tag;
}

void Main::importBookmark(const ImportedBookmark &bookmark, const QString &category)
{
    m_importHandover.add(bookmark, category);
}

void Main::endImport(int categories)
{
    m_importHandover.end(categories);
}

// The tally goes its own way once the import has handed everything over: the next import counts
// on its own while the pages of this one still come.
void Main::closeImportTally(int categories)
{
    // If nothing was imported a tally is created just to be closed. The member is cleared before
    // close(), so that a bookmark of the next import gets a new tally even if this one reports at
    // once.
    ImportTally *tally = importTally();
    m_importTally = nullptr;
    tally->close(categories);
}

ImportTally *Main::importTally()
{
    if (!m_importTally) {
        auto *tally = new ImportTally(m_retrieval, this);
        connect(tally, &ImportTally::done, this, [tally](const QString &summary) {
            // Deleted later and not directly, because the tally is still emitting this signal.
            tally->deleteLater();
            Additions::Alert(summary);
        });
        m_importTally = tally;
    }
    return m_importTally;
}

void Main::SetDropEntry()
{
    for (QTreeView *list : { m_bookmarkList, static_cast<QTreeView *>(m_categoryList) }) {
        list->setAcceptDrops(true);
        // Drag events of a scrolling view arrive at its viewport, so acceptance and the filter are
        // needed there and not only on the list.
        list->viewport()->setAcceptDrops(true);
        list->viewport()->installEventFilter(this);
    }
}

// Both lists take text and files; only the bookmark list acts on them. The category list takes
// the bookmark list's own rows: dropped on a category they move there, or are copied with Shift or
// Ctrl held, as file managers do.
bool Main::listDropEvent(QWidget *viewport, QEvent *event)
{
    if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove && event->type() != QEvent::Drop)
        return false;
    // The events for entering and moving derive from QDropEvent, so one cast serves all three
    // types let through above.
    auto *drop = static_cast<QDropEvent *>(event);
    if (drop->mimeData()->hasFormat(BookmarkListModel::DraggedMimeType)) {
        // Over the bookmark list the target stays empty, so rows dropped back on their own list
        // are refused.
        const QString target = viewport == m_categoryList->viewport() ? bookmarkDropTarget(drop) : QString();
        const bool copy = drop->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
        drop->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
        // Entering is accepted wherever it is, so that the moves over the categories follow.
        drop->setAccepted(event->type() == QEvent::DragEnter || !target.isEmpty());
        if (event->type() == QEvent::Drop && !target.isEmpty())
            transferBookmarks(BookmarkListModel::draggedBookmarks(drop->mimeData()), target, copy);
        // Handled entirely here; the view's own drop code would otherwise try to move the rows in
        // its model.
        return true;
    }
    // While dragging, only the kind of data is checked; the addresses themselves are looked at
    // after the drop.
    if (event->type() != QEvent::Drop) {
        if (drop->mimeData()->hasUrls() || drop->mimeData()->hasText())
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    drop->acceptProposedAction();
    if (viewport == m_bookmarkList->viewport())
        dropOnBookmarks(drop->mimeData());
    return true;
}

// The category under a drag of bookmarks; empty over no category, or over the one they all are in.
QString Main::bookmarkDropTarget(const QDropEvent *event) const
{
    // Event positions are relative to the viewport, as itemAt() expects. With no item there the
    // row is -1 and value() gives an empty string.
    QTreeWidgetItem *item = m_categoryList->itemAt(event->position().toPoint());
    const QString target = m_categories.names().value(m_categoryList->indexOfTopLevelItem(item));
    const QStringList sources = BookmarkListModel::draggedBookmarks(event->mimeData()).keys();
    // Rows from several tables may be dropped on one of those tables; transferBookmarks() then
    // skips the rows that are already there.
    return sources.size() == 1 && sources.first() == target ? QString() : target;
}

// A bookmark moved while its page was on the way loses that fetch, which writes to the table it
// left: it is fetched again where it is now.
QStringList Main::fetchingOf(const QMap<QString, QStringList> &handlesByTable) const
{
    QStringList fetching;
    for (auto table = handlesByTable.cbegin(); table != handlesByTable.cend(); ++table)
        for (const QString &handle : table.value())
            if (m_retrieval.isUnderWay(table.key(), handle))
                fetching << handle;
    return fetching;
}

void Main::transferBookmarks(const QMap<QString, QStringList> &handlesByTable, const QString &to, bool copy)
{
    // Collected before the move, while the handles can still be looked up under their old tables.
    // Copies need none of this, since the originals stay and keep their fetches.
    const QStringList fetching = copy ? QStringList() : fetchingOf(handlesByTable);
    // All tables are handled in one transaction, and the first failure returns false from it
    // without trying the rest.
    const bool done = m_db.transact([&] {
        for (auto table = handlesByTable.cbegin(); table != handlesByTable.cend(); ++table) {
            if (table.key() == to)
                continue;
            // Copies need handles of their own, one per row in the same order, while moved
            // bookmarks keep theirs and the list goes unused.
            QStringList newHandles;
            for (int row = 0; row < table.value().size(); ++row)
                newHandles.append(Downloader::makeHandle(row));
            if (copy ? !m_bookmarks.copyMarks(table.key(), table.value(), to, newHandles)
                     : !m_bookmarks.moveMarks(table.key(), table.value(), to))
                return false;
        }
        return true;
    });
    if (!done)
        Additions::Alert(m_bookmarks.errorMessage());
    else if (!fetching.isEmpty())
        m_retrieval.Refresh(to, fetching);
    DebriefList();
}

void Main::dropOnBookmarks(const QMimeData *data)
{
    takeInChecked(droppedItems(data));
}

void Main::pasteIntoBookmarks(const QMimeData *data)
{
    takeInChecked(pastedItems(data));
}

void Main::takeInChecked(const QList<DroppedItem> &items)
{
    // Only the first item is judged here, and a bad address there drops the whole batch without
    // opening the progress sheet. The others are checked one by one as the intake reaches them.
    if (isBadAddress(BasePath(droppedText(items))))
        return;
    GetDropped(items);
}

void Main::GetDropped(const QList<DroppedItem> &items)
{
    // A sheet closed earlier may still wait for its deletion: a new drop gets a new one.
    if (!processing()) {
        m_processing = new Processing(this);
        connect(m_processing, &Processing::stopRequested, &m_intake, &DropIntake::stop);
        m_processing->open();
        // Painted at once, so that the sheet is not blank while the first items are taken in.
        m_processing->repaint();
    }
    // The category is asked for once per drop, so all its items go to the same table even if the
    // selection changes meanwhile.
    m_intake.add(items, GetCategory());
}

Processing *Main::processing() const
{
    // A closed sheet counts as none, although the pointer may stay valid until it is deleted.
    return m_processing && m_processing->isVisible() ? m_processing.data() : nullptr;
}

void Main::intakeFinished()
{
    // The signal comes both when the queue runs out and when the intake is stopped, so the sheet
    // closes either way.
    if (m_processing)
        m_processing->close();
    DebriefList();
}

void Main::addBookmark(const QString &address, const IntakeFields &known)
{
    Download(address, GetCategory(), known);
    // The placeholder row shows at once, also when the page never answers.
    DebriefList();
}

// --- Windows of their own ----------------------------------------------------------------------

void Main::showNewBookmarkSheet()
{
    // A sheet already open is brought forward instead of opening a second. Visibility is asked as
    // well, because a closed one may still be a child of the window.
    if (Bookmark *open = findChild<Bookmark *>(); open && open->isVisible()) {
        open->raise();
        return;
    }
    auto *sheet = new Bookmark(this);
    connect(sheet, &Bookmark::addressAccepted, this, [this](const QString &address) { addBookmark(address); });
    connect(sheet, &Bookmark::titlePreferencesRequested, this, &Main::titlePreferencesRequested);
    sheet->open();
}

void Main::showNewCategorySheet()
{
    if (Category *open = findChild<Category *>(); open && open->isVisible()) {
        open->raise();
        return;
    }
    auto *sheet = new Category(this);
    connect(sheet, &Category::nameAccepted, this, &Main::Initialize);
    sheet->open();
}

void Main::showViewOptionsSheet()
{
    if (Columns *open = findChild<Columns *>(); open && open->isVisible()) {
        open->raise();
        return;
    }
    // The sheet starts from the columns shown now, and its choice comes back through
    // setShownColumns().
    auto *sheet = new Columns(m_shownColumns, this);
    connect(sheet, &Columns::saved, this, &Main::setShownColumns);
    sheet->open();
}

void Main::showFirstUse()
{
    auto *sheet = new FirstUse(this);
    // Both answers are passed on as signals of this window; what happens to the settings window is
    // up to their receiver.
    connect(sheet, &FirstUse::initialSetupRequested, this, &Main::initialSetupRequested);
    connect(sheet, &FirstUse::defaultsChosen, this, &Main::defaultsChosen);
    sheet->open();
}

void Main::showSettings(int tab)
{
    // Only the About tab has a route of its own; any other number, such as the 1 sent by the
    // Settings and Preferences items, leads to the options.
    emit settingsRequested(tab == Settings::About ? Settings::Route::About : Settings::Route::Options);
}

void Main::showSettingsColors()
{
    emit settingsRequested(Settings::Route::Colors);
}
