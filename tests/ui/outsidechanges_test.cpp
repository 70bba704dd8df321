/*
 * Checks that an open main window takes in changes made to its database from elsewhere without
 * disturbing the user. The fixture keeps two connections to one file: tests fill it through the
 * application's own, open the window, set up a selection, scroll position, focus or editor, and
 * then write through the second connection or a separate process. The window learns of such a
 * write by polling, so a check straight after it would still see the old rows; shows() runs the
 * event loop until the expected state appears.
 */
#include "openmain.h"
#include "support/loopbackserver.h"
#include "ui/searchfield.h"

#include <QProcess>
#include <QTreeView>

using namespace Qt::Literals::StringLiterals;

namespace {

// The main window open on a database that a second connection, as another program would, writes to.
class OutsideChangesTest : public OpenMainTest {
protected:
    void SetUp() override
    {
        OpenMainTest::SetUp();
        // The file is known once the base class has started the application. m_store and
        // m_categories were built on this connection before it had a file, so they are of use only
        // after connect() has succeeded.
        m_elsewhere.setFile(db().file());
        ASSERT_TRUE(m_elsewhere.connect());
    }

    // Runs the event loop until the window shows what holds; a few seconds at most, the watcher
    // taking well under one.
    static bool shows(const std::function<bool()> &done) { return QTest::qWaitFor(done, 5'000); }

    static QString topHandle(Main &window)
    {
        // indexAt() takes viewport coordinates, so (0, 0) hits whichever row is scrolled to the
        // top, not row 0 of the model.
        return window.listModel().handle(window.bookmarkList()->indexAt(QPoint(0, 0)).row());
    }

    // Declared before the store and the list, which are built on it: members are made in
    // declaration order and destroyed in reverse.
    Database m_elsewhere;
    BookmarkStore m_store { m_elsewhere, {} };
    CategoryList m_categories { m_elsewhere };
};

QStringList numbered(int count)
{
    QStringList titles;
    // Padding to two digits makes text order and number order agree, so that "t05" stands before
    // "t20" and, with 40 titles, row 20 holds "t20".
    for (int i = 0; i < count; ++i)
        titles << u"t%1"_s.arg(i, 2, 10, QChar(u'0'));
    return titles;
}

TEST_F(OutsideChangesTest, BookmarksAddedAndDeletedElsewhereShowWithTheSelectionAndScrollKept)
{
    addCategory(u"Alpha"_s, numbered(40));
    Main &window = open();
    QTreeView *list = window.bookmarkList();
    select(list, { 25 });
    list->scrollTo(list->model()->index(20, 0), QAbstractItemView::PositionAtTop);
    // Proves that enough rows lie below row 20 for it to reach the top. In a taller window the
    // scroll would stop short and the later checks would mean nothing.
    ASSERT_EQ(topHandle(window), u"t20"_s);
    window.searchField()->setFocus();

    // Both writes are done before the event loop runs again, so waiting for the new handle below
    // also covers the deletion of t05.
    ASSERT_TRUE(m_store.insertPlaceholder(u"Alpha"_s, u"new"_s, u"http://new.example/"_s));
    ASSERT_EQ(m_store.DeleteMark(u"Alpha"_s, { u"t05"_s }), 1);
    EXPECT_TRUE(shows([&] { return window.listModel().rowsOf({ { u"Alpha"_s, u"new"_s } }).size() == 1; }));
    EXPECT_FALSE(column(list).contains(u"t05"_s));
    EXPECT_EQ(window.selectedHandles(), QStringList { u"t25"_s });
    EXPECT_EQ(topHandle(window), u"t20"_s);
    EXPECT_TRUE(window.searchField()->hasFocus());

    // The top row deleted: the one that takes its place is on top.
    ASSERT_EQ(m_store.DeleteMark(u"Alpha"_s, { u"t20"_s }), 1);
    EXPECT_TRUE(shows([&] { return !column(list).contains(u"t20"_s); }));
    EXPECT_EQ(topHandle(window), u"t21"_s);
    EXPECT_EQ(window.selectedHandles(), QStringList { u"t25"_s });
}

TEST_F(OutsideChangesTest, CategoriesMadeAndDroppedElsewhereShowInTheList)
{
    addCategory(u"Alpha"_s, { u"a1"_s });
    addCategory(u"Beta"_s, { u"b1"_s, u"b2"_s });
    Main &window = open();
    QTreeWidget *categories = window.categoryList();
    categories->setCurrentItem(categories->topLevelItem(1));
    // The bookmark list has to follow the switch to Beta first; row 1, selected next, is then b2.
    settle();
    select(window.bookmarkList(), { 1 });
    window.bookmarkList()->setFocus();

    m_categories.Initialize(u"Gamma"_s);
    EXPECT_TRUE(shows([&] { return categories->topLevelItemCount() == 3; }));
    EXPECT_TRUE(window.bookmarkList()->hasFocus());
    EXPECT_EQ(column(categories, 1), (QStringList { u"Alpha"_s, u"Beta"_s, u"Gamma"_s }));
    EXPECT_EQ(window.GetCategory(), u"Beta"_s);
    EXPECT_EQ(window.selectedHandles(), QStringList { u"b2"_s });

    // The listed category dropped: the one that takes its row is listed.
    m_categories.DebriefCatz();
    ASSERT_TRUE(m_categories.drop(u"Beta"_s));
    EXPECT_TRUE(shows([&] { return categories->topLevelItemCount() == 2; }));
    // Beta was row 1 of three, so Gamma moves up from row 2 to row 1. It was made without
    // bookmarks, hence the empty list.
    EXPECT_TRUE(isSelected(categories, 1));
    EXPECT_EQ(window.GetCategory(), u"Gamma"_s);
    EXPECT_EQ(rowCount(window.bookmarkList()), 0);
}

TEST_F(OutsideChangesTest, SearchHitsFollowChangesMadeElsewhere)
{
    addCategory(u"Alpha"_s, { u"apple"_s, u"banana"_s });
    Main &window = open();
    window.searchField()->setText(u"apple"_s);
    settle();
    ASSERT_EQ(column(window.bookmarkList()), QStringList { u"apple"_s });
    select(window.bookmarkList(), { 0 });

    ASSERT_TRUE(m_store.insertPlaceholder(
        u"Alpha"_s, u"pineapple"_s, u"http://pineapple.example/"_s, { .note = {}, .title = u"pineapple"_s }));
    // "pineapple" contains the search text "apple" and becomes the second hit, while "banana"
    // stays out.
    EXPECT_TRUE(shows([&] { return rowCount(window.bookmarkList()) == 2; }));
    EXPECT_EQ(column(window.bookmarkList()), (QStringList { u"apple"_s, u"pineapple"_s }));
    EXPECT_EQ(window.selectedHandles(), QStringList { u"apple"_s });
    EXPECT_EQ(window.searchField()->text(), u"apple"_s);
}

// A name being typed keeps its editor and its text; the change shows once the editor closes.
TEST_F(OutsideChangesTest, ACategoryBeingRenamedKeepsItsEditor)
{
    addCategory(u"Alpha"_s, {});
    Main &window = open();
    QTreeWidget *categories = window.categoryList();
    window.editCategoryName(categories->topLevelItem(0));
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    editor->setText(u"Apples"_s);

    m_categories.Initialize(u"Beta"_s);
    // Nothing should change here, so there is no condition to wait for. Two poll intervals give
    // the watcher time to notice Beta and, if it were wrong, to rebuild the list under the editor.
    QTest::qWait(2 * DatabaseWatcher::PollIntervalMs);
    EXPECT_EQ(QApplication::focusWidget(), editor);
    EXPECT_EQ(editor->text(), u"Apples"_s);
    EXPECT_EQ(categories->topLevelItemCount(), 1);

    // Return commits the new name and closes the editor, which lets the held-back Beta appear next
    // to it.
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(shows([&] { return column(categories, 1) == QStringList { u"Apples"_s, u"Beta"_s }; }));
}

// The command-line tool, a process of its own, adds a bookmark while the window is open.
TEST_F(OutsideChangesTest, ABookmarkThatTheCommandLineToolAddsShows)
{
    addCategory(u"Alpha"_s, { u"a1"_s, u"a2"_s });
    LoopbackServer site;
    site.route("/page", LoopbackServer::html("<title>Fetched elsewhere</title>"));
    Main &window = open();
    select(window.bookmarkList(), { 1 });

    QProcess tool;
    tool.start(QStringLiteral(PELLUX_CLI), { u"add"_s, u"--category"_s, u"Alpha"_s, site.url(u"/page"_s) });
    // The command line passes just a category and an address, so this title can come only from the
    // page that the tool fetched.
    EXPECT_TRUE(shows([&] { return column(window.bookmarkList()).contains(u"Fetched elsewhere"_s); }));
    // The row can show before the tool has ended, so the exit code has to wait for NotRunning.
    // Polling the state keeps the event loop turning, which waitForFinished() would block.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 10'000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_EQ(window.selectedHandles(), QStringList { u"a2"_s });
}

} // namespace
