/*
 * Drives the main window as a user would, with clicks, keys and menu items, and compares the
 * lists, the painted pixels and the stored data with what should follow. The fixture keeps the
 * addresses handed to the browser in a list instead of opening them. Tests fill the database
 * through addCategory() or a BookmarkStore of their own, then open the window. Most list changes
 * are queued, so settle() has to run between an action and the check on it. The geometry and
 * picture tests need no window.
 */
#include "app/appstate.h"
#include "openmain.h"
#include "plist/plist.h"
#include "store/bookmarkstore.h"
#include "store/categorylist.h"
#include "store/database.h"
#include "support/columnflags.h"
#include "support/messagesink.h"
#include "support/temphome.h"
#include "ui/canvas.h"
#include "ui/drawing.h"
#include "ui/mainwindow.h"
#include "ui/searchfield.h"
#include "ui/tabstrip.h"
#include "ui/toolbutton.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The main window over a fresh home, with the addresses it would open in a browser recorded.
class MainWindowTest : public OpenMainTest {
protected:
    // The opener answers true, so the window takes the address as opened and goes on to count the
    // visit, without a browser being started.
    Main &open()
    {
        Main &window = OpenMainTest::open();
        window.setUrlOpener([this](const QUrl &url) {
            m_opened.append(url);
            return true;
        });
        return window;
    }

    // The rectangle is in viewport coordinates, so it fits mouse events sent to the viewport and
    // pictures grabbed from it.
    static QRect cellRect(const QAbstractItemView *list, int row, int column)
    {
        return list->visualRect(list->model()->index(row, column));
    }

    // Column 1 is the default because the category list has its names there. Settling afterwards
    // lets the queued rebuild of the bookmark list run before the caller looks at it.
    static void clickCell(QAbstractItemView *list, int row, int column = 1)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cellRect(list, row, column).center());
        settle();
    }

    // The whole viewport is painted anew for each call, so the colour is that of the present focus
    // and selection. The position counts image pixels, which equal viewport coordinates at a
    // device pixel ratio of 1.
    static QColor pixel(QAbstractItemView *list, QPoint at)
    {
        return list->viewport()->grab().toImage().pixelColor(at);
    }

    // Addresses in the order in which the window asked to open them; it belongs to the fixture, so
    // it starts empty in each test.
    QList<QUrl> m_opened;
};

TEST_F(MainWindowTest, OpensOnAnEmptyDatabaseWithTabsAndTools)
{
    Main &window = open();
    EXPECT_EQ(window.windowTitle(), u"Pellux Pro"_s);
    EXPECT_EQ(window.categoryList()->topLevelItemCount(), 0);
    EXPECT_EQ(rowCount(window.bookmarkList()), 0);
    EXPECT_TRUE(window.categoryList()->selectedItems().isEmpty());
    EXPECT_EQ(window.centralWidget()->size(), Main::ContentSize);
    ASSERT_EQ(window.tabs().size(), 4);
    ASSERT_EQ(window.tools().size(), 5);

    // The tabs stand at 22, 22 + a + 23, 22 + a + b + 46, ... for captions a, b, c wide.
    const QFontMetrics metrics(Drawing::tabFont());
    // Each picture is the caption's width plus 41, but the next tab starts at the caption's width
    // plus 23, so neighbours overlap by 18 pixels.
    int expected = 22;
    for (const auto &[tab, caption] :
        { std::pair(0, u"Bookmarks"_s), { 1, u"Notes"_s }, { 2, u"Passwords"_s }, { 3, u"Serials"_s } }) {
        SCOPED_TRACE(caption.toStdString());
        const int a = metrics.horizontalAdvance(caption);
        EXPECT_EQ(window.tabs()[tab]->geometry(), QRect(expected, 10, a + 41, 19));
        EXPECT_TRUE(window.tabs()[tab]->isVisible());
        expected += a + 23;
    }
    // Drawn: the selected tab's body is light, the others carry the dark veil.
    const QImage first = window.tabs()[0]->grab().toImage();
    const QImage second = window.tabs()[1]->grab().toImage();
    // The same point is read on both tabs, left of the caption, so the difference comes from the
    // veil and not from the text.
    EXPECT_EQ(first.pixelColor(12, 9), QColor(236, 236, 236));
    EXPECT_LT(second.pixelColor(12, 9).red(), 200);

    const QStringList captions = { u"Add Bookmark"_s, u"Info"_s, u"Delete"_s, u"Make Favorite"_s, u"Update"_s };
    // How far each tool is raised: Delete stands at 312 and Make Favorite at 311, the others at
    // 313.
    const int adjust[] = { 0, 0, 1, 2, 0 };
    int left = 140;
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(window.toolbarText(k), captions[k]);
        const int width = ToolButton::widthFor(captions[k], window.tools()[k]->fontSize());
        EXPECT_EQ(window.tools()[k]->geometry(), QRect(left, 313 - adjust[k], width, 19));
        // 13 pixels lie between one button's right edge and the next one's left, so an error in
        // one width would show in all the positions after it.
        left += width + 13;
    }
}

TEST(TabStripGeometry, PlacesTabsOverlappingBy18)
{
    // Each left edge is the one before plus its width minus 18. For widths 90, 80, 70 and 60: 22,
    // then 22 + 72 = 94, 94 + 62 = 156 and 156 + 52 = 208. The last width has no effect.
    struct Case {
        QList<int> widths;
        QList<int> lefts;
    } cases[] = {
        { {}, {} },
        { { 100 }, { 22 } },
        { { 100, 60 }, { 22, 104 } }, // 22 + (100 - 41) + 23
        { { 41, 41, 41 }, { 22, 45, 68 } }, // empty captions: 23 apart
        { { 90, 80, 70, 60 }, { 22, 94, 156, 208 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::vector<int>(c.widths.begin(), c.widths.end())));
        EXPECT_EQ(TabStrip::lefts(c.widths), c.lefts);
    }
    // 50 for the caption and 41 for the two slanted ends and margins together.
    EXPECT_EQ(TabStrip::pictureWidth(50), 91);
}

TEST(ToolButtonGeometry, StandsButtons13Apart)
{
    EXPECT_EQ(ToolButton::lefts({}, 140), QList<int> {});
    EXPECT_EQ(ToolButton::lefts({ 50 }, 140), QList<int> { 140 });
    // 140 + 50 + 13 = 203, then 203 + 30 + 13 = 246; the width of the last button moves nothing.
    EXPECT_EQ(ToolButton::lefts({ 50, 30, 40 }, 140), (QList<int> { 140, 203, 246 }));
    EXPECT_EQ(ToolButton::lefts({ 68, 68 }, 10), (QList<int> { 10, 91 }));
}

TEST(ToolButtonGeometry, ShrinksTheCaptionsOnlyAsFarAsTheRowNeeds)
{
    const QStringList captions = { u"Add Bookmark"_s, u"Update"_s };
    // The exact room for two captions at full size. At this width nothing shrinks, while a single
    // pixel less has to force a smaller size.
    const int fullRow = ToolButton::widthFor(captions[0]) + ToolButton::Gap + ToolButton::widthFor(captions[1]);
    EXPECT_EQ(ToolButton::fittingFontSize(captions, fullRow), ToolButton::FontSize);
    const int smaller = ToolButton::fittingFontSize(captions, fullRow - 1);
    EXPECT_LT(smaller, ToolButton::FontSize);
    EXPECT_LE(ToolButton::widthFor(captions[0], smaller) + ToolButton::Gap + ToolButton::widthFor(captions[1], smaller),
        fullRow - 1);
    // Ten pixels can't hold the row at any size, so the answer stops at the lower limit instead of
    // going on towards zero.
    EXPECT_EQ(ToolButton::fittingFontSize(captions, 10), ToolButton::SmallestFontSize);
}

// The tools stand on the rounded bar under the lists; at the window's default width the last
// caption ends before the bar's rounded corner.
TEST_F(MainWindowTest, ToolsFitOnTheirBarAtTheDefaultWidth)
{
    Main &window = open();
    const QWidget *bar = window.findChild<QWidget *>(u"ToolBar"_s);
    ASSERT_NE(bar, nullptr);
    const QList<ToolButton *> tools = window.findChildren<ToolButton *>();
    ASSERT_EQ(tools.size(), 5);
    for (const ToolButton *tool : tools) {
        SCOPED_TRACE(tool->caption().toStdString());
        // geometry() is relative to the parent, so the comparison holds as long as the tools and
        // the bar share one.
        EXPECT_LE(tool->geometry().right(), bar->geometry().right() - 5); // 5: the radius of its corners
    }
}

TEST_F(MainWindowTest, CategoryClicksListTheirBookmarksAndRefreshTheCurrentOne)
{
    addCategory(u"Alpha"_s, { u"a1"_s, u"a2"_s });
    addCategory(u"Beta"_s, { u"b1"_s });
    Main &window = open();
    ASSERT_EQ(column(window.categoryList(), 1), (QStringList { u"Alpha"_s, u"Beta"_s }));
    EXPECT_TRUE(window.categoryList()->topLevelItem(0)->isSelected());
    EXPECT_EQ(column(window.bookmarkList()), (QStringList { u"a1"_s, u"a2"_s }));
    EXPECT_EQ(column(window.bookmarkList(), 1), (QStringList { u"http://a1.example/"_s, u"http://a2.example/"_s }));

    clickCell(window.categoryList(), 1);
    EXPECT_EQ(window.categories().NowCatz(), 1);
    EXPECT_EQ(column(window.bookmarkList()), QStringList { u"b1"_s });

    // A row added behind the window's back shows once the current category is clicked again.
    BookmarkStore(db(), {}).insertPlaceholder(u"Beta"_s, u"b2"_s, u"http://b2.example/"_s);
    clickCell(window.categoryList(), 1);
    // The new row shows the placeholder title; "b2" was given as its handle, which is not what the
    // title column displays.
    EXPECT_EQ(column(window.bookmarkList()), (QStringList { u"b1"_s, BookmarkStore::PlaceholderTitle }));
}

TEST_F(MainWindowTest, ListRequestsInOneTurnMergeIntoOneRebuild)
{
    addCategory(u"Alpha"_s, { u"a1"_s });
    Main &window = open();
    // A rebuild resets the model, so counting resets counts rebuilds.
    QSignalSpy resets(window.bookmarkList()->model(), &QAbstractItemModel::modelReset);
    window.DebriefList();
    window.DebriefList();
    window.DebriefList();
    // Still zero after three requests: the rebuild waits for the event loop, which is what lets
    // the requests merge.
    EXPECT_EQ(resets.count(), 0);
    settle();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(column(window.bookmarkList()), QStringList { u"a1"_s });
}

TEST_F(MainWindowTest, RebuildKeepsTheSelectedRowIndex)
{
    addCategory(u"Alpha"_s, { u"a1"_s, u"a2"_s, u"a3"_s });
    addCategory(u"Beta"_s, { u"b1"_s, u"b2"_s });
    addCategory(u"Gamma"_s, { u"g1"_s });
    Main &window = open();
    // Row 1 is chosen in Alpha. On a change of category it is the row number that carries over, so
    // Beta shows b2 selected, while Gamma, with row 0 alone, has nothing to select.
    clickCell(window.bookmarkList(), 1, 0);
    clickCell(window.categoryList(), 1);
    EXPECT_EQ(column(window.bookmarkList()), (QStringList { u"b1"_s, u"b2"_s }));
    EXPECT_EQ(window.selectedHandles(), QStringList { u"b2"_s });
    // Too short a list for the remembered index: nothing selected.
    clickCell(window.categoryList(), 2);
    EXPECT_TRUE(window.selectedHandles().isEmpty());
}

// Rows move when a bookmark arrives in a sorted list or a search: the selection goes with its
// bookmarks, so what is deleted next is what the user chose.
TEST_F(MainWindowTest, TheSelectionFollowsItsBookmarksThroughRebuilds)
{
    addCategory(u"Letters"_s, { u"Delta"_s, u"Bravo"_s, u"Charlie"_s, u"Echo"_s });
    Main &window = open();
    QTreeView *list = window.bookmarkList();
    // The categories are stored in another order, so a sorted view makes a new title land in the
    // middle or at the top rather than at the end.
    list->sortByColumn(0, Qt::AscendingOrder);
    settle();
    ASSERT_EQ(column(list), (QStringList { u"Bravo"_s, u"Charlie"_s, u"Delta"_s, u"Echo"_s }));
    select(list, { 1 });
    BookmarkStore store(db(), {});
    // Does what a finished fetch does: a placeholder goes in, then gets its title, and the list is
    // asked to rebuild. An ASSERT failing in here leaves the lambda, not the test.
    const auto arrive = [&](const QString &title) {
        ASSERT_TRUE(store.insertPlaceholder(u"Letters"_s, title, u"http://"_s + title + u".example/"_s));
        ASSERT_TRUE(store.updatePage(u"Letters"_s, title, { title, {}, {}, {} }));
        window.DebriefList();
        settle();
    };
    // Alpha sorts to the top and pushes Charlie from row 1 to row 2. If the row number were kept
    // instead, the selection would move to Bravo, and the Delete key below would remove the wrong
    // bookmark.
    arrive(u"Alpha"_s);
    EXPECT_EQ(window.selectedHandles(), QStringList { u"Charlie"_s });
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    settle();
    EXPECT_EQ(column(list), (QStringList { u"Alpha"_s, u"Bravo"_s, u"Delta"_s, u"Echo"_s }));

    // Several rows stay selected; a selected bookmark deleted elsewhere simply drops out.
    select(list, { 1, 3 });
    arrive(u"Aaron"_s);
    EXPECT_EQ(window.selectedHandles(), (QStringList { u"Bravo"_s, u"Echo"_s }));
    // Deleted through the store, behind the window, so the rebuild meets a selected handle that no
    // longer exists.
    ASSERT_EQ(store.DeleteMark(u"Letters"_s, { u"Echo"_s }), 1);
    window.DebriefList();
    settle();
    EXPECT_EQ(window.selectedHandles(), QStringList { u"Bravo"_s });

    // The hits of a search, refreshed as a fetch ends.
    window.searchField()->setText(u"example"_s);
    settle();
    list->clearSelection();
    // The row is looked up by title, as the arrivals so far have moved Delta.
    select(list, { static_cast<int>(column(list).indexOf(u"Delta"_s)) });
    arrive(u"Abel"_s);
    EXPECT_EQ(window.selectedHandles(), QStringList { u"Delta"_s });
}

// Deleting stays one click, and Edit ▸ Undo brings the deletions back in order.
TEST_F(MainWindowTest, UndoBringsBackDeletedBookmarksAndCategories)
{
    addCategory(u"Alpha"_s, { u"a1"_s, u"a2"_s, u"a3"_s });
    addCategory(u"Beta"_s, { u"b1"_s });
    Main &window = open();
    QTreeView *list = window.bookmarkList();
    QAction *undo = window.undoItem();
    EXPECT_EQ(undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_FALSE(undo->isEnabled()) << "nothing to undo yet";

    list->setFocus();
    // Two rows deleted with one key press make one undo step, as its text says.
    select(list, { 0, 2 });
    QTest::keyClick(list, Qt::Key_Delete);
    settle();
    EXPECT_EQ(column(list), QStringList { u"a2"_s });
    EXPECT_EQ(undo->text(), u"Undo Delete 2 Bookmarks"_s);
    EXPECT_TRUE(undo->isEnabled());

    clickCell(window.categoryList(), 1);
    // Presses the window's own button for the selected category, Beta, and thereby adds a second
    // step on top of the first.
    QTest::mouseClick(window.removeCategoryButton(), Qt::LeftButton, {}, QPoint(8, 8));
    settle();
    EXPECT_EQ(column(window.categoryList(), 1), QStringList { u"Alpha"_s });
    list->setFocus();
    // The item names the latest step, so the category has to be undone before the two bookmarks.
    EXPECT_EQ(undo->text(), u"Undo Delete Category Beta"_s);

    // The first step back goes through the keyboard and the second through the menu item, so both
    // ways are covered.
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(column(window.categoryList(), 1), (QStringList { u"Alpha"_s, u"Beta"_s }));
    // The category must return with its bookmark and not as an empty table.
    EXPECT_EQ(BookmarkStore(db(), {}).list(u"Beta"_s).size(), 1);
    undo->trigger();
    settle();
    // a1 and a3 come back to their old places around a2 instead of being added at the end.
    EXPECT_EQ(addresses(u"Alpha"_s), (QStringList { u"http://a1.example/page"_s, u"http://a2.example/page"_s,
                                         u"http://a3.example/page"_s }));
    // Both steps are used up, so there is nothing left to undo, and the step undone last is the
    // first on offer for redo.
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(window.redoItem()->text(), u"Redo Delete 2 Bookmarks"_s);
    window.redoItem()->trigger();
    settle();
    EXPECT_EQ(addresses(u"Alpha"_s), QStringList { u"http://a2.example/page"_s });
}

TEST_F(MainWindowTest, DeleteKeyDeletesOnlyFromTheFocusedBookmarkList)
{
    addCategory(u"Alpha"_s, { u"a1"_s, u"a2"_s, u"a3"_s, u"a4"_s, u"a5"_s });
    Main &window = open();
    QTreeView *bookmarks = window.bookmarkList();
    // The selection is made before the focus goes to the categories, so the first Backspace has
    // rows it could wrongly delete.
    select(bookmarks, { 0, 2, 4 });

    window.categoryList()->setFocus();
    EXPECT_TRUE(window.CategoryFocus);
    QTest::keyClick(window.categoryList(), Qt::Key_Backspace);
    settle();
    EXPECT_EQ(rowCount(bookmarks), 5);

    bookmarks->setFocus();
    // Moving the focus has to flip both flags: one left set would let the key act for the wrong
    // list.
    EXPECT_TRUE(window.BookmarkFocus);
    EXPECT_FALSE(window.CategoryFocus);
    QTest::keyClick(bookmarks, Qt::Key_Backspace);
    settle();
    EXPECT_EQ(column(bookmarks), (QStringList { u"a2"_s, u"a4"_s }));
    // The store is asked as well, since a shorter list alone would not prove that the rows are
    // gone from the table.
    EXPECT_EQ(BookmarkStore(db(), {}).list(u"Alpha"_s).size(), 2);
}

TEST_F(MainWindowTest, ToolReleasedOutsideStillActs)
{
    addCategory(u"Alpha"_s, { u"a1"_s, u"a2"_s });
    Main &window = open();
    window.bookmarkList()->setFocus();
    select(window.bookmarkList(), { 0 });

    ToolButton *remove = window.tools()[2];
    ASSERT_EQ(remove->caption(), u"Delete"_s);
    QTest::mousePress(remove, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(remove->isDown());
    EXPECT_TRUE(window.BookmarkFocus); // the button takes no focus
    // The release lies far outside the button. An ordinary Qt button would drop the click there;
    // this one still carries it out.
    QTest::mouseRelease(remove, Qt::LeftButton, {}, QPoint(-200, -100));
    EXPECT_FALSE(remove->isDown());
    settle();
    EXPECT_EQ(column(window.bookmarkList()), QStringList { u"a2"_s });

    // "Make Favorite" and "Update" press and release visibly.
    select(window.bookmarkList(), { 0 });
    for (int tool : { 3, 4 }) {
        ToolButton *button = window.tools()[tool];
        const QImage before = button->grab().toImage();
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_NE(button->grab().toImage(), before);
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-200, -100));
        // Whatever the release sets off, the button must be drawn just as it was before the press.
        EXPECT_EQ(button->grab().toImage(), before);
    }
}

// Info, Delete, Make Favorite and Update, tools and menu items, can be used only on a selection.
TEST_F(MainWindowTest, SelectionToolsAreEnabledOnlyWhileBookmarksAreSelected)
{
    addCategory(u"Alpha"_s, { u"a1"_s, u"a2"_s });
    addCategory(u"Beta"_s, { u"b1"_s });
    Main &window = open();
    QHash<QString, QAction *> items;
    // The menu at index 3 is Bookmarks, after File, Edit and View. Moving a menu means changing
    // this number too.
    for (QAction *item : window.menuBar()->actions()[3]->menu()->actions())
        items.insert(item->text(), item);
    const QStringList acting = { u"Info"_s, u"Delete"_s, u"Make Favorite"_s, u"Update"_s };
    // Checks tools and menu items together, as the two are switched from one selection. Tool 0,
    // Add Bookmark, needs no selection and stays usable throughout; tools 1 to 4 pair with the
    // captions at 0 to 3.
    const auto expectUsable = [&](bool usable) {
        EXPECT_TRUE(window.tools()[0]->isEnabled());
        for (int tool = 1; tool <= 4; ++tool) {
            SCOPED_TRACE(acting[tool - 1].toStdString());
            EXPECT_EQ(window.tools()[tool]->caption(), acting[tool - 1]);
            EXPECT_EQ(window.tools()[tool]->isEnabled(), usable);
            // Has to stop here if the item is absent, because operator[] would insert a null
            // pointer and the next line would follow it.
            ASSERT_TRUE(items.contains(acting[tool - 1]));
            EXPECT_EQ(items[acting[tool - 1]]->isEnabled(), usable);
        }
    };
    QTreeView *list = window.bookmarkList();
    expectUsable(false);
    clickCell(list, 1, 0);
    expectUsable(true);
    // A disabled tool takes no click: the row stays.
    list->clearSelection();
    expectUsable(false);
    QTest::mouseClick(window.tools()[2], Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_EQ(rowCount(list), 2);

    // A category too short for the selected row's place selects nothing.
    clickCell(list, 1, 0);
    QTreeWidget *categories = window.categoryList();
    QTest::mouseClick(
        categories->viewport(), Qt::LeftButton, {}, categories->visualItemRect(categories->topLevelItem(1)).center());
    settle();
    ASSERT_EQ(column(list), QStringList { u"b1"_s });
    EXPECT_FALSE(list->selectionModel()->hasSelection());
    expectUsable(false);

    // The menu's Delete acts on the selection wherever the focus is.
    clickCell(list, 0, 0);
    // With the focus on the categories the Delete key would spare the bookmarks; the menu item is
    // expected to delete all the same.
    categories->setFocus();
    items[u"Delete"_s]->trigger();
    settle();
    EXPECT_EQ(rowCount(list), 0);
    expectUsable(false);
}

TEST_F(MainWindowTest, DropCategoryButtonDropsTheSelectedOne)
{
    addCategory(u"Alpha"_s, { u"a1"_s });
    addCategory(u"Beta"_s, { u"b1"_s });
    addCategory(u"Gamma"_s, { u"g1"_s });
    Main &window = open();
    clickCell(window.categoryList(), 1);

    Canvas *remove = window.removeCategoryButton();
    QTest::mousePress(remove, Qt::LeftButton, {}, QPoint(8, 8));
    // The button is released away from the point where it was pressed, and the category is dropped
    // nonetheless.
    QTest::mouseRelease(remove, Qt::LeftButton, {}, QPoint(40, 40));
    settle();
    EXPECT_EQ(column(window.categoryList(), 1), (QStringList { u"Alpha"_s, u"Gamma"_s }));
    // Once the middle category is gone, the selection goes to the first one, and its bookmarks are
    // listed.
    EXPECT_TRUE(window.categoryList()->topLevelItem(0)->isSelected());
    EXPECT_EQ(column(window.bookmarkList()), QStringList { u"a1"_s });

    // Dropping the listed first category lists the new first one.
    QTest::mouseClick(remove, Qt::LeftButton, {}, QPoint(8, 8));
    settle();
    EXPECT_EQ(column(window.categoryList(), 1), QStringList { u"Gamma"_s });
    EXPECT_EQ(column(window.bookmarkList()), QStringList { u"g1"_s });

    // And the last one leaves no rows of it on show.
    QTest::mouseClick(remove, Qt::LeftButton, {}, QPoint(8, 8));
    settle();
    EXPECT_EQ(window.categoryList()->topLevelItemCount(), 0);
    EXPECT_EQ(rowCount(window.bookmarkList()), 0);
}

TEST_F(MainWindowTest, CellsArePaintedInTheListColours)
{
    addCategory(u"Alpha"_s, { u"a1"_s, u"a2"_s, u"a3"_s });
    addCategory(u"Beta"_s, {});
    Main &window = open();
    QTreeView *bookmarks = window.bookmarkList();
    QTreeWidget *categories = window.categoryList();
    bookmarks->setFocus();
    select(bookmarks, { 1 });

    // Even rows are striped, odd ones keep the list's own background; the text starts further in.
    EXPECT_EQ(pixel(bookmarks, cellRect(bookmarks, 0, 1).topLeft() + QPoint(2, 4)), QColor(237, 243, 254));
    EXPECT_EQ(pixel(bookmarks, cellRect(bookmarks, 2, 1).topLeft() + QPoint(2, 4)), QColor(237, 243, 254));
    // The top and bottom of the selected cell differ because the selection is painted as a
    // gradient.
    EXPECT_EQ(pixel(bookmarks, cellRect(bookmarks, 1, 1).topLeft() + QPoint(2, 2)), QColor(61, 128, 223));
    EXPECT_EQ(pixel(bookmarks, cellRect(bookmarks, 1, 1).bottomLeft() + QPoint(2, 0)), QColor(125, 170, 234));
    // The rightmost pixel column of the title cell is the line between the columns, which has a
    // darker shade on the selected row.
    EXPECT_EQ(pixel(bookmarks, cellRect(bookmarks, 1, 0).topRight() + QPoint(0, 5)), QColor(59, 109, 190));
    EXPECT_EQ(pixel(bookmarks, cellRect(bookmarks, 0, 0).topRight() + QPoint(0, 5)), QColor(217, 217, 217));

    // Selected category without focus, other category, then the focused selection's top line.
    EXPECT_EQ(pixel(categories, cellRect(categories, 0, 1).topRight() - QPoint(5, -5)), QColor(162, 178, 202));
    EXPECT_EQ(pixel(categories, cellRect(categories, 1, 1).topRight() - QPoint(5, -5)), QColor(231, 237, 246));
    // From here on the categories have the focus: their selected row changes from the dim to the
    // strong colours, and the bookmarks' one goes the other way.
    categories->setFocus();
    EXPECT_EQ(pixel(categories, cellRect(categories, 0, 1).topRight() - QPoint(5, 0)), QColor(61, 123, 218));
    EXPECT_EQ(pixel(categories, cellRect(categories, 0, 1).topRight() - QPoint(5, -10)), QColor(54, 116, 216));
    // The bookmark selection dims once its list has lost the focus.
    EXPECT_EQ(pixel(bookmarks, cellRect(bookmarks, 1, 1).topLeft() + QPoint(2, 2)), QColor(192, 192, 192));
}

TEST_F(MainWindowTest, TabsSwitchPagesAndHoverOnlyOnOtherTabsWhileActive)
{
    Main &window = open();
    Canvas *notes = window.tabs()[1];
    // The picture at rest, taken before any mouse event, is what the tab must return to each time.
    const QImage rest = notes->backdrop().composed();

    QTest::mouseClick(notes, Qt::LeftButton, {}, QPoint(20, 8));
    // The click turns the page, but SelectedTab stays at 0, so Notes still counts as another tab
    // and may react to the hover below.
    EXPECT_EQ(window.mainPanel()->currentIndex(), 1);
    EXPECT_EQ(window.SelectedTab, 0);

    // The events are sent by hand, so the result doesn't depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(notes, &enter);
    EXPECT_NE(notes->backdrop().composed(), rest);
    QCoreApplication::sendEvent(notes, &leave);
    EXPECT_EQ(notes->backdrop().composed(), rest);

    // The tab that counts as selected has to ignore the same event that changed its neighbour.
    const QImage selected = window.tabs()[0]->backdrop().composed();
    QCoreApplication::sendEvent(window.tabs()[0], &enter);
    EXPECT_EQ(window.tabs()[0]->backdrop().composed(), selected);

    // Set directly to stand for an inactive window, without having to activate another one.
    window.MainActive = false;
    QCoreApplication::sendEvent(notes, &enter);
    EXPECT_EQ(notes->backdrop().composed(), rest);
}

TEST(TabPictures, OverlayVeilsAllButTheBottomRow)
{
    MaskedPicture tab = TabStrip::compose(u"Notes"_s, Drawing::tabFont());
    // Overlay() changes its argument in place, so a copy is kept to compare with.
    const MaskedPicture before = tab;
    TabStrip::Overlay(tab);
    const int x = 12;
    EXPECT_LT(tab.image().pixelColor(x, 5).red(), before.image().pixelColor(x, 5).red());
    // The picture is 19 pixels high, so row 18 is the bottom one. It must stay as it was, and so
    // must the mask, as the veil darkens the tab without altering its shape.
    EXPECT_EQ(tab.image().pixelColor(x, 18), before.image().pixelColor(x, 18));
    EXPECT_EQ(tab.mask(), before.mask());
    EXPECT_EQ(
        tab.size(), QSize(TabStrip::pictureWidth(QFontMetrics(Drawing::tabFont()).horizontalAdvance(u"Notes"_s)), 19));
}

TEST_F(MainWindowTest, ToolbarItemsFollowActivation)
{
    Main &window = open();
    EXPECT_TRUE(window.MainActive);
    EXPECT_TRUE(window.settingsItem()->isEnabled());
    EXPECT_TRUE(window.fontColorsItem()->isEnabled());
    EXPECT_TRUE(window.searchField()->isEnabled());

    // A second window takes the activation away. Waiting for it lets the change reach the main
    // window before the items are looked at.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(window.MainActive);
    EXPECT_FALSE(window.settingsItem()->isEnabled());
    EXPECT_FALSE(window.fontColorsItem()->isEnabled());
    EXPECT_FALSE(window.searchField()->isEnabled());

    // Coming back has to enable the items again, so the change is not one-way.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(window.settingsItem()->isEnabled());
}

TEST_F(MainWindowTest, SearchFieldHasItsScopes)
{
    Main &window = open();
    SearchField *field = window.searchField();
    EXPECT_EQ(field->placeholderText(), u"Search"_s);
    EXPECT_TRUE(field->isClearButtonEnabled());
    EXPECT_EQ(field->width(), SearchField::Width);
    QStringList scopes;
    // The order matters: other tests pick a scope by its index in this menu, 0 for Bookmarks and 1
    // for Notes.
    for (QAction *action : field->scopeMenu()->actions()) {
        EXPECT_TRUE(action->isCheckable());
        scopes.append(action->text());
    }
    EXPECT_EQ(scopes, (QStringList { u"Bookmarks"_s, u"Notes"_s, u"Passwords"_s, u"Serials"_s }));
    EXPECT_EQ(field->checkedScope(), u"Bookmarks"_s);
    // Triggering one scope replaces the one checked before.
    field->scopeMenu()->actions()[2]->trigger();
    EXPECT_EQ(field->checkedScope(), u"Passwords"_s);
}

TEST_F(MainWindowTest, MenusCarryTheirItemsAndShortcuts)
{
    Main &window = open();
    QHash<QString, QAction *> items;
    // A std::function, because the lambda calls itself for submenus. Items are keyed by their
    // text, so of two with the same text the later one would remain.
    std::function<void(QMenu *)> collect = [&](QMenu *menu) {
        for (QAction *action : menu->actions()) {
            items.insert(action->text(), action);
            if (action->menu())
                collect(action->menu());
        }
    };
    QStringList titles;
    for (QAction *menu : window.menuBar()->actions()) {
        titles.append(menu->text());
        collect(menu->menu());
    }
    EXPECT_EQ(titles, (QStringList { u"&File"_s, u"&Edit"_s, u"&View"_s, u"&Bookmarks"_s, u"&Help"_s }));
    // An empty shortcut means that the item must have none. Preferences takes the platform's first
    // binding, and value(0) gives an empty sequence where there is no binding.
    const struct {
        QString text;
        QKeySequence shortcut;
    } expected[] = {
        { u"New Bookmark"_s, QKeySequence(Qt::CTRL | Qt::Key_N) },
        { u"Quit"_s, QKeySequence(Qt::CTRL | Qt::Key_Q) },
        { u"Cu&t"_s, QKeySequence(Qt::CTRL | Qt::Key_X) },
        { u"&Copy"_s, QKeySequence(Qt::CTRL | Qt::Key_C) },
        { u"&Paste"_s, QKeySequence(Qt::CTRL | Qt::Key_V) },
        { u"Select &All"_s, QKeySequence(Qt::CTRL | Qt::Key_A) },
        { u"View Options\u2026"_s, QKeySequence(Qt::CTRL | Qt::Key_J) },
        { u"Clear"_s, {} },
        { u"Preferences"_s, QKeySequence::keyBindings(QKeySequence::Preferences).value(0) },
        { u"About Pellux Pro"_s, {} },
        { u"Backup"_s, {} },
        { u"As HTML"_s, {} },
        { u"As Text File"_s, {} },
    };
    for (const auto &item : expected) {
        SCOPED_TRACE(item.text.toStdString());
        ASSERT_TRUE(items.contains(item.text));
        EXPECT_TRUE(items[item.text]->isEnabled());
        EXPECT_EQ(items[item.text]->shortcut(), item.shortcut);
    }
    // Backup and the exports write where the user says, and nothing when the user gives up.
    QTemporaryDir out;
    const QHash<QString, QString> targets = { { u"Backup"_s, out.filePath(u"copy.rsd"_s) },
        { u"As HTML"_s, out.filePath(u"bookmarks.html"_s) }, { u"As Text File"_s, out.filePath(u"bookmarks.csv"_s) } };
    QString item;
    // Takes the place of the file dialog. The lambda refers to "item", so it answers for whichever
    // export is about to be triggered; a text that isn't in the table gives an empty path, just as
    // a cancelled dialog does.
    window.chooseSaveFile = [&](const QString &, const QString &, const QString &) { return targets.value(item); };
    for (const QString &text : { u"Backup"_s, u"As HTML"_s, u"As Text File"_s }) {
        item = text;
        items[text]->trigger();
        EXPECT_TRUE(QFileInfo(targets[text]).size() > 0) << text.toStdString();
    }
    QFile html(targets[u"As HTML"_s]);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    EXPECT_TRUE(html.readAll().startsWith("<!DOCTYPE NETSCAPE-Bookmark-file-1>"));
    item = u"nothing chosen"_s;
    items[u"As Text File"_s]->trigger();
    // The count includes "." and "..", so 2 + 3 means the three files from the loop and nothing
    // from the export that was given up.
    EXPECT_EQ(QDir(out.path()).count(), 2 + 3u);
    EXPECT_TRUE(window.isVisible());
}

// A name typed without an extension gets its file type's; each dialog starts where the last file went.
TEST_F(MainWindowTest, ExportsAndBackupsGetTheirExtensionAndStartInTheLastFolder)
{
    addCategory(u"Alpha"_s, { u"a1"_s });
    Main &window = open();
    QHash<QString, QAction *> items;
    for (QAction *menu : window.menuBar()->actions())
        for (QAction *item : menu->menu()->actions())
            items.insert(item->text(), item);
    // The loop above goes one level deep, so the items of the export submenu are added here.
    for (QAction *item : items[u"Export Bookmarks"_s]->menu()->actions())
        items.insert(item->text(), item);
    QTemporaryDir first;
    QTemporaryDir second;
    // "typed" is what the dialog returns, "written" the file that must exist afterwards, and
    // "startsIn" the folder the dialog is offered. That folder is the one of the case before,
    // whichever kind of file it wrote, and the home folder at the start. The order of the cases
    // therefore matters.
    const struct {
        QString item;
        QString typed;
        QString written;
        QString startsIn;
    } cases[] = {
        { u"As HTML"_s, first.filePath(u"bookmarks"_s), first.filePath(u"bookmarks.html"_s), QDir::homePath() },
        { u"As Text File"_s, second.filePath(u"list"_s), second.filePath(u"list.csv"_s), first.path() },
        { u"Backup"_s, second.filePath(u"copy"_s), second.filePath(u"copy.rsd"_s), second.path() },
        { u"As HTML"_s, first.filePath(u"kept.htm"_s), first.filePath(u"kept.htm"_s), second.path() },
        { u"Backup"_s, first.filePath(u"v1.2"_s), first.filePath(u"v1.2"_s), first.path() },
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.typed.toStdString());
        QString startedIn;
        // Notes the folder on offer and answers with the typed name, so the whole export has run
        // by the time trigger() returns.
        window.chooseSaveFile = [&](const QString &, const QString &, const QString &folder) {
            startedIn = folder;
            return each.typed;
        };
        items[each.item]->trigger();
        EXPECT_EQ(startedIn, each.startsIn);
        EXPECT_GT(QFileInfo(each.written).size(), 0);
    }
    // The list is complete: no bare "bookmarks" was left beside the finished file, and "v1.2" got
    // no .rsd because it already has text after a dot.
    EXPECT_EQ(
        QDir(first.path()).entryList(QDir::Files), (QStringList { u"bookmarks.html"_s, u"kept.htm"_s, u"v1.2"_s }));
}

TEST_F(MainWindowTest, SearchFieldListsMatchesOfEveryCategory)
{
    addCategory(u"Alpha"_s, { u"apple"_s, u"apricot"_s });
    addCategory(u"Beta"_s, { u"pineapple"_s, u"banana"_s });
    Main &window = open();
    // Joins title and second column, which is the category during a search and the domain
    // otherwise, so one comparison also shows which of the two is on display.
    const auto rows = [&] {
        QStringList shown;
        const QStringList titles = column(window.bookmarkList());
        const QStringList seconds = column(window.bookmarkList(), 1);
        for (int row = 0; row < titles.size(); ++row)
            shown.append(titles[row] + u'/' + seconds[row]);
        return shown;
    };
    // Case doesn't matter and all words must match, in title or address. Apple and pineapple have
    // both words; apricot and banana have "example" in their addresses but no "apple".
    window.searchField()->setText(u"APPLE example"_s);
    settle();
    EXPECT_TRUE(window.isSearching());
    EXPECT_EQ(heading(window.bookmarkList(), 1), u"Category"_s);
    EXPECT_EQ(rows(), (QStringList { u"apple/Alpha"_s, u"pineapple/Beta"_s }));

    // Other scopes search nothing until they hold something to search.
    window.searchField()->scopeMenu()->actions()[1]->trigger();
    settle();
    // The text is still in the field, yet with the Notes scope the list falls back to the current
    // category.
    EXPECT_FALSE(window.isSearching());
    EXPECT_EQ(rows(), (QStringList { u"apple/http://apple.example/"_s, u"apricot/http://apricot.example/"_s }));

    // Back in the Bookmarks scope, the text that stayed in the field is searched again.
    window.searchField()->scopeMenu()->actions()[0]->trigger();
    settle();
    EXPECT_EQ(rows().size(), 2);
    window.searchField()->clear();
    settle();
    EXPECT_EQ(heading(window.bookmarkList(), 1), u"Domain"_s);
    EXPECT_EQ(rows(), (QStringList { u"apple/http://apple.example/"_s, u"apricot/http://apricot.example/"_s }));
}

TEST_F(MainWindowTest, ClickingACategoryEndsTheSearch)
{
    addCategory(u"Alpha"_s, { u"apple"_s });
    addCategory(u"Beta"_s, { u"banana"_s, u"blueberry"_s });
    Main &window = open();
    window.searchField()->setText(u"apple"_s);
    settle();
    ASSERT_TRUE(window.isSearching());

    clickCell(window.categoryList(), 1);
    settle();
    EXPECT_FALSE(window.isSearching());
    // The field has to be emptied too, or it would show a search that the list no longer follows.
    EXPECT_TRUE(window.searchField()->text().isEmpty());
    EXPECT_EQ(heading(window.bookmarkList(), 1), u"Domain"_s);
    EXPECT_EQ(column(window.bookmarkList()), (QStringList { u"banana"_s, u"blueberry"_s }));
}

TEST_F(MainWindowTest, FindKeyFocusesTheSearchAndEscapeReturnsToTheCategory)
{
    addCategory(u"Alpha"_s, { u"apple"_s, u"apricot"_s });
    Main &window = open();
    window.searchField()->setText(u"apple"_s);
    window.bookmarkList()->setFocus();
    settle();

    // The key is sent to the window while the list has the focus, which shows that it works from
    // outside the field.
    QTest::keySequence(&window, QKeySequence::keyBindings(QKeySequence::Find).value(0));
    EXPECT_TRUE(window.searchField()->hasFocus());
    // The old text is selected, so typing replaces it.
    EXPECT_EQ(window.searchField()->selectedText(), u"apple"_s);

    QTest::keyClick(window.searchField(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(window.searchField()->text().isEmpty());
    EXPECT_FALSE(window.isSearching());
    // The focus goes back to the list, where it was before the key was pressed.
    EXPECT_TRUE(window.bookmarkList()->hasFocus());
    EXPECT_EQ(column(window.bookmarkList()), (QStringList { u"apple"_s, u"apricot"_s }));
}

TEST_F(MainWindowTest, SearchResultsOpenAndDeleteFromTheirOwnCategory)
{
    addCategory(u"Alpha"_s, { u"apple"_s, u"apricot"_s });
    addCategory(u"Beta"_s, { u"apple"_s, u"banana"_s });
    BookmarkStore store(db(), {});
    // Both categories hold a bookmark with the handle "apple". A different address for Beta's
    // makes it possible to tell which one is opened.
    store.SaveMark(u"Beta"_s, u"apple"_s, u"apple"_s, u"http://apple.example/beta"_s, {});
    Main &window = open();
    QTreeView *list = window.bookmarkList();
    window.searchField()->setText(u"apple"_s);
    settle();
    ASSERT_EQ(column(list, 1), (QStringList { u"Alpha"_s, u"Beta"_s }));

    // Row 1 is Beta's hit, although Alpha is the current category, so the address must be looked
    // up by the row's own category.
    const QPoint cell = cellRect(list, 1, 0).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(m_opened, QList<QUrl> { QUrl(u"http://apple.example/beta"_s) });

    list->setFocus();
    list->clearSelection();
    select(list, { 1 });
    QTest::keyClick(list, Qt::Key_Backspace);
    settle();
    EXPECT_EQ(column(list, 1), QStringList { u"Alpha"_s });
    EXPECT_EQ(column(list), QStringList { u"apple"_s });
    // Reads the handles from the store, because the list shows no more than the hits of the
    // search.
    const auto handles = [&store](const QString &table) {
        QStringList result;
        for (const BookmarkRow &row : store.list(table))
            result.append(row.handle);
        return result;
    };
    EXPECT_EQ(handles(u"Alpha"_s), (QStringList { u"apple"_s, u"apricot"_s }));
    EXPECT_EQ(handles(u"Beta"_s), QStringList { u"banana"_s });

    // One deletion over rows of both categories.
    window.searchField()->setText(u"example"_s);
    settle();
    ASSERT_EQ(column(list), (QStringList { u"apple"_s, u"apricot"_s, u"banana"_s }));
    list->clearSelection();
    // Apricot belongs to Alpha and banana to Beta, so a single deletion has to reach both tables.
    select(list, { 1, 2 });
    // The number counts from 1: 3 is Delete, which stands at index 2 in tools().
    window.ToolRelay(3);
    settle();
    EXPECT_EQ(column(list), QStringList { u"apple"_s });
    EXPECT_EQ(handles(u"Alpha"_s), QStringList { u"apple"_s });
    EXPECT_TRUE(handles(u"Beta"_s).isEmpty());
}

TEST_F(MainWindowTest, SearchResultsComeWithTheirOwnIcons)
{
    // More hits than one slice of icons, in two categories, each bookmark with an icon of its own.
    QStringList alpha, beta;
    // Even numbers go to Alpha and odd ones to Beta, 75 each. Padding with zeros gives names from
    // site000 to site149, so the last three characters are always the number.
    for (int i = 0; i < 150; ++i)
        (i % 2 ? beta : alpha).append(u"site%1"_s.arg(i, 3, 10, QChar(u'0')));
    addCategory(u"Alpha"_s, alpha);
    addCategory(u"Beta"_s, beta);
    BookmarkStore store(db(), {});
    const auto iconOf = [](const QString &handle) {
        QImage image(16, 16, QImage::Format_ARGB32);
        // The number becomes the red value. As it stays below 150, no two bookmarks share a
        // colour, and an icon on the wrong row can't go unnoticed.
        image.fill(QColor(handle.right(3).toInt() % 256, 40, 200));
        QImage mask(16, 16, QImage::Format_Grayscale8);
        mask.fill(0);
        return MaskedPicture(image, mask);
    };
    for (const auto &[table, handles] : { std::pair { u"Alpha"_s, alpha }, std::pair { u"Beta"_s, beta } }) {
        for (const QString &handle : handles)
            store.storeIcon(table, handle, iconOf(handle).imagePng(), iconOf(handle).maskPng(), true);
    }
    Main &window = open();
    QTreeView *list = window.bookmarkList();
    window.searchField()->setText(u"site"_s);
    settle();
    ASSERT_EQ(rowCount(list), 150);
    // The expected icon is worked out from the title shown in the row, so the check holds in
    // whatever order the hits are listed.
    const auto iconShown = [&](int row) {
        const QModelIndex title = list->model()->index(row, 0);
        return title.data(Qt::DecorationRole).value<QImage>() == iconOf(title.data().toString()).composed();
    };
    EXPECT_TRUE(iconShown(0)); // the first slice at once
    // Gives the event loop time to fill in the remaining slices before all 150 rows are checked.
    QTest::qWait(50);
    for (int row = 0; row < rowCount(list); ++row)
        EXPECT_TRUE(iconShown(row)) << row;
}

TEST_F(MainWindowTest, DoubleClickOpensTheBookmarksAddress)
{
    addCategory(u"Alpha"_s, { u"a1"_s });
    Main &window = open();
    const QPoint cell = cellRect(window.bookmarkList(), 0, 0).center();
    QTest::mousePress(window.bookmarkList()->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseRelease(window.bookmarkList()->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(window.bookmarkList()->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(m_opened, QList<QUrl> { QUrl(u"http://a1.example/page"_s) });

    // The opening counts as a visit, at the time it happened; the row shows it at once.
    BookmarkStore store(db(), {});
    const BookmarkLife life = store.details(u"Alpha"_s, u"a1"_s).life;
    EXPECT_EQ(life.visits, 1);
    // The stored time is compared with the present in UTC, with five seconds allowed for a slow
    // run.
    EXPECT_LE(std::abs(life.accessed.secsTo(QDateTime::currentDateTimeUtc())), 5);
    window.setShownColumns(showing({ u"Domain"_s, u"Visits"_s }));
    settle();
    // Column 0 is the title and column 1 the domain, so the visits stand in column 2.
    EXPECT_EQ(column(window.bookmarkList(), 2), QStringList { u"1"_s });

    // An address that is not opened is no visit.
    store.SaveMark(u"Alpha"_s, u"a1"_s, u"a1"_s, u"ftp://a1.example/file"_s, {});
    QTest::mouseDClick(window.bookmarkList()->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(m_opened.size(), 1);
    EXPECT_EQ(store.details(u"Alpha"_s, u"a1"_s).life.visits, 1);
}

TEST_F(MainWindowTest, MakeFavoriteMarksTheSelectionAndTheMarkSurvivesReopening)
{
    addCategory(u"Alpha"_s, { u"a1"_s, u"a2"_s, u"a3"_s });
    Main &window = open();
    ToolButton *favorite = window.tools()[3];
    ASSERT_EQ(favorite->caption(), u"Make Favorite"_s);
    // Reads the mark of each row through the model's role; the booleans arrive as the strings
    // "true" and "false".
    const auto marks
        = [](const Main &shown) { return column(shown.bookmarkList(), 0, BookmarkListModel::FavouriteRole); };
    const auto press = [&] {
        QTest::mousePress(favorite, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(favorite, Qt::LeftButton, {}, QPoint(5, 5));
        settle();
    };
    // The star stands at the right end of the title cell, the row keeping its height.
    const auto starShown = [&](const Main &shown, int row) {
        const QRect title = cellRect(shown.bookmarkList(), row, 0);
        return pixel(shown.bookmarkList(), QPoint(title.right() - 9, title.center().y())) == QColor(250, 196, 40);
    };
    const int rowHeight = cellRect(window.bookmarkList(), 0, 0).height();

    select(window.bookmarkList(), { 0, 2 });
    press();
    EXPECT_EQ(marks(window), (QStringList { u"true"_s, u"false"_s, u"true"_s }));
    EXPECT_TRUE(starShown(window, 0));
    EXPECT_FALSE(starShown(window, 1));
    EXPECT_EQ(cellRect(window.bookmarkList(), 0, 0).height(), rowHeight);

    // Any unmarked bookmark in the selection: all are marked; all marked: all are unmarked.
    window.bookmarkList()->clearSelection();
    // a2 is unmarked and a3 is marked, so the first press marks both. The selection stays, and the
    // second press, with both marked, unmarks both; a1 lies outside it and keeps its mark.
    select(window.bookmarkList(), { 1, 2 });
    press();
    EXPECT_EQ(marks(window), (QStringList { u"true"_s, u"true"_s, u"true"_s }));
    press();
    EXPECT_EQ(marks(window), (QStringList { u"true"_s, u"false"_s, u"false"_s }));

    // Destroys the first window, so "window" must not be used from here on; the second one has to
    // get the marks from the database.
    m_window.reset();
    Main &next = open();
    EXPECT_EQ(marks(next), (QStringList { u"true"_s, u"false"_s, u"false"_s }));
    EXPECT_TRUE(starShown(next, 0));
    EXPECT_TRUE(BookmarkStore(db(), {}).details(u"Alpha"_s, u"a1"_s).life.favourite);
}

TEST_F(MainWindowTest, DeadBookmarksAreGreyedWithTheReasonAsTip)
{
    addCategory(u"Alpha"_s, { u"alive"_s, u"dead"_s });
    // A check recorded with a reason makes a bookmark dead. It is written before the window opens,
    // so the first listing already shows it.
    BookmarkStore(db(), {}).recordCheck(u"Alpha"_s, u"dead"_s, QDateTime::currentDateTimeUtc(), u"Host not found"_s);
    Main &window = open();
    QTreeView *list = window.bookmarkList();
    EXPECT_EQ(column(list, 0, Qt::ToolTipRole), (QStringList { QString(), u"Host not found"_s }));

    // The darkest pixel of each title's text: black when alive, grey when dead.
    const auto darkest = [&](int row) {
        const QRect title = cellRect(list, row, 0).adjusted(23, 0, 0, 0);
        const QImage shot = list->viewport()->grab().toImage();
        int lightness = 255;
        for (int y = title.top(); y <= title.bottom(); ++y)
            for (int x = title.left(); x <= title.right(); ++x)
                lightness = std::min(lightness, shot.pixelColor(x, y).lightness());
        return lightness;
    };
    EXPECT_LT(darkest(0), 60);
    EXPECT_GE(darkest(1), 130);

    // The event carries the position twice, in the viewport and on the screen, as the view needs
    // the first to find the row and the second to place the tip.
    QHelpEvent tip(
        QEvent::ToolTip, cellRect(list, 1, 0).center(), list->viewport()->mapToGlobal(cellRect(list, 1, 0).center()));
    QCoreApplication::sendEvent(list->viewport(), &tip);
    EXPECT_EQ(QToolTip::text(), u"Host not found"_s);
    // The tip is shared by the whole application, so it is hidden before the next test.
    QToolTip::hideText();
}

TEST_F(MainWindowTest, HeadingsSortByValueAndAThirdClickGoesBackToTheStoredOrder)
{
    addCategory(u"Alpha"_s, { u"nine"_s, u"ten"_s, u"hundred"_s });
    BookmarkStore store(db(), {});
    // Sorted as text these counts would run 10, 100, 9; sorted as numbers they run 9, 10, 100.
    const QList<std::pair<QString, int>> visits = { { u"nine"_s, 9 }, { u"ten"_s, 10 }, { u"hundred"_s, 100 } };
    for (const auto &[handle, count] : visits)
        for (int i = 0; i < count; ++i)
            store.recordVisit(u"Alpha"_s, handle, QDateTime::currentDateTimeUtc());
    // Created in September, October and November.
    const QStringList created = { u"2024-10-01"_s, u"2024-09-01"_s, u"2024-11-01"_s };
    // Sets the creation times straight in the table, as seconds since 1970. They go by row: nine
    // is from October, ten from September and hundred from November.
    for (int row = 0; row < 3; ++row)
        db().execute(u"UPDATE Alpha SET fCreated = ? WHERE fHandle = ?"_s,
            { QDateTime::fromString(created[row], Qt::ISODate).toSecsSinceEpoch(), visits[row].first });
    Main &window = open();
    window.setShownColumns(showing({ u"Domain"_s, u"Visits"_s, u"Date Created"_s }));
    settle();
    QTreeView *list = window.bookmarkList();
    ASSERT_EQ(heading(list, 2), u"Visits"_s);
    ASSERT_EQ(heading(list, 3), u"Date Created"_s);
    // Clicks the middle of the section, away from its edges, where a press would start to resize
    // it.
    const auto clickHeading = [list](int section) {
        QHeaderView *header = list->header();
        const QPoint at(
            header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };

    clickHeading(2);
    EXPECT_EQ(column(list), (QStringList { u"nine"_s, u"ten"_s, u"hundred"_s }));
    clickHeading(2);
    EXPECT_EQ(column(list), (QStringList { u"hundred"_s, u"ten"_s, u"nine"_s }));
    // A rebuild keeps the order.
    window.DebriefList();
    settle();
    EXPECT_EQ(column(list), (QStringList { u"hundred"_s, u"ten"_s, u"nine"_s }));
    // The stored order is the one in which the bookmarks were added, here the same as ascending by
    // visits, so what this proves is that the descending order is given up.
    clickHeading(2);
    EXPECT_EQ(column(list), (QStringList { u"nine"_s, u"ten"_s, u"hundred"_s }));

    // By date the order is ten, nine, hundred, which differs from both the stored order and the
    // one by visits.
    clickHeading(3);
    EXPECT_EQ(column(list), (QStringList { u"ten"_s, u"nine"_s, u"hundred"_s }));
}

// A search shows the columns chosen, after its own "Category", and keeps the order by the column
// sorted wherever it stands now.
TEST_F(MainWindowTest, SearchKeepsTheChosenColumnsAndTheirSorting)
{
    addCategory(u"Alpha"_s, { u"nine"_s, u"ten"_s });
    addCategory(u"Beta"_s, { u"hundred"_s });
    BookmarkStore store(db(), {});
    const QList<std::tuple<QString, QString, int>> visits
        = { { u"Alpha"_s, u"nine"_s, 9 }, { u"Alpha"_s, u"ten"_s, 10 }, { u"Beta"_s, u"hundred"_s, 100 } };
    for (const auto &[table, handle, count] : visits)
        for (int i = 0; i < count; ++i)
            store.recordVisit(table, handle, QDateTime::currentDateTimeUtc());
    Main &window = open();
    window.setShownColumns(showing({ u"Domain"_s, u"Visits"_s, u"Status"_s, u"Date Created"_s }));
    settle();
    QTreeView *list = window.bookmarkList();
    const auto headings = [list] {
        QStringList result;
        for (int section = 0; section < list->model()->columnCount(); ++section)
            result.append(heading(list, section));
        return result;
    };
    // Column 2 is Visits as long as no search is on.
    list->sortByColumn(2, Qt::DescendingOrder); // a click on "Visits"
    ASSERT_EQ(column(list), (QStringList { u"ten"_s, u"nine"_s }));

    window.searchField()->setText(u"example"_s);
    settle();
    EXPECT_EQ(headings(),
        (QStringList { u"Title"_s, u"Category"_s, u"Domain"_s, u"Visits"_s, u"Status"_s, u"Date Created"_s }));
    // The search brings in hundred from Beta, and it must be sorted in among the hits: 100, 10, 9.
    EXPECT_EQ(column(list), (QStringList { u"hundred"_s, u"ten"_s, u"nine"_s }));
    EXPECT_EQ(column(list, 3), (QStringList { u"100"_s, u"10"_s, u"9"_s }));
    // The Category column goes in at 1 and moves Visits from 2 to 3, so the sort indicator has to
    // move with it. Were it left at 2, the list would be sorted by domain.
    EXPECT_EQ(list->header()->sortIndicatorSection(), 3);
    EXPECT_EQ(list->header()->sortIndicatorOrder(), Qt::DescendingOrder);

    window.searchField()->clear();
    settle();
    EXPECT_EQ(headings(), (QStringList { u"Title"_s, u"Domain"_s, u"Visits"_s, u"Status"_s, u"Date Created"_s }));
    EXPECT_EQ(column(list), (QStringList { u"ten"_s, u"nine"_s }));
    // Without the Category column, Visits is back at 2, and so is the indicator.
    EXPECT_EQ(list->header()->sortIndicatorSection(), 2);
}

TEST_F(MainWindowTest, CopyrightLabelOpensTheSupportMail)
{
    Main &window = open();
    EXPECT_EQ(window.supportAddress(), u"support@pellux.example"_s);
    QList<QLabel *> labels = window.findChildren<QLabel *>();
    // The label is found by its text, and end() has to be ruled out before it is followed.
    const auto copyright = std::find_if(
        labels.begin(), labels.end(), [](QLabel *l) { return l->text().contains(u"Pellux Software"_s); });
    ASSERT_NE(copyright, labels.end());
    QTest::mouseClick(*copyright, Qt::LeftButton);
    EXPECT_EQ(m_opened, QList<QUrl> { QUrl(u"mailto:support@pellux.example"_s) });

    // A "Support" entry that is no dictionary holds no address.
    m_state.prefs().root->SetString(u"Support"_s, u"someone@example.org"_s);
    EXPECT_EQ(window.supportAddress(), u"support@pellux.example"_s);
}

TEST_F(MainWindowTest, CommandWClosesSavesTheFrameAndFadesOut)
{
    Main &window = open();
    window.move(120, 80);
    window.resize(700, 520);
    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
    // Read straight after the key, while the window may still be fading: the frame has to be saved
    // as the closing begins.
    QFile file(m_home.settingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(u"<key>Main</key>"_s));
    EXPECT_TRUE(text.contains(u"<key>WindowPos</key>"_s));
    EXPECT_TRUE(text.contains(u"<string>Pellux Pro</string>"_s));
    EXPECT_TRUE(text.contains(u"<key>Location</key>"_s));
    // The window hides at the end of the fade, so it is waited for, with three seconds as the
    // limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 3000));
    EXPECT_LT(window.windowOpacity(), 0.05);

    // The next window opens with the stored frame.
    plist reread(m_home.settingsFile());
    plistDict *pos = reread.root->child(u"Windows"_s)->child(u"Main"_s)->child(u"WindowPos"_s);
    EXPECT_EQ(pos->GetInteger(u"width"_s), 700);
    EXPECT_EQ(pos->GetInteger(u"height"_s), 520);
    // A separate window over the same database, built from the file just read; the first one still
    // exists, hidden.
    Main next(reread, db());
    EXPECT_EQ(next.size(), QSize(700, 520));
    EXPECT_EQ(next.windowTitle(), u"Pellux Pro"_s);
}

TEST_F(MainWindowTest, AWindowsKeyHoldingAPlainValueCountsAsMissing)
{
    plistDict &root = *m_state.prefs().root;
    for (const bool array : { false, true }) {
        SCOPED_TRACE(array ? "array" : "string");
        // The pass before left a proper dictionary behind, so the key is cleared and then set to
        // the wrong type again before the window opens.
        root.Remove(u"Windows"_s);
        if (array)
            root.AddArray(u"Windows"_s);
        else
            root.SetString(u"Windows"_s, u"left"_s);
        Main &window = open();
        window.resize(640, 480);
        window.close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 3000));

        plist saved(m_home.settingsFile());
        EXPECT_FALSE(saved.error) << qPrintable(saved.errorMessage);
        // Saving has to replace the string or array with a dictionary. Without this check, child()
        // below could be asked for something that isn't there.
        ASSERT_EQ(saved.root->GetType(u"Windows"_s), u"dict"_s);
        plistDict *pos = saved.root->child(u"Windows"_s)->child(u"Main"_s)->child(u"WindowPos"_s);
        EXPECT_EQ(pos->GetInteger(u"width"_s), 640);
    }
    EXPECT_TRUE(m_sink.messages().isEmpty()) << qPrintable(m_sink.messages().join(u'\n'));
}

TEST_F(MainWindowTest, BackgroundClickTakesTheFocusFromTheLists)
{
    addCategory(u"Alpha"_s, { u"a1"_s });
    Main &window = open();
    window.bookmarkList()->setFocus();
    ASSERT_TRUE(window.BookmarkFocus);
    // Below the bar, beside the copyright label: plain window background.
    QTest::mouseClick(window.centralWidget(), Qt::LeftButton, {}, QPoint(400, 350));
    EXPECT_FALSE(window.BookmarkFocus);
    EXPECT_FALSE(window.CategoryFocus);
}

TEST_F(MainWindowTest, NewCategoriesAreListedAndAFailedOneIsReported)
{
    Main &window = open();
    // With no category present the call makes Untitled; called again it finds that one, and the
    // count stays at 1.
    EXPECT_EQ(window.GetCategory(), u"Untitled"_s);
    EXPECT_EQ(column(window.categoryList(), 1), QStringList { u"Untitled"_s });
    EXPECT_EQ(window.GetCategory(), u"Untitled"_s);
    EXPECT_EQ(window.categoryList()->topLevelItemCount(), 1);

    // The result is the name really used: without the blanks, and with the word "And" gone.
    EXPECT_EQ(window.Initialize(u"Rock And Roll"_s), u"RockRoll"_s);
    EXPECT_EQ(column(window.categoryList(), 1), (QStringList { u"Untitled"_s, u"RockRoll"_s }));
    EXPECT_TRUE(m_sink.messages().isEmpty());
    // The name is taken by now. The call still returns it, but reports one message that ends in a
    // carriage return and the name, and the list stays at two categories.
    EXPECT_EQ(window.Initialize(u"RockRoll"_s), u"RockRoll"_s);
    ASSERT_EQ(m_sink.messages().size(), 1);
    EXPECT_TRUE(m_sink.messages()[0].endsWith(u"\rRockRoll"_s));
    EXPECT_EQ(window.categoryList()->topLevelItemCount(), 2);
}

} // namespace
