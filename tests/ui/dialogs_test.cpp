/*
 * Tests the small sheets of the main window, first on a bare parent widget, then in the main
 * window with its database, settings and a local web server. A sheet checks what was typed, hands
 * it on by signal and goes away; the main window does the storing and fetching. Sheets are deleted
 * and lists rebuilt in the event loop, so the tests wait after a click before they look. Column
 * choices also travel through the settings document, and are checked both in memory and after
 * reading the file again.
 */
#include "openmain.h"

#include "listing/bookmarkcolumns.h"
#include "plist/plist.h"
#include "support/loopbackserver.h"
#include "ui/bookmark.h"
#include "ui/category.h"
#include "ui/columns.h"
#include "ui/details.h"
#include "ui/firstuse.h"
#include "ui/linklabel.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;

namespace {

class DialogsTest : public OpenMainTest {
protected:
    // Destroys the main window, and any sheet it still owns, while the rest of the fixture is
    // alive.
    void TearDown() override { m_window.reset(); }

    // Finds the sheet by its type among the window's children. A closed sheet stays a child until
    // its deletion runs, so a hidden one counts as none.
    template <typename Sheet> Sheet *sheet() const
    {
        Sheet *found = m_window->findChild<Sheet *>();
        return found && found->isVisible() ? found : nullptr;
    }

    // The sheet may be gone on return, so callers ask sheet() again instead of keeping the
    // pointer.
    template <typename Sheet> static void click(Sheet *sheet, const QString &button)
    {
        sheet->template findChild<QPushButton *>(button)->click();
        QTest::qWait(1); // lets a closed sheet go
    }

    static QStringList headings(const QAbstractItemView *list)
    {
        QStringList result;
        for (int column = 0; column < list->model()->columnCount(); ++column)
            result.append(heading(list, column));
        return result;
    }
};

// Does the same for tests without the fixture; it takes any dialog, so it needs no template.
void clickButton(QDialog *sheet, const QString &button)
{
    sheet->findChild<QPushButton *>(button)->click();
    QTest::qWait(1); // lets a closed sheet go
}

// The sheets stand on their own: they hand on what the user typed and leave the rest to the window.
TEST(NewBookmarkSheet, HandsOnOnlyAWellFormedAddress)
{
    MessageSink sink;
    QWidget window;
    // Deletes itself when it closes, which the guarded pointer shows by turning null.
    QPointer<Bookmark> bookmark = new Bookmark(&window);
    QSignalSpy accepted(bookmark.data(), &Bookmark::addressAccepted);
    bookmark->open();
    EXPECT_EQ(bookmark->size(), Bookmark::Size);
    EXPECT_EQ(bookmark->windowModality(), Qt::WindowModal);
    // All are refused: nothing at all, a bare host name, an address with a blank, one ending in a
    // carriage return, and two of other schemes.
    for (const QString &typed : { QString(), u"localhost"_s, u"http://a.example/a page"_s, u"www.a.example\r"_s,
             u"ftp://files.example/pub/"_s, u"javascript:void(a.b)"_s }) {
        SCOPED_TRACE(typed.toStdString());
        sink.clear();
        bookmark->addressField()->setText(typed);
        clickButton(bookmark, u"PushButton1"_s);
        EXPECT_EQ(sink.messages(), QStringList({ u"Bad address"_s }));
        // The sheet stays open with the text untouched so that it can be corrected. The next pass
        // needs it as well, hence the assertion.
        ASSERT_TRUE(bookmark && bookmark->isVisible());
        EXPECT_EQ(bookmark->addressField()->text(), typed);
    }
    EXPECT_TRUE(accepted.isEmpty());

    // An address without a scheme is accepted and handed on just as typed; nothing is put in front
    // of it here.
    bookmark->addressField()->setText(u"www.a.example/page"_s);
    clickButton(bookmark, u"PushButton1"_s);
    EXPECT_EQ(accepted.size(), 1);
    // value() gives an empty result when no signal came, so a failure is reported instead of
    // reading past the end.
    EXPECT_EQ(accepted.value(0).value(0).toString(), u"www.a.example/page"_s);
    EXPECT_TRUE(bookmark.isNull());
}

TEST(NewBookmarkSheet, CancelHandsOnNothing)
{
    QWidget window;
    QPointer<Bookmark> bookmark = new Bookmark(&window);
    QSignalSpy accepted(bookmark.data(), &Bookmark::addressAccepted);
    bookmark->open();
    // A good address, so that only the button can be the reason for the silence.
    bookmark->addressField()->setText(u"www.a.example"_s);
    clickButton(bookmark, u"PushButton2"_s);
    EXPECT_TRUE(bookmark.isNull());
    EXPECT_TRUE(accepted.isEmpty());
}

TEST(NewCategorySheet, HandsOnANameAsTypedAndNothingForAnEmptyOne)
{
    QWidget window;
    const struct {
        // What is typed and which button ends the sheet. PushButton1 accepts and PushButton2
        // cancels.
        QString typed, button;
        QStringList accepted;
    } cases[] = {
        { u"Work Sites"_s, u"PushButton1"_s, { u"Work Sites"_s } },
        { u" padded "_s, u"PushButton1"_s, { u" padded "_s } },
        { QString(), u"PushButton1"_s, {} },
        { u"Never"_s, u"PushButton2"_s, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QPointer<Category> category = new Category(&window);
        QStringList accepted;
        // Refers to the list of this pass, which is sound because the sheet is gone before the
        // pass ends.
        QObject::connect(category, &Category::nameAccepted, [&](const QString &name) { accepted << name; });
        category->open();
        EXPECT_EQ(category->size(), Category::Size);
        category->nameField()->setText(c.typed);
        clickButton(category, c.button);
        // An empty name closes the sheet too, unlike an empty address in the bookmark sheet; it
        // just hands on nothing.
        EXPECT_TRUE(category.isNull());
        // Blanks are kept here, even around the name; making a usable category name of it is left
        // to the window.
        EXPECT_EQ(accepted, c.accepted);
    }
}

TEST_F(DialogsTest, TitlePreferencesLinkAsksForTheSettingsOnPress)
{
    Main &window = open();
    window.showNewBookmarkSheet();
    QSignalSpy requested(&window, &Main::titlePreferencesRequested);
    LinkLabel *link = sheet<Bookmark>()->titlePreferencesLink();
    EXPECT_EQ(link->text(), u"Title preferences"_s);
    EXPECT_EQ(link->color(), QColor(0, 0, 255));
    // This link acts on the press already, so the signal is counted before the release.
    QTest::mousePress(link, Qt::LeftButton, {}, link->rect().center());
    EXPECT_EQ(requested.size(), 1);
    QTest::mouseRelease(link, Qt::LeftButton, {}, link->rect().center());
    // Asking for the settings does not close the sheet, and what was typed in it is not lost.
    EXPECT_NE(sheet<Bookmark>(), nullptr);
}

// The whole road: typed into the sheet, written at once with its placeholder title, then the page's
// title and the site's favicon arrive from the server.
TEST_F(DialogsTest, AddedBookmarkEndsWithThePagesTitleAndFavicon)
{
    LoopbackServer server;
    // The title holds an entity, and the list must later show the plain character: Loopback &
    // Page.
    server.route("/page", LoopbackServer::html("<html><head><title>Loopback &amp; Page</title></head></html>"));
    server.route("/favicon.ico", LoopbackServer::pngIcon(QColor(220, 20, 30)));
    // The 400 ms delay gives the placeholder title time to be seen.
    server.route("/slow", { .body = "<title>Late</title>", .delayMs = 400 });

    Main &window = open();
    window.showNewBookmarkSheet();
    sheet<Bookmark>()->addressField()->setText(server.url(u"/page"_s));
    click(sheet<Bookmark>(), u"PushButton1"_s);
    EXPECT_EQ(sheet<Bookmark>(), nullptr);
    // There was no category to put the bookmark into, so one was made right away, before any
    // answer from the server.
    EXPECT_EQ(window.categories().names(), QStringList({ u"Untitled"_s }));

    QTreeView *list = window.bookmarkList();
    // The title shows before the fetch as a whole is over, so the title is awaited first and the
    // icon's end after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return column(list) == QStringList({ u"Loopback & Page"_s }); }, 15'000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.retrieval().unfinished() == 0; }, 15'000));
    QTest::qWait(250); // the coalesced rebuild after the icon
    const QImage icon = list->model()->index(0, 0).data(Qt::DecorationRole).value<QImage>();
    EXPECT_EQ(icon.pixelColor(8, 8), QColor(220, 20, 30));
    // The second column shows scheme, host and port with a closing slash, without the path of the
    // page.
    EXPECT_EQ(column(list, 1), QStringList({ u"http://"_s + server.hostAndPort() + u"/"_s }));
    EXPECT_EQ(server.requestCount("/favicon.ico"), 1);

    // The placeholder shows before the page answers.
    window.showNewBookmarkSheet();
    sheet<Bookmark>()->addressField()->setText(server.url(u"/slow"_s));
    click(sheet<Bookmark>(), u"PushButton1"_s);
    settle();
    EXPECT_EQ(column(list), QStringList({ u"Loopback & Page"_s, BookmarkStore::PlaceholderTitle }));
    // The server is local to the test and goes before the window does, so no fetch may still be
    // running at the end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.retrieval().unfinished() == 0; }, 15'000));
}

// "Update" fetches the selected bookmarks again: the rows show them under way, then the new title,
// except where "Lock Entry" keeps the title typed in the details window.
TEST_F(DialogsTest, UpdateRefetchesTheSelectedBookmarksAndKeepsALockedTitle)
{
    LoopbackServer server;
    QByteArray title = "First";
    // The handler holds the title by reference, so assigning to it changes what the next fetch
    // gets. With Second, the page /a answers "Second /a".
    server.setHandler([&](const LoopbackServer::Request &request) {
        // No icons are served, so the titles are all that changes here.
        if (request.path.startsWith("/favicon"))
            return LoopbackServer::Reply { .status = 404 };
        // The delay keeps both rows under way long enough for the placeholders to be checked.
        return LoopbackServer::Reply { .body = "<title>" + title + " " + request.path + "</title>", .delayMs = 100 };
    });
    addCategory(u"Sites"_s, {});
    {
        BookmarkStore store(db(), {});
        store.insertPlaceholder(u"Sites"_s, u"1"_s, server.url(u"/a"_s));
        store.insertPlaceholder(u"Sites"_s, u"2"_s, server.url(u"/b"_s));
        // Giving the placeholder bookmark a title of its own is what locks it.
        store.SaveMark(u"Sites"_s, u"2"_s, u"Mine"_s, server.url(u"/b"_s), {});
    }
    Main &window = open();
    QTreeView *list = window.bookmarkList();

    // The details window shows the lock the edit set, and clearing it lets the next fetch in.
    select(list, { 1 });
    window.EditMark();
    ASSERT_NE(window.details(), nullptr);
    EXPECT_TRUE(window.details()->lockEntry()->isChecked());
    window.details()->BMTitle()->setText(u"Mine"_s);
    // Saves with the lock still ticked, so the title Mine has to outlast the next fetch.
    window.details()->PushButton1_Action();
    EXPECT_EQ(window.details(), nullptr);

    title = "Second";
    list->selectAll();
    window.ToolRelay(5);
    settle();
    // While a fetch runs, a locked row shows the placeholder as well; its own title returns
    // afterwards.
    EXPECT_EQ(column(list), QStringList({ BookmarkStore::PlaceholderTitle, BookmarkStore::PlaceholderTitle }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return column(list) == QStringList({ u"Second /a"_s, u"Mine"_s }); }, 15'000));

    // Typing a title ticks the lock; untick it and the title is fetched again.
    list->clearSelection();
    select(list, { 1 });
    window.EditMark();
    Details *details = window.details();
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->lockEntry()->isChecked());
    details->lockEntry()->setChecked(false);
    details->PushButton1_Action();
    // Read back from the database, as the next fetch goes by what is stored there.
    EXPECT_FALSE(BookmarkStore(db(), {}).details(u"Sites"_s, u"2"_s).life.titleLocked);
    title = "Third";
    list->selectAll();
    window.ToolRelay(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return column(list) == QStringList({ u"Third /a"_s, u"Third /b"_s }); }, 15'000));
    // One request for each update: the locked entry was fetched too, only its title was kept.
    EXPECT_EQ(server.requestCount("/b"), 2);

    list->clearSelection();
    select(list, { 0 });
    window.EditMark();
    ASSERT_NE(window.details(), nullptr);
    // Real key presses count as typing and tick the lock at once, before anything is saved.
    QTest::keyClicks(window.details()->BMTitle(), u" edited"_s);
    EXPECT_TRUE(window.details()->lockEntry()->isChecked());
    EXPECT_FALSE(window.details()->findChild<QLabel *>(u"StaticText36"_s)->text().isEmpty()) << "last fetched";
}

TEST_F(DialogsTest, CategorySheetMakesTheCategoryInTheWindow)
{
    Main &window = open();
    window.showNewCategorySheet();
    sheet<Category>()->nameField()->setText(u"Work Sites"_s);
    click(sheet<Category>(), u"PushButton1"_s);
    EXPECT_EQ(sheet<Category>(), nullptr);
    // The window drops the blank from the name the sheet handed on.
    EXPECT_EQ(window.categories().names(), QStringList({ u"WorkSites"_s }));
    EXPECT_EQ(column(window.categoryList(), 1), QStringList({ u"WorkSites"_s }));
}

TEST_F(DialogsTest, ColumnsSheetPlacesFourteenBoxesInTwoColumns)
{
    Main &window = open();
    window.showViewOptionsSheet();
    Columns *columns = sheet<Columns>();
    ASSERT_NE(columns, nullptr);
    EXPECT_EQ(columns->windowTitle(), u"View Options"_s);
    EXPECT_EQ(columns->size(), Columns::Size);
    // Box 0 stands for the domain, which is always shown; it exists but offers no choice.
    EXPECT_FALSE(columns->box(0)->isVisible());
    EXPECT_EQ(columns->box(0)->text(), u"Domain"_s);

    const QStringList captions = { u"Address"_s, u"Visits"_s, u"Description"_s, u"Keywords"_s, u"Notes"_s,
        u"Server Location"_s, u"Status"_s, u"Rating"_s, u"Last Visit"_s, u"Date Created"_s, u"Date Modified"_s,
        u"Category"_s, u"Last Update"_s, u"Username"_s };
    // Counts the visible boxes among all of them, so the hidden box 0 makes no fifteenth.
    int visible = 0;
    for (QCheckBox *box : columns->findChildren<QCheckBox *>())
        visible += box->isVisible();
    EXPECT_EQ(visible, 14);
    for (int i = 1; i <= 14; ++i) {
        SCOPED_TRACE(i);
        QCheckBox *box = columns->box(i);
        EXPECT_EQ(box->text(), captions[i - 1]);
        EXPECT_FALSE(box->isChecked());
        // Nine boxes fill the left column, then the count starts again at the top: box 10 is at 20
        // + 200 - 180 = 40, level with box 1.
        const QPoint expected = i < 10 ? QPoint(30, 20 + 20 * i) : QPoint(156, 20 + 20 * i - 180);
        EXPECT_EQ(box->pos(), expected);
        EXPECT_LE(box->geometry().right(), Columns::Size.width());
    }
    // Fixed numbers for the last box of each column, as a check on the formula itself.
    EXPECT_EQ(columns->box(9)->pos(), QPoint(30, 200));
    EXPECT_EQ(columns->box(14)->pos(), QPoint(156, 120));
}

TEST_F(DialogsTest, ColumnsChoiceIsShownStoredAndKept)
{
    addCategory(u"Sites"_s, { u"a"_s });
    BookmarkStore(db(), {}).SaveMark(u"Sites"_s, u"a"_s, u"a"_s, u"http://a.example/page"_s, u"A note"_s);
    Main &window = open();
    QTreeView *list = window.bookmarkList();
    EXPECT_EQ(headings(list), QStringList({ u"Title"_s, u"Domain"_s }));

    // Cancel changes nothing.
    window.showViewOptionsSheet();
    sheet<Columns>()->box(1)->setChecked(true);
    click(sheet<Columns>(), u"PushButton2"_s);
    EXPECT_EQ(headings(list), QStringList({ u"Title"_s, u"Domain"_s }));

    window.showViewOptionsSheet();
    // Address, Notes, Category and Username. They appear after Title and Domain in the order of
    // their boxes.
    for (int i : { 1, 5, 12, 14 })
        sheet<Columns>()->box(i)->setChecked(true);
    click(sheet<Columns>(), u"PushButton1"_s);
    settle();
    EXPECT_EQ(headings(list),
        QStringList({ u"Title"_s, u"Domain"_s, u"Address"_s, u"Notes"_s, u"Category"_s, u"Username"_s }));
    QStringList cells;
    for (int k = 0; k < list->model()->columnCount(); ++k)
        cells.append(list->model()->index(0, k).data().toString());
    // The cells follow the headings: title, domain, address, note, category, and an empty
    // username.
    EXPECT_EQ(cells,
        QStringList(
            { u"a"_s, u"http://a.example/"_s, u"http://a.example/page"_s, u"A note"_s, u"Sites"_s, QString() }));

    // Kept in the settings document, and shown by the next window and the next sheet.
    plistDict *stored = m_state.prefs().root->child(u"Windows"_s)->child(u"Columns"_s);
    EXPECT_TRUE(stored->GetBoolean(u"Address"_s));
    // A column left off is stored as false or reads as false; either way it stays hidden.
    EXPECT_FALSE(stored->GetBoolean(u"Visits"_s));
    EXPECT_TRUE(stored->GetBoolean(u"Username"_s));
    m_state.prefs().Save();
    // A second document on the same file proves that the choice reached the disk and not just the
    // shared tree.
    plist reread(m_home.settingsFile());
    EXPECT_EQ(BookmarkColumns::load(reread.root->child(u"Windows"_s)), window.shownColumns());

    m_window.reset();
    Main &next = open();
    // Title and Domain plus the four chosen columns.
    EXPECT_EQ(headings(next.bookmarkList()).size(), 6);
    next.showViewOptionsSheet();
    EXPECT_TRUE(sheet<Columns>()->box(12)->isChecked());
    EXPECT_FALSE(sheet<Columns>()->box(2)->isChecked());
}

TEST(BookmarkColumns, StoredValuesOfOtherTypesCountAsOff)
{
    // There is no such file, so the document starts without stored columns, and nothing here is
    // saved.
    plist document(u"/nonexistent/settings.plist"_s);
    plistDict *windows = document.root->child(u"Windows"_s);
    EXPECT_EQ(BookmarkColumns::load(windows).count(true), 1); // Domain alone
    // A text is not a boolean, even one that reads like a yes, so Address stays off while Notes is
    // taken.
    windows->child(u"Columns"_s)->SetString(u"Address"_s, u"yes"_s);
    windows->child(u"Columns"_s)->SetBoolean(u"Notes"_s, true);
    const QList<bool> loaded = BookmarkColumns::load(windows);
    EXPECT_FALSE(loaded[1]);
    EXPECT_TRUE(loaded[5]);
    QList<bool> shown(BookmarkColumns::Count, false);
    shown[1] = true;
    BookmarkColumns::store(windows, shown);
    // Storing replaces the earlier choice, so Notes is off again. Domain is on although shown[0]
    // was false, because loading always includes it.
    EXPECT_EQ(BookmarkColumns::shownIndexes(BookmarkColumns::load(windows)), QList<int>({ 0, 1 }));

    windows->Remove(u"Columns"_s);
    // With a text where the dictionary should be, loading falls back to Domain alone, and storing
    // puts a proper dictionary in its place.
    windows->SetString(u"Columns"_s, u"not a dictionary"_s);
    EXPECT_EQ(BookmarkColumns::load(windows).count(true), 1);
    BookmarkColumns::store(windows, shown);
    EXPECT_EQ(BookmarkColumns::shownIndexes(BookmarkColumns::load(windows)), QList<int>({ 0, 1 }));
}

TEST_F(DialogsTest, FirstUseOffersTheSetupOrTheDefaults)
{
    Main &window = open();
    QSignalSpy setup(&window, &Main::initialSetupRequested);
    QSignalSpy defaults(&window, &Main::defaultsChosen);
    // Each pass presses one button and expects one signal of the matching spy; the window must be
    // able to show the sheet a second time.
    for (const auto &[button, wanted] :
        { std::pair(u"PushButton1"_s, &setup), std::pair(u"PushButton2"_s, &defaults) }) {
        SCOPED_TRACE(button.toStdString());
        window.showFirstUse();
        FirstUse *welcome = sheet<FirstUse>();
        ASSERT_NE(welcome, nullptr);
        EXPECT_EQ(welcome->size(), FirstUse::Size);
        EXPECT_EQ(welcome->findChild<QLabel *>(u"StaticText1"_s)->text(), u"Welcome to Pellux Pro"_s);
        EXPECT_TRUE(welcome->findChild<QLabel *>(u"StaticText1"_s)->font().bold());
        EXPECT_TRUE(welcome->findChild<QLabel *>(u"StaticText2"_s)
                        ->text()
                        .startsWith(u"It appears that you are a first time user.\n"_s));
        click(welcome, button);
        EXPECT_EQ(sheet<FirstUse>(), nullptr);
        EXPECT_EQ(wanted->size(), 1);
    }
    // Checked again after both passes: a button that also sent the other's signal would make one
    // of these 2.
    EXPECT_EQ(setup.size(), 1);
    EXPECT_EQ(defaults.size(), 1);
}

} // namespace
