/*
 * Drives the details window of a bookmark, mostly through the main window and at the end alone.
 * The details window shows fields and asks for steps and saves; the main window moves the
 * selection, reloads the fields and writes to the store. A typical test puts categories into the
 * database, opens the main window, edits one row, works a control, then compares fields, list,
 * store and reported messages. Closing and list rebuilding finish in the event loop, so the tests
 * let it run before they look at those results.
 */
#include "openmain.h"

#include "app/additions.h"
#include "store/database.h"
#include "support/loopbackserver.h"
#include "ui/details.h"
#include "ui/linklabel.h"
#include "ui/resources.h"
#include "ui/searchfield.h"
#include "ui/toolbutton.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>

using namespace Qt::Literals::StringLiterals;

namespace {

// Adds to the main-window fixture the steps these tests share. The reference from editRow() holds
// only until the details window closes; after that it has to be fetched again.
class DetailsTest : public OpenMainTest {
protected:
    // Opens the details of one row of the bookmark list, as the "Info" tool does.
    Details &editRow(int row)
    {
        // Without this, rows selected earlier could stay selected, and EditMark() would not face
        // exactly the one row asked for.
        m_window->bookmarkList()->clearSelection();
        select(m_window->bookmarkList(), { row });
        m_window->EditMark();
        Details *details = m_window->details();
        EXPECT_NE(details, nullptr);
        return *details;
    }

    QList<int> selectedRows() const
    {
        // Rows are visited from the top, so the result is ascending whatever the order of
        // selection.
        QList<int> rows;
        for (int row = 0; row < rowCount(m_window->bookmarkList()); ++row)
            if (isSelected(m_window->bookmarkList(), row))
                rows.append(row);
        return rows;
    }

    // Renders the widget into an image of its own, so other windows covering it do not matter. The
    // point is used as an image pixel, which matches widget coordinates at a device pixel ratio of
    // one.
    static QColor pixel(QWidget *widget, QPoint at) { return widget->grab().toImage().pixelColor(at); }
};

TEST_F(DetailsTest, EditMarkFillsTheBookmarksFieldsAndLeavesTheOthersEmpty)
{
    addCategory(u"Sites"_s, { u"a"_s, u"b"_s, u"c"_s });
    BookmarkStore store(db(), {});
    // The order matters: SaveMark comes second, so its address, the one ending in /page, is the
    // one shown. The description and keywords written here survive it.
    store.updatePage(u"Sites"_s, u"b"_s, { u"Bee"_s, u"alpha, beta ,gamma"_s, u"About b"_s, u"http://b.example/"_s });
    store.SaveMark(u"Sites"_s, u"b"_s, u"Bee"_s, u"http://b.example/page"_s, u"Note of b"_s);
    open();

    // Row 1 is b, with a neighbour on either side, which is why both tools are enabled below.
    Details &details = editRow(1);
    EXPECT_EQ(details.windowTitle(), u"Edit Bookmark"_s);
    EXPECT_TRUE(details.isModal());
    EXPECT_EQ(details.size(), Details::Size);
    EXPECT_EQ(details.BMTitle()->text(), u"Bee"_s);
    EXPECT_EQ(details.BMAddress()->toPlainText(), u"http://b.example/page"_s);
    EXPECT_EQ(details.BMNote()->toPlainText(), u"Note of b"_s);
    EXPECT_EQ(details.BMDescription()->text(), u"About b"_s);
    QStringList keywords;
    for (int row = 0; row < details.BMKeywords()->count(); ++row)
        keywords.append(details.BMKeywords()->item(row)->text());
    // The stored text "alpha, beta ,gamma" is split at its commas, and the blanks around each word
    // are dropped.
    EXPECT_EQ(keywords, QStringList({ u"alpha"_s, u"beta"_s, u"gamma"_s }));
    EXPECT_TRUE(details.toolbar(1)->isEnabled());
    EXPECT_TRUE(details.toolbar(2)->isEnabled());

    QStringList tabs;
    for (int tab = 0; tab < details.tabPanel()->count(); ++tab)
        tabs.append(details.tabPanel()->tabText(tab));
    // Other tests pick tabs by number, General as 0 and Server as 3, so they depend on this order.
    EXPECT_EQ(tabs, QStringList({ u"General"_s, u"Website"_s, u"Domain"_s, u"Server"_s, u"Settings"_s }));
    // Added just now, never fetched nor opened; no address of its server is kept.
    const auto value = [&details](const char *name) { return details.findChild<QLabel *>(QLatin1String(name))->text(); };
    EXPECT_FALSE(value("StaticText21").isEmpty());
    for (const char *empty : { "StaticText36", "StaticText38", "StaticText42" })
        EXPECT_TRUE(value(empty).isEmpty()) << empty;
    // Unlike the labels just checked, this one shows a zero instead of staying blank.
    EXPECT_EQ(value("StaticText40"), u"0"_s);
    // The title was already Bee when SaveMark wrote it, and the entry is not locked.
    EXPECT_FALSE(details.lockEntry()->isChecked());
    EXPECT_EQ(details.findChild<QLineEdit *>(u"EditField2"_s)->echoMode(), QLineEdit::Password);

    // Another bookmark reloads the same window from scratch.
    Details &again = editRow(2);
    // The window is reused rather than made anew, so whatever c lacks must be cleared. Otherwise
    // b's keywords and note would still stand in the fields.
    EXPECT_EQ(&again, &details);
    EXPECT_EQ(again.BMTitle()->text(), u"c"_s);
    EXPECT_EQ(again.BMKeywords()->count(), 0);
    EXPECT_TRUE(again.BMNote()->toPlainText().isEmpty());
}

// The General and Server tabs show what the bookmark's fetches left, and the wheel turns only while
// one is under way.
TEST_F(DetailsTest, ShowsTheIconHealthAndServerAddressTheFetchesLeft)
{
    LoopbackServer server;
    // The routes are in place before the fetch starts. The page's title differs from the
    // bookmark's, which shows later whether a fetch touches the field being edited.
    server.route("/page", LoopbackServer::html("<title>Fetched</title>"));
    server.route("/favicon.ico", LoopbackServer::pngIcon(Qt::red));
    addCategory(u"Sites"_s, { u"a"_s });
    BookmarkStore(db(), {}).SaveMark(u"Sites"_s, u"a"_s, u"a"_s, server.url(u"/page"_s), {});
    Main &window = open();

    Details *details = &editRow(0);
    // A widget on a tab that is not current never counts as visible, so the Server tab has to be
    // in front for the visibility checks.
    details->tabPanel()->setCurrentIndex(3);
    // The well is not empty before any icon was fetched; it shows a general picture.
    const QImage generic = details->faviconWell()->pixmap().toImage();
    EXPECT_FALSE(generic.isNull());
    EXPECT_TRUE(details->serverStatus()->text().isEmpty()); // never checked
    EXPECT_TRUE(details->ipAddress()->text().isEmpty());
    EXPECT_FALSE(details->statusWheelTurning());
    details->reject();

    // "Update" fetches it again: its window, opened meanwhile, shows the fetch under way until it ends.
    QTest::mouseClick(window.tools()[4], Qt::LeftButton, {}, QPoint(5, 5));
    // The fetch has to be running before the window opens, or the turning wheel below could not be
    // seen.
    ASSERT_TRUE(window.retrieval().isUnderWay(u"Sites"_s, u"a"_s));
    // The earlier window was closed, so the pointer is taken afresh.
    details = &editRow(0);
    details->tabPanel()->setCurrentIndex(3);
    EXPECT_TRUE(details->statusWheelTurning());
    EXPECT_FALSE(details->serverStatus()->isVisible());
    // Waiting runs the event loop, through which the answers arrive; the limit of 20 seconds only
    // bounds a failure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.retrieval().isUnderWay(u"Sites"_s, u"a"_s); }, 20'000));
    EXPECT_FALSE(details->statusWheelTurning());
    EXPECT_TRUE(details->serverStatus()->isVisible());
    const QString checked = details->findChild<QLabel *>(u"StaticText36"_s)->text();
    EXPECT_FALSE(checked.isEmpty());
    // The status quotes the very time shown in the other label, so both must be formatted alike.
    EXPECT_EQ(details->serverStatus()->text(), u"OK (checked %1)"_s.arg(checked));
    EXPECT_EQ(details->ipAddress()->text(), u"127.0.0.1"_s);
    EXPECT_EQ(details->faviconWell()->pixmap().toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(details->BMTitle()->text(), u"a"_s); // the fields being edited stay as they were
    details->reject();

    // A later check replaces the status and its time but not the server address, which is still
    // shown afterwards.
    BookmarkStore(db(), {}).recordCheck(u"Sites"_s, u"a"_s, QDateTime::currentDateTimeUtc(), u"Gone (410)"_s);
    details = &editRow(0);
    // Only the beginning is compared because the time that follows varies.
    EXPECT_TRUE(details->serverStatus()->text().startsWith(u"Gone (410) (checked "_s));
    EXPECT_EQ(details->ipAddress()->text(), u"127.0.0.1"_s);
}

TEST_F(DetailsTest, ToolsAreDisabledAtTheEndsOfTheList)
{
    // Previous is enabled when the row is above 0, Next when it is below rows - 1. With three
    // rows, row 1 enables both; with a single row, 0 is first and last at once and enables
    // neither.
    const struct Case {
        int rows;
        int selected;
        bool previous;
        bool next;
    } cases[] = { { 3, 0, false, true }, { 3, 1, true, true }, { 3, 2, true, false }, { 1, 0, false, false } };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, row " << c.selected);
        const QString category = u"Rows%1"_s.arg(c.rows);
        // Only the first pass opens the main window, and both categories must be in the database
        // by then. Later passes just switch between them.
        if (!m_window) {
            addCategory(u"Rows1"_s, { u"only"_s });
            addCategory(u"Rows3"_s, { u"a"_s, u"b"_s, u"c"_s });
            open();
        }
        // The names stand in column 1 of the category list, so that column is searched.
        m_window->categoryList()->setCurrentItem(m_window->categoryList()->findItems(category, Qt::MatchExactly, 1)[0]);
        // The bookmark list has to show the new category before a row of it is selected.
        settle();
        Details &details = editRow(c.selected);
        EXPECT_EQ(details.toolbar(1)->isEnabled(), c.previous);
        EXPECT_EQ(details.toolbar(2)->isEnabled(), c.next);
    }
}

TEST_F(DetailsTest, NextAndPreviousStepThroughTheListEvenWhenReleasedOutside)
{
    addCategory(u"Sites"_s, { u"a"_s, u"b"_s, u"c"_s });
    open();
    Details &details = editRow(0);
    EXPECT_FALSE(details.toolbar(1)->isEnabled());

    ToolButton *next = details.toolbar(2);
    QTest::mousePress(next, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(next->isDown());
    // The release lies left of and below the tool and still steps, unlike the favicon link, which
    // needs the release inside it.
    QTest::mouseRelease(next, Qt::LeftButton, {}, QPoint(-40, 60));
    // Stepping reloads the same window; the reference stays good through all the clicks here.
    EXPECT_EQ(m_window->details(), &details);
    EXPECT_EQ(selectedRows(), QList<int>({ 1 }));
    EXPECT_TRUE(details.toolbar(1)->isEnabled());
    EXPECT_EQ(details.BMTitle()->text(), u"b"_s);

    QTest::mouseClick(details.toolbar(2), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(selectedRows(), QList<int>({ 2 }));
    EXPECT_FALSE(details.toolbar(2)->isEnabled());
    EXPECT_EQ(details.BMTitle()->text(), u"c"_s);

    // From row 2 two clicks lead over row 1 back to row 0, where Previous is disabled again.
    QTest::mouseClick(details.toolbar(1), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(details.toolbar(1), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(selectedRows(), QList<int>({ 0 }));
    EXPECT_EQ(details.BMTitle()->text(), u"a"_s);
    EXPECT_FALSE(details.toolbar(1)->isEnabled());
    EXPECT_TRUE(details.toolbar(2)->isEnabled());
}

TEST_F(DetailsTest, AToolPastTheEndDisablesItselfAndChangesNothing)
{
    addCategory(u"Sites"_s, { u"a"_s, u"b"_s });
    open();
    // The two ends: Previous (1) on the first row and Next (2) on the last of two.
    for (const auto &[row, element] : { std::pair(0, 1), std::pair(1, 2) }) {
        SCOPED_TRACE(row);
        Details &details = editRow(row);
        details.BMTitle()->setText(u"edited"_s);
        // At the end of the list the tool is already disabled, so it is enabled by hand to show
        // that the request itself is harmless and disables it again.
        details.toolbar(element)->setEnabled(true);
        details.ToolRelay(element);
        EXPECT_FALSE(details.toolbar(element)->isEnabled());
        EXPECT_EQ(selectedRows(), QList<int>({ row }));
        // A step would have reloaded the fields and wiped this text, so its survival shows that no
        // reload took place.
        EXPECT_EQ(details.BMTitle()->text(), u"edited"_s);
    }
}

TEST_F(DetailsTest, SaveNeedsAnAddressAndEditMode)
{
    addCategory(u"Sites"_s, { u"a"_s });
    open();
    Details &details = editRow(0);
    // Becomes null once the window is deleted, which is how the closing is observed; the plain
    // reference must not be used after that.
    QPointer<Details> window = &details;
    auto *save = details.findChild<QPushButton *>(u"PushButton1"_s);
    BookmarkStore store(db(), {});

    details.BMTitle()->setText(u"Changed"_s);
    details.BMAddress()->clear();
    // An empty address is reported, the window stays open and the store keeps the old title.
    save->click();
    EXPECT_EQ(m_sink.messages(), QStringList({ u"Address cannot be left empty."_s }));
    EXPECT_TRUE(details.isVisible());
    EXPECT_EQ(store.details(u"Sites"_s, u"a"_s).title, u"a"_s);

    // Now the address passes, and only the window title keeps the save from happening. That
    // refusal is silent: the count stays at the one message from before.
    details.BMAddress()->setPlainText(u" "_s);
    details.setWindowTitle(u"Something else"_s);
    save->click();
    EXPECT_EQ(m_sink.messages().size(), 1);
    EXPECT_TRUE(details.isVisible());
    EXPECT_EQ(store.details(u"Sites"_s, u"a"_s).title, u"a"_s);

    // The title is compared ignoring case; an address of one blank is an address.
    details.setWindowTitle(u"EDIT bookmark"_s);
    details.BMNote()->setPlainText(u"first line\rsecond"_s);
    save->click();
    // The deletion is deferred, so the event loop has to run once before the pointer turns null.
    QTest::qWait(1);
    EXPECT_TRUE(window.isNull());
    const BookmarkDetails saved = store.details(u"Sites"_s, u"a"_s);
    EXPECT_EQ(saved.title, u"Changed"_s);
    EXPECT_EQ(saved.address, u" "_s);
    // The text edit hands a line break back as a line feed, so the saving side has to turn it into
    // the carriage return that is stored.
    EXPECT_EQ(saved.note, u"first line\rsecond"_s);
    // The list is rebuilt from the event loop, so its new title shows only after this.
    settle();
    EXPECT_EQ(column(m_window->bookmarkList()), QStringList({ u"Changed"_s }));
}

TEST_F(DetailsTest, SaveThatCannotWriteTellsTheUserAndKeepsTheEdits)
{
    // Meanwhile the bookmark went, or its whole category, through another window or program.
    const struct {
        // Names the pass in a failure; the statement does the damage, and the message is what the
        // user should then be told.
        const char *name;
        QString statement;
        QString message;
    } cases[] = {
        { "bookmark deleted", u"DELETE FROM \"Sites\""_s, u"The record no longer exists."_s },
        { "category dropped", u"DROP TABLE \"Sites\""_s, u"no such table: Sites"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass damages the table, so each makes it afresh and opens the window on it.
        addCategory(u"Sites"_s, { u"a"_s });
        open();
        Details &details = editRow(0);
        QPointer<Details> window = &details;
        details.BMTitle()->setText(u"Edited title"_s);
        details.BMNote()->setPlainText(u"Edited note"_s);
        // Runs after the fields were loaded, so the opening succeeds and only the save meets the
        // damage.
        ASSERT_TRUE(db().execute(c.statement));
        // Leaves the list of messages to the save alone.
        m_sink.clear();

        details.findChild<QPushButton *>(u"PushButton1"_s)->click();
        // A window that had closed would be deleted in this time, so a pointer that is still set
        // shows it stayed.
        QTest::qWait(1);
        ASSERT_FALSE(window.isNull());
        EXPECT_TRUE(details.isVisible());
        // A deleted row is reported in the program's own words, a dropped table in those of the
        // database.
        EXPECT_EQ(m_sink.messages(), QStringList({ c.message }));
        EXPECT_EQ(details.BMTitle()->text(), u"Edited title"_s);
        EXPECT_EQ(details.BMNote()->toPlainText(), u"Edited note"_s);
        details.reject();
        // The first case leaves an empty table and the second none, hence IF EXISTS; the next pass
        // can then make the category again.
        db().execute(u"DROP TABLE IF EXISTS \"Sites\""_s);
    }
}

TEST_F(DetailsTest, SearchResultsShowAndSaveTheBookmarkOfTheirOwnCategory)
{
    // The same handle in two categories, told apart by address and note.
    addCategory(u"Alpha"_s, { u"apple"_s, u"apricot"_s });
    addCategory(u"Beta"_s, { u"apple"_s });
    BookmarkStore store(db(), {});
    store.SaveMark(u"Alpha"_s, u"apple"_s, u"apple"_s, u"http://apple.example/alpha"_s, u"Alpha's note"_s);
    store.SaveMark(u"Beta"_s, u"apple"_s, u"apple"_s, u"http://apple.example/beta"_s, u"Beta's note"_s);
    open();
    // A search lists matches from all categories and shows the category in column 1, where a plain
    // listing has the domain.
    m_window->searchField()->setText(u"apple"_s);
    settle();
    ASSERT_EQ(column(m_window->bookmarkList(), 1), QStringList({ u"Alpha"_s, u"Beta"_s }));

    // Row 1 is Beta's apple. The handle alone would also fit Alpha's, so the row has to carry its
    // category.
    Details &details = editRow(1);
    EXPECT_EQ(details.BMAddress()->toPlainText(), u"http://apple.example/beta"_s);
    EXPECT_EQ(details.BMNote()->toPlainText(), u"Beta's note"_s);
    details.ToolRelay(1); // Previous: the other category's row
    EXPECT_EQ(details.BMNote()->toPlainText(), u"Alpha's note"_s);
    details.ToolRelay(2);
    EXPECT_EQ(details.BMNote()->toPlainText(), u"Beta's note"_s);

    details.BMTitle()->setText(u"Beta's apple"_s);
    details.findChild<QPushButton *>(u"PushButton1"_s)->click();
    // Had the save gone by handle alone, Alpha's title would have changed as well.
    EXPECT_EQ(store.details(u"Beta"_s, u"apple"_s).title, u"Beta's apple"_s);
    EXPECT_EQ(store.details(u"Alpha"_s, u"apple"_s).title, u"apple"_s);
    EXPECT_EQ(store.details(u"Alpha"_s, u"apple"_s).note, u"Alpha's note"_s);
    settle();
    // The search is still in force after the save, and the new title still contains the word.
    EXPECT_EQ(column(m_window->bookmarkList()), QStringList({ u"apple"_s, u"Beta's apple"_s }));
}

TEST_F(DetailsTest, SavesTheBookmarkItShowsWhereverTheSelectionWentMeanwhile)
{
    addCategory(u"Alpha"_s, { u"a1"_s, u"a2"_s });
    addCategory(u"Beta"_s, { u"b1"_s, u"b2"_s });
    open();
    Details &details = editRow(1);
    details.BMTitle()->setText(u"Second of Alpha"_s);
    // Meanwhile the main window lists the other category, its second row selected.
    m_window->categoryList()->setCurrentItem(m_window->categoryList()->topLevelItem(1));
    settle();
    // The selection below means nothing until the list shows Beta, so this stops the test if it
    // has not switched.
    ASSERT_EQ(column(m_window->bookmarkList()), QStringList({ u"b1"_s, u"b2"_s }));
    // Again the second row, so a save that went by row number or by the present selection would
    // hit b2.
    select(m_window->bookmarkList(), { 1 });
    details.findChild<QPushButton *>(u"PushButton1"_s)->click();
    BookmarkStore store(db(), {});
    // The window keeps the category and handle it was loaded with and saves to those.
    EXPECT_EQ(store.details(u"Alpha"_s, u"a2"_s).title, u"Second of Alpha"_s);
    EXPECT_EQ(store.details(u"Beta"_s, u"b2"_s).title, u"b2"_s);
}

TEST_F(DetailsTest, ReturnInTheBookmarkListOpensTheSelectedBookmark)
{
    addCategory(u"Sites"_s, { u"a"_s, u"b"_s });
    open();
    QTreeView *list = m_window->bookmarkList();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    // Return acts on the selection, so the test first makes sure that the arrow keys ended on b.
    ASSERT_EQ(m_window->selectedHandles(), QStringList { u"b"_s });
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_NE(m_window->details(), nullptr);
    EXPECT_EQ(m_window->details()->BMTitle()->text(), u"b"_s);
}

TEST_F(DetailsTest, CancelClosesWithoutSaving)
{
    addCategory(u"Sites"_s, { u"a"_s });
    open();
    Details &details = editRow(0);
    details.BMTitle()->setText(u"Changed"_s);
    details.findChild<QPushButton *>(u"PushButton2"_s)->click();
    // The main window gives up the details window at once, without waiting for the event loop.
    EXPECT_EQ(m_window->details(), nullptr);
    EXPECT_EQ(BookmarkStore(db(), {}).details(u"Sites"_s, u"a"_s).title, u"a"_s);
}

TEST_F(DetailsTest, FaviconPreferencesOpensOnlyOnAReleaseStrictlyInside)
{
    addCategory(u"Sites"_s, { u"a"_s });
    open();
    Details &details = editRow(0);
    // The link stands on the first tab, which is brought to the front before its size is used and
    // the mouse is sent to it.
    details.tabPanel()->setCurrentIndex(0);
    LinkLabel *link = details.faviconLink();
    // The colour at the start differs from the plain blue that any release leaves behind, as
    // checked in the loop.
    EXPECT_EQ(link->color(), QColor(5, 36, 255));
    // Watches the main window, so the request must have travelled from the link through the
    // details window.
    QSignalSpy requested(m_window.get(), &Main::faviconPreferencesRequested);

    const QPoint inside = link->rect().center();
    // Strictly inside means x and y above 0 and below the width and height. Hence (1, 1) opens,
    // while x = 0 or y = height does not.
    const struct Case {
        QPoint release;
        int opened;
    } cases[] = {
        { inside, 1 },
        { QPoint(0, inside.y()), 0 }, // on the left edge
        { QPoint(inside.x(), link->height()), 0 }, // on the bottom edge
        { QPoint(link->width() + 20, inside.y()), 0 },
        { QPoint(1, 1), 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.release.x() << "," << c.release.y());
        // Starts the count afresh, so that each release is judged by itself.
        requested.clear();
        QTest::mousePress(link, Qt::LeftButton, {}, inside);
        EXPECT_EQ(link->color(), QColor(Qt::black));
        QTest::mouseRelease(link, Qt::LeftButton, {}, c.release);
        EXPECT_EQ(requested.size(), c.opened);
        // The colour returns on every release, whether or not it opened anything.
        EXPECT_EQ(link->color(), QColor(0, 0, 255));
    }
}

TEST_F(DetailsTest, ToolsStandAtTheBottomLeftWithPressedAndDisabledLooks)
{
    addCategory(u"Sites"_s, { u"a"_s, u"b"_s });
    open();
    Details &details = editRow(0);
    // The width depends on the font, so the expected places are computed from it instead of being
    // fixed.
    const int previousWidth = ToolButton::widthFor(u"Previous"_s);
    EXPECT_EQ(details.toolbarText(), QStringList({ u"Previous"_s, u"Next"_s }));
    EXPECT_EQ(details.toolbar(1)->geometry(), QRect(10, 362, previousWidth, 19));
    // Next follows Previous at a gap of 13: were Previous 70 wide, Next would begin at 10 + 70 +
    // 13 = 93.
    EXPECT_EQ(details.toolbar(2)->geometry(), QRect(10 + previousWidth + 13, 362, ToolButton::widthFor(u"Next"_s), 19));

    // An opaque pixel of each icon: as drawn, washed with white while disabled, darkened by black
    // at one third while pressed.
    const auto opaquePixel = [](int picture) {
        // In the mask black means opaque. The scan goes row by row and returns the first such
        // pixel with its colour, or (-1, -1) if there is none, which the assertions below catch.
        const MaskedPicture icon = Additions::DrawMe(Resources::picture(picture), 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (icon.mask().pixelColor(x, y).value() == 0)
                    return std::pair(QPoint(x, y), icon.image().pixelColor(x, y));
        return std::pair(QPoint(-1, -1), QColor());
    };
    // Allows two steps per channel, as blending rounds to whole numbers.
    const auto near = [](const QColor &actual, double r, double g, double b) {
        return std::abs(actual.red() - r) <= 2 && std::abs(actual.green() - g) <= 2 && std::abs(actual.blue() - b) <= 2;
    };
    // The point is used unchanged on the tool, which relies on the icon being drawn at the tool's
    // top left corner.
    const auto [backAt, back] = opaquePixel(Resources::GoBacksmall);
    ASSERT_GE(backAt.x(), 0);
    // A channel moves this share of its way to 255: 100 becomes 100 + 155 * 155 / 255, about 194.
    const double washed = 155.0 / 255.0;
    EXPECT_TRUE(near(pixel(details.toolbar(1), backAt), back.red() + (255 - back.red()) * washed,
        back.green() + (255 - back.green()) * washed, back.blue() + (255 - back.blue()) * washed));

    const auto [nextAt, forward] = opaquePixel(Resources::GoForwardsmall);
    ASSERT_GE(nextAt.x(), 0);
    EXPECT_TRUE(near(pixel(details.toolbar(2), nextAt), forward.red(), forward.green(), forward.blue()));
    // Not released before the pixel is read, since the dark look lasts only while the button is
    // down.
    QTest::mousePress(details.toolbar(2), Qt::LeftButton, {}, QPoint(5, 5));
    // Two thirds of each channel remain, so 150 becomes 100.
    const double kept = 1 - 85.0 / 255.0;
    EXPECT_TRUE(
        near(pixel(details.toolbar(2), nextAt), forward.red() * kept, forward.green() * kept, forward.blue() * kept));
}

// The window on its own: it asks for steps and saves, and leaves both to whoever shows it.
TEST(DetailsAlone, AsksToStepAndToSave)
{
    MessageSink sink;
    Details details;
    details.show();
    QSignalSpy steps(&details, &Details::stepRequested);
    QSignalSpy saves(&details, &Details::saveRequested);
    // Element 1 asks for a step of -1 and element 2 for +1; 3 is no step and emits nothing, so two
    // signals are expected.
    details.ToolRelay(1);
    details.ToolRelay(2);
    details.ToolRelay(3);
    ASSERT_EQ(steps.count(), 2);
    EXPECT_EQ(steps[0][0].toInt(), -1);
    EXPECT_EQ(steps[1][0].toInt(), 1);
    // The window does not know its place in a list, so whoever shows it says which steps are
    // possible, Previous first.
    details.setStepsEnabled(false, true);
    EXPECT_FALSE(details.toolbar(1)->isEnabled());
    EXPECT_TRUE(details.toolbar(2)->isEnabled());

    QPushButton *save = details.findChild<QPushButton *>(u"PushButton1"_s);
    // With an address given, only the missing edit mode can hold back the first save.
    details.BMAddress()->setPlainText(u"http://a.example/"_s);
    save->click(); // not in edit mode
    EXPECT_EQ(saves.count(), 0);
    // The exact reverse: edit mode is on and the address is empty, which is reported and emits
    // nothing.
    details.setWindowTitle(Details::EditTitle);
    details.BMAddress()->clear();
    save->click();
    EXPECT_EQ(sink.messages(), QStringList { u"Address cannot be left empty."_s });
    EXPECT_EQ(saves.count(), 0);

    details.BMTitle()->setText(u"Title"_s);
    details.BMAddress()->setPlainText(u"http://a.example/"_s);
    details.BMNote()->setPlainText(u"Note"_s);
    save->click();
    ASSERT_EQ(saves.count(), 1);
    // All arguments are compared in order, so the three texts must leave the window unaltered.
    EXPECT_EQ(saves[0], (QList<QVariant> { u"Title"_s, u"http://a.example/"_s, u"Note"_s, false }));
    EXPECT_TRUE(details.isVisible()); // until the bookmark is written
}

} // namespace
