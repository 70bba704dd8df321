/*
 * Works the main window as a user would, with synthetic drag events, key presses, menu items and
 * the details window, then compares the database with what the lists show. The fixture's helpers
 * act on m_window, so a test fills its categories, calls open() and only then uses them. A
 * bookmark is followed by its handle, which a move keeps and a copy replaces. Errors from the
 * store are read from m_sink, which stays empty when all goes well.
 */
#include "openmain.h"
#include "support/loopbackserver.h"
#include "store/database.h"
#include "ui/details.h"
#include "ui/searchfield.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Moving bookmarks between categories and renaming categories, through the main window's controls.
class CategoriesTest : public OpenMainTest {
protected:
    // The point is in viewport coordinates, which the drag and mouse events below expect. The row
    // must exist in the list.
    QPoint categoryAt(int row) const
    {
        return m_window->categoryList()->visualItemRect(m_window->categoryList()->topLevelItem(row)).center();
    }

    // Drags the selected bookmark rows over the category list to a point and drops them there, as
    // the mouse does; the action taken, or IgnoreAction when the category list refused them.
    Qt::DropAction dragSelectionTo(QPoint at, Qt::KeyboardModifiers modifiers = {})
    {
        QTreeView *list = m_window->bookmarkList();
        // The caller owns the data a model returns, and the events keep only a pointer to it, so
        // it has to live until the drop has been handled.
        const std::unique_ptr<QMimeData> data(list->model()->mimeData(list->selectionModel()->selectedIndexes()));
        QWidget *viewport = m_window->categoryList()->viewport();
        const Qt::DropActions actions = list->model()->supportedDragActions();
        QDragEnterEvent enter(at, actions, data.get(), Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, actions, data.get(), Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(viewport, &move);
        // A drop follows only an accepted move, as in a real drag, so a refusal ends here and the
        // drop code is never reached.
        if (!enter.isAccepted() || !move.isAccepted())
            return Qt::IgnoreAction;
        QDropEvent drop(QPointF(at), actions, data.get(), Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(viewport, &drop);
        settle();
        // This tells how the list took the gesture, not whether the store carried it out: a move
        // the database refuses still returns MoveAction.
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }

    // Types a name into the category list's open editor and presses Return.
    void typeName(const QString &name)
    {
        // The editor exists only while a name is being edited. A failed assertion leaves just this
        // helper, and the calling test runs on.
        auto *editor = m_window->categoryList()->findChild<QLineEdit *>();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, name);
        QTest::keyClick(editor, Qt::Key_Return);
        settle();
        settle();
    }

    // Looks one level deep and compares the whole text, so an item inside a submenu is not found.
    // The result is null when nothing matches.
    QAction *menuItem(const QString &text)
    {
        for (QAction *menu : m_window->menuBar()->actions())
            for (QAction *item : menu->menu()->actions())
                if (item->text() == text)
                    return item;
        return nullptr;
    }
};

TEST_F(CategoriesTest, DraggedRowsMoveToTheCategoryDroppedOnAndShiftOrCtrlCopiesThem)
{
    addCategory(u"Alpha"_s, { u"a1"_s, u"a2"_s, u"a3"_s });
    addCategory(u"Beta"_s, { u"b1"_s });
    Main &window = open();
    // Gives a3 a mark and a visit count that differ from a new bookmark's, so that the checks
    // after the move can tell whether they travelled with it.
    ASSERT_TRUE(db().updateWhere(u"Alpha"_s, u"fHandle"_s, u"a3"_s, { { u"fColor"_s, 1 }, { u"fVisists"_s, 4 } }));
    select(window.bookmarkList(), { 0, 2 });

    // On its own category, or below the categories, a drag is refused.
    EXPECT_EQ(dragSelectionTo(categoryAt(0)), Qt::IgnoreAction);
    // Subtracting (-2, 2) goes two pixels right and two up: in a viewport 300 pixels high the
    // corner (0, 299) becomes (2, 297), inside the list but below its two rows.
    EXPECT_EQ(
        dragSelectionTo(window.categoryList()->viewport()->rect().bottomLeft() - QPoint(-2, 2)), Qt::IgnoreAction);
    EXPECT_EQ(handles(u"Alpha"_s), (QStringList { u"a1"_s, u"a2"_s, u"a3"_s }));

    EXPECT_EQ(dragSelectionTo(categoryAt(1)), Qt::MoveAction);
    EXPECT_EQ(handles(u"Alpha"_s), QStringList { u"a2"_s });
    EXPECT_EQ(handles(u"Beta"_s), (QStringList { u"b1"_s, u"a1"_s, u"a3"_s }));
    EXPECT_EQ(column(window.bookmarkList()), QStringList { u"a2"_s });
    const BookmarkDetails moved = window.bookmarks().details(u"Beta"_s, u"a3"_s);
    EXPECT_EQ(moved.title, u"a3"_s);
    EXPECT_TRUE(moved.life.favourite);
    EXPECT_EQ(moved.life.visits, 4);

    // Each pass copies a2, the only row left in Alpha, so Beta grows from three bookmarks to five.
    for (const Qt::KeyboardModifier copying : { Qt::ShiftModifier, Qt::ControlModifier }) {
        select(window.bookmarkList(), { 0 });
        EXPECT_EQ(dragSelectionTo(categoryAt(1), copying), Qt::CopyAction);
    }
    EXPECT_EQ(handles(u"Alpha"_s), QStringList { u"a2"_s });
    const QStringList beta = handles(u"Beta"_s);
    ASSERT_EQ(beta.size(), 5);
    // A copy gets a new handle even the first time, when Beta holds no a2 yet. Only the address
    // shows where it came from.
    EXPECT_NE(beta[3], u"a2"_s);
    EXPECT_NE(beta[4], beta[3]);
    EXPECT_EQ(window.bookmarks().details(u"Beta"_s, beta[4]).address, u"http://a2.example/page"_s);
    EXPECT_TRUE(m_sink.messages().isEmpty());
}

TEST_F(CategoriesTest, AMoveTheDatabaseRefusesIsToldAndLeavesTheBookmarkWhereItWas)
{
    addCategory(u"Alpha"_s, { u"a1"_s });
    addCategory(u"Beta"_s, {});
    Main &window = open();
    // Category names are table names, so this trigger makes each insert into Beta fail with the
    // text that m_sink must then show. A move that deleted the row before its insert had succeeded
    // would lose a1 here.
    ASSERT_TRUE(db().execute(u"CREATE TRIGGER refuse BEFORE INSERT ON Beta BEGIN SELECT RAISE(ABORT, 'full'); END"_s));
    select(window.bookmarkList(), { 0 });
    EXPECT_EQ(dragSelectionTo(categoryAt(1)), Qt::MoveAction);
    EXPECT_EQ(m_sink.messages(), QStringList { u"full"_s });
    EXPECT_EQ(handles(u"Alpha"_s), QStringList { u"a1"_s });
    EXPECT_TRUE(handles(u"Beta"_s).isEmpty());
    EXPECT_EQ(column(window.bookmarkList()), QStringList { u"a1"_s });
}

TEST_F(CategoriesTest, TheDetailsCategoryPopUpMovesTheBookmarkOnSave)
{
    addCategory(u"Alpha"_s, { u"a1"_s, u"a2"_s });
    addCategory(u"Beta"_s, { u"b1"_s });
    Main &window = open();
    select(window.bookmarkList(), { 1 });
    window.EditMark();
    Details *details = window.details();
    ASSERT_NE(details, nullptr);
    QComboBox *category = details->BMCategory();
    ASSERT_EQ(category->count(), 2);
    EXPECT_EQ(category->itemText(0), u"Alpha"_s);
    EXPECT_EQ(category->itemText(1), u"Beta"_s);
    EXPECT_EQ(category->currentText(), u"Alpha"_s);

    // The new category and the new title are saved by one press, so the title has to arrive in
    // Beta with the moved row, under the same handle.
    category->setCurrentIndex(1);
    details->BMTitle()->setText(u"Renamed"_s);
    details->findChild<QPushButton *>(u"PushButton1"_s)->click();
    settle();
    EXPECT_EQ(window.details(), nullptr);
    EXPECT_EQ(handles(u"Alpha"_s), QStringList { u"a1"_s });
    EXPECT_EQ(handles(u"Beta"_s), (QStringList { u"b1"_s, u"a2"_s }));
    EXPECT_EQ(window.bookmarks().details(u"Beta"_s, u"a2"_s).title, u"Renamed"_s);
    EXPECT_EQ(column(window.bookmarkList()), QStringList { u"a1"_s });
    EXPECT_TRUE(m_sink.messages().isEmpty());
}

TEST_F(CategoriesTest, ACategoryIsRenamedInItsListWithItsRowsSelectionSearchAndUndo)
{
    addCategory(u"Alpha"_s, { u"apple"_s, u"apricot"_s });
    addCategory(u"Beta"_s, { u"banana"_s });
    Main &window = open();
    QTreeWidget *categories = window.categoryList();
    categories->setCurrentItem(categories->topLevelItem(1));
    settle();
    window.bookmarkList()->setFocus();
    select(window.bookmarkList(), { 0 });
    // Deleting before the rename leaves an undo step that was made while the table was still
    // called Beta.
    window.DeleteMark();
    settle();
    ASSERT_TRUE(handles(u"Beta"_s).isEmpty());

    // A double-click on the name opens its editor.
    QTest::mouseClick(categories->viewport(), Qt::LeftButton, {}, categoryAt(1));
    QTest::mouseDClick(categories->viewport(), Qt::LeftButton, {}, categoryAt(1));
    typeName(u"Odds And Ends"_s);
    // The stored name drops the spaces and the word And, and the list shows that stored name
    // instead of the typed one.
    EXPECT_EQ(window.categories().names(), (QStringList { u"Alpha"_s, u"OddsEnds"_s }));
    EXPECT_EQ(column(categories, 1), (QStringList { u"Alpha"_s, u"OddsEnds"_s }));
    EXPECT_EQ(window.categories().selectedTable(), u"OddsEnds"_s);
    EXPECT_TRUE(categories->topLevelItem(1)->isSelected());
    // The deletion made before the rename is undone into the renamed category.
    window.undoItem()->trigger();
    settle();
    EXPECT_EQ(handles(u"OddsEnds"_s), QStringList { u"banana"_s });
    EXPECT_EQ(column(window.bookmarkList()), QStringList { u"banana"_s });

    window.searchField()->setText(u"banana"_s);
    settle();
    // While a search is on, column 1 names the category of each hit, so a search still tied to the
    // old name would show up here.
    EXPECT_EQ(column(window.bookmarkList(), 1), QStringList { u"OddsEnds"_s });
    window.searchField()->clear();
    settle();

    // Edit ▸ Rename Category renames the selected one; a name taken is refused in plain words.
    QAction *rename = menuItem(u"Rename Category"_s);
    ASSERT_NE(rename, nullptr);
    rename->trigger();
    // Differs from Alpha only in case, which counts as taken. The message repeats the name as
    // typed, and the list goes back to the old one.
    typeName(u"alpha"_s);
    EXPECT_EQ(m_sink.messages(), QStringList { u"There is already a category named alpha."_s });
    EXPECT_EQ(column(categories, 1), (QStringList { u"Alpha"_s, u"OddsEnds"_s }));
    EXPECT_EQ(handles(u"OddsEnds"_s), QStringList { u"banana"_s });
    EXPECT_EQ(handles(u"Alpha"_s), (QStringList { u"apple"_s, u"apricot"_s }));
}

} // namespace

// A bookmark moved while its page is on the way still gets its page, in the category it is in now.
TEST_F(CategoriesTest, ABookmarkMovedWhileItsPageIsOnTheWayGetsItWhereItIsNow)
{
    LoopbackServer server;
    // The delay keeps the page unfinished while the bookmark is moved; an instant reply could
    // arrive first and prove nothing.
    server.route("/late", { .body = "<title>Late page</title>", .delayMs = 300 });
    addCategory(u"From"_s, {});
    addCategory(u"To"_s, {});
    Main &window = open();
    const int tag = window.Download(server.url(u"/late"_s), u"From"_s);
    ASSERT_GE(tag, 0);
    // The tag finds the download's entry, and the handle is read from it before the move because
    // the bookmark is looked up by it afterwards in To.
    const QString handle = window.retrieval().downloader().Dropped().at(tag).handle;
    // With false the bookmark leaves From, as the next check confirms.
    window.transferBookmarks({ { u"From"_s, { handle } } }, u"To"_s, false);
    EXPECT_TRUE(handles(u"From"_s).isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.retrieval().unfinished() == 0; }, 10'000));
    EXPECT_EQ(BookmarkStore(db(), {}).details(u"To"_s, handle).title, u"Late page"_s);
}
