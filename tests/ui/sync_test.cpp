/*
 * Drives the main window and the sync settings pane through real syncs, with a temporary folder as
 * the meeting point of two homes. The window tests store a sync place, open the window, let the
 * other home change and sync its own bookmarks, then trigger a sync and compare status text, list
 * and store. Syncs end asynchronously, so the tests wait on a counter fed by the runner's finished
 * signal before they check anything. The pane test needs no window and hands the settings dialog
 * callbacks that supply and record the place.
 */
#include "openmain.h"
#include "plist/plist.h"
#include "support/loopbackserver.h"
#include "sync/machine.h"
#include "sync/syncplace.h"
#include "ui/settingswindow.h"
#include "ui/syncpane.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

#include <gtest/gtest.h>

using namespace pellux::sync;
using namespace Qt::Literals::StringLiterals;

namespace {

// The window of one home syncing through a folder with another home (a Machine).
class WindowSyncTest : public OpenMainTest {
protected:
    // Call this before openSyncing(), because the first sync uses the place stored by then. The
    // user stays empty and the interval is 15 minutes.
    void placeIn(const QString &location) { storeSyncPlace(m_state.prefs(), { location, {}, 15 }); }

    // Opens the window and waits for the sync it starts with; m_finished counts the syncs after it.
    Main &openSyncing()
    {
        Main &window = open();
        QObject::connect(&window.sync(), &SyncRunner::finished, [this] { ++m_finished; });
        // Without a stored place nothing runs, so this wait ends at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.sync().isRunning(); }, 20'000));
        settle();
        m_finished = 0;
        return window;
    }

    // Waits until that many syncs have ended since the first, and none runs.
    void waitForSyncs(int count)
    {
        // The count alone is not enough, since one finished sync can be followed directly by
        // another.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_finished >= count && !m_window->sync().isRunning(); }, 20'000));
        settle();
    }

    QString status() const { return m_window->syncStatus()->text(); }

    QStringList listedHandles()
    {
        QStringList result;
        for (int row = 0; row < m_window->listModel().rowCount(); ++row)
            result << m_window->listModel().handle(row);
        // Sorted so that comparisons don't depend on the order of the rows.
        result.sort();
        return result;
    }

    SharedFolder m_folder;
    Machine m_other;
    int m_finished = 0;
};

} // namespace

TEST_F(WindowSyncTest, SyncShowsTheBookmarksAnotherHomeSentAndFetchesTheirPages)
{
    LoopbackServer server;
    server.route("/shared", LoopbackServer::html("<title>Fetched here</title>"));
    addCategory(u"Work"_s, { u"mine"_s });
    m_other.category(u"Work"_s);
    ASSERT_TRUE(m_other.add(u"Work"_s, u"theirs"_s, server.url(u"/shared"_s), u"Sent title"_s));
    ASSERT_TRUE(m_other.sync(m_folder.engine).ok);

    placeIn(m_folder.dir.path());
    Main &window = openSyncing();
    EXPECT_TRUE(window.syncNowItem()->isEnabled());
    EXPECT_EQ(status(), u"Synced"_s);
    EXPECT_EQ(listedHandles(), QStringList({ u"mine"_s, u"theirs"_s }));
    // Fetching the page is separate from the sync, so openSyncing() returning doesn't mean the
    // title has arrived.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.retrieval().isUnderWay(u"Work"_s, u"theirs"_s); }, 20'000));
    EXPECT_EQ(server.requestCount("/shared"), 1);
    EXPECT_EQ(window.bookmarks().details(u"Work"_s, u"theirs"_s).title, u"Fetched here"_s);

    ASSERT_TRUE(m_other.add(u"Work"_s, u"later"_s, u"http://127.0.0.1:1/"_s));
    ASSERT_TRUE(m_other.sync(m_folder.engine).ok);
    // Counted from the current value, so syncs that ended during the page fetch can't satisfy the
    // wait.
    const int before = m_finished;
    window.syncNowItem()->trigger();
    waitForSyncs(before + 1);
    EXPECT_EQ(listedHandles(), QStringList({ u"later"_s, u"mine"_s, u"theirs"_s }));

    // A change made in the window starts a sync a quiet while later.
    window.sync().setQuietMs(10);
    ASSERT_TRUE(window.bookmarks().SaveMark(u"Work"_s, u"mine"_s, u"Edited here"_s, u"http://mine.example/page"_s, {}));
    // Checked before waitForSyncs() runs the event loop, where the 10 ms quiet time can pass and
    // start the sync.
    EXPECT_TRUE(window.sync().hasChangePending());
    waitForSyncs(m_finished + 1);
    ASSERT_TRUE(m_other.sync(m_folder.engine).ok);
    EXPECT_TRUE(m_other.snapshot().join(u'\n').contains(u"Edited here"_s));
}

TEST_F(WindowSyncTest, APlaceThatCannotBeReachedShowsWhy)
{
    addCategory(u"Work"_s, { u"mine"_s });
    // filePath() only builds the path; the folder is never created.
    const QString missing = m_folder.dir.filePath(u"unmounted"_s);
    placeIn(missing);
    Main &window = openSyncing();
    EXPECT_EQ(status(), u"The sync folder %1 does not exist."_s.arg(missing));

    // Opened, but the read fails: the folder went away meanwhile.
    window.sync().setEngineOpener([missing](const SyncPlace &) {
        // Opening now succeeds and the engine itself fails, so the status counts the unsent
        // bookmark and the reason moves to the tooltip.
        return OpenedEngine { std::make_unique<FolderEngine>(missing), {} };
    });
    window.syncNowItem()->trigger();
    waitForSyncs(1);
    EXPECT_EQ(status(), u"Offline: 1 change waiting"_s);
    EXPECT_TRUE(window.syncStatus()->toolTip().contains(u"does not exist"_s));
}

TEST_F(WindowSyncTest, NoPlaceNoSync)
{
    Main &window = openSyncing();
    EXPECT_FALSE(window.syncNowItem()->isEnabled());
    EXPECT_FALSE(window.sync().isRunning());
    EXPECT_FALSE(window.syncStatus()->isVisible());
}

TEST_F(WindowSyncTest, DeletingOverAFifthAsksFirst)
{
    addCategory(u"Work"_s, { u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s });
    placeIn(m_folder.dir.path());
    Main &window = openSyncing();
    ASSERT_EQ(status(), u"Synced"_s);
    // The other home must receive the five bookmarks before it can delete two and send the
    // deletions. Two of five is 40 percent, above the fifth that triggers the question.
    ASSERT_TRUE(m_other.sync(m_folder.engine).ok);
    ASSERT_EQ(m_other.store.DeleteMark(u"Work"_s, { u"a"_s, u"b"_s }), 2);
    ASSERT_TRUE(m_other.sync(m_folder.engine).ok);

    QStringList asked;
    bool answer = false;
    // The answer is captured by reference, so changing it later changes the reply without a new
    // callback.
    window.askToAllowDeletions = [&](const QString &question) {
        asked << question;
        return answer;
    };
    window.syncNowItem()->trigger();
    waitForSyncs(1);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().contains(u"delete 2 of the 5 bookmarks"_s)) << asked.first().toStdString();
    // A refusal leaves both the store and the list untouched.
    EXPECT_EQ(handles(u"Work"_s).size(), 5);
    EXPECT_EQ(listedHandles().size(), 5);
    EXPECT_TRUE(status().startsWith(u"Not synced"_s));

    answer = true;
    window.syncNowItem()->trigger();
    // The counter still holds 1 from the refused sync. This trigger adds one sync that asks and
    // one that applies the deletions, giving 3.
    waitForSyncs(3); // refused, asked, then allowed
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(status(), u"Synced"_s);
    EXPECT_EQ(listedHandles(), QStringList({ u"c"_s, u"d"_s, u"e"_s }));
}

TEST(SyncPane, TestsThePlaceOffTheThreadAndStoresIt)
{
    TempHome home;
    QTemporaryDir folder;
    QList<SyncPlace> stored;
    Settings settings({ {}, {}, {}, {}, {},
        [] {
            // User and interval are never edited below, so finding them in the stored place shows
            // that the pane carries them through.
            return SyncPlace { u"/old"_s, u"ann"_s, 30 };
        },
        [&](const SyncPlace &place) { stored << place; } });
    settings.showRoute(Settings::Route::Sync);
    SyncPane *pane = settings.syncPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(pane->findChild<QSpinBox *>(u"SyncInterval"_s)->value(), 30);

    struct Case {
        QString location;
        bool ok;
        QString found;
    };
    const Case cases[] = {
        { folder.path(), true, u"holds no bookmarks yet"_s },
        { folder.filePath(u"missing"_s), false, u"does not exist"_s },
        { {}, false, u"No server address or folder"_s },
    };
    for (const Case &test : cases) {
        pane->findChild<QLineEdit *>(u"SyncLocation"_s)->setText(test.location);
        QSignalSpy checked(pane, &SyncPane::checked);
        pane->findChild<QPushButton *>(u"SyncTest"_s)->click();
        // wait() only notices signals emitted after it starts, so a check that finished inside
        // click() would time out here, even for the empty location.
        ASSERT_TRUE(checked.wait(10'000)) << test.location.toStdString();
        EXPECT_EQ(checked.first().at(0).toBool(), test.ok) << test.location.toStdString();
        EXPECT_TRUE(pane->findChild<QLabel *>(u"SyncCheckResult"_s)->text().contains(test.found));
    }

    // The last case left the location empty, so it is filled in again before saving.
    pane->findChild<QLineEdit *>(u"SyncLocation"_s)->setText(folder.path());
    pane->findChild<QPushButton *>(u"SyncSave"_s)->click();
    // Exactly one entry also shows that the three tests above stored nothing.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().location, folder.path());
    EXPECT_EQ(stored.first().user, u"ann"_s);
    EXPECT_EQ(stored.first().intervalMinutes, 30);
}
