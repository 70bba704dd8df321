/*
 * SyncRunner is tested for when it starts syncs: after a quiet time, one at a time, with requests
 * during a sync gathered into one more. The fixture counts its started and finished signals while
 * waitUntil lets them arrive. Where timing matters, gateReads() makes the runner use an engine
 * that blocks in read(), so a test can act while a sync is known to be under way and then release
 * it.
 */
#include "machine.h"

#include "support/eventwait.h"
#include "sync/syncrunner.h"

#include <QSemaphore>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace pellux::sync;
using namespace Qt::Literals::StringLiterals;

namespace {

// A folder engine whose reads wait for the test to let them through, counting how many run at once.
struct Gate {
    // Starts with no permits, so each read blocks until the test releases one for it.
    QSemaphore passes;
    std::atomic_int reading = 0;
    std::atomic_int mostAtOnce = 0;
    std::atomic_int entered = 0;
};

// The counters go up before the wait, so a test that sees entered change knows that a sync is
// inside its read. reading goes down after the permit is taken, so two overlapping reads would
// push mostAtOnce to 2.
class GatedEngine : public FolderEngine {
public:
    GatedEngine(const QString &folder, std::shared_ptr<Gate> gate)
        : FolderEngine(folder)
        , m_gate(std::move(gate))
    {
    }

    RemoteRead read() override
    {
        const int now = ++m_gate->reading;
        m_gate->mostAtOnce = std::max(m_gate->mostAtOnce.load(), now);
        ++m_gate->entered;
        m_gate->passes.acquire();
        --m_gate->reading;
        return FolderEngine::read();
    }

private:
    // Shared with the fixture, so the gate exists for as long as either side uses it.
    std::shared_ptr<Gate> m_gate;
};

class SyncRunnerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(machine.created);
        machine.category(u"Work"_s);
        ASSERT_TRUE(machine.add(u"Work"_s, u"h1"_s, u"https://one.example/"_s, u"One"_s));
        runner = std::make_unique<SyncRunner>(machine.db.file());
        QObject::connect(runner.get(), &SyncRunner::started, [this] { ++started; });
        QObject::connect(
            runner.get(), &SyncRunner::finished, [this](const SyncReport &report) { reports.append(report); });
    }

    void gateReads()
    {
        // The folder path and the gate are captured by value, so the opener does not depend on the
        // fixture's members when it runs.
        runner->setEngineOpener([folder = folder.dir.path(), gate = gate](const SyncPlace &) {
            return OpenedEngine { std::make_unique<GatedEngine>(folder, gate), {} };
        });
    }

    // What another machine finds in the folder.
    QStringList receivedElsewhere()
    {
        // A new machine starts with no bookmarks, so what its snapshot shows after one sync came
        // from the folder.
        Machine other;
        other.sync(folder.engine);
        return other.snapshot();
    }

    SharedFolder folder;
    Machine machine;
    std::unique_ptr<SyncRunner> runner;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    int started = 0;
    QList<SyncReport> reports;
};

} // namespace

TEST_F(SyncRunnerTest, ABurstOfChangesSyncsOnceAfterTheQuietWhile)
{
    // Both kinds of request are tried before a place is set, and neither may leave a sync pending
    // or running.
    runner->noteChange();
    runner->syncNow();
    EXPECT_FALSE(runner->hasChangePending() || runner->isRunning()) << "no place set: nothing syncs";

    runner->setPlace({ folder.dir.path(), {}, SyncPlace::DefaultIntervalMinutes });
    // A short quiet time keeps the test quick; the three changes that follow come without a pause
    // and should share one sync.
    runner->setQuietMs(20);
    for (int i = 0; i < 3; ++i)
        runner->noteChange();
    EXPECT_TRUE(runner->hasChangePending());
    EXPECT_FALSE(runner->isRunning());
    ASSERT_TRUE(waitUntil([this] { return !reports.isEmpty(); }));
    EXPECT_TRUE(reports.first().ok) << reports.first().error.toStdString();
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(runner->hasChangePending() || runner->isRunning());
    EXPECT_EQ(receivedElsewhere(), machine.snapshot());
}

TEST_F(SyncRunnerTest, RequestsDuringASyncMakeOneMoreAfterIt)
{
    runner->setPlace({ folder.dir.path(), {}, SyncPlace::DefaultIntervalMinutes });
    gateReads();
    runner->syncNow();
    // Waiting for the read makes sure the first sync is under way; requests made earlier might
    // simply be part of it.
    ASSERT_TRUE(waitUntil([this] { return gate->entered == 1; }));
    runner->syncNow();
    runner->noteChange();
    runner->syncNow();
    EXPECT_EQ(started, 1);
    // One permit is for the read that is waiting and one for the follow-up sync. The three
    // requests above must share that one, so two reports are expected and not four.
    gate->passes.release(2);
    ASSERT_TRUE(waitUntil([this] { return reports.size() == 2; }));
    EXPECT_EQ(started, 2);
    EXPECT_EQ(gate->mostAtOnce, 1);
    EXPECT_TRUE(reports.last().ok) << reports.last().error.toStdString();
}

// Going away mid-sync neither crashes nor loses anything: the next sync completes.
TEST_F(SyncRunnerTest, GoingAwayDuringASyncLeavesWhatTheNextOneCompletes)
{
    runner->setPlace({ folder.dir.path(), {}, SyncPlace::DefaultIntervalMinutes });
    gateReads();
    runner->syncNow();
    ASSERT_TRUE(waitUntil([this] { return gate->entered == 1; }));
    // Without this permit the read would stay blocked in acquire() while the runner is being
    // destroyed.
    gate->passes.release();
    runner.reset();
    // The report of the abandoned sync does not reach the fixture once the runner is gone.
    EXPECT_TRUE(reports.isEmpty());

    // The same database is synced directly, without a runner, to show that it can still be
    // completed.
    const SyncReport next = machine.sync(folder.engine);
    EXPECT_TRUE(next.ok) << next.error.toStdString();
    EXPECT_EQ(receivedElsewhere(), machine.snapshot());
}

TEST(Synchronizer, AnUnreachablePlaceCountsTheChangesWaiting)
{
    SharedFolder folder;
    Machine machine;
    machine.category(u"Work"_s);
    ASSERT_TRUE(machine.add(u"Work"_s, u"h1"_s, u"https://one.example/"_s));
    // A successful sync first sets the starting point, so the add of h1 is no longer waiting.
    ASSERT_TRUE(machine.sync(folder.engine).ok);
    ASSERT_TRUE(machine.add(u"Work"_s, u"h2"_s, u"https://two.example/"_s));
    ASSERT_TRUE(machine.store.SaveMark(u"Work"_s, u"h1"_s, u"Renamed"_s, u"https://one.example/"_s, {}));

    FolderEngine gone(folder.dir.filePath(u"unmounted"_s));
    const SyncReport report = machine.sync(gone);
    EXPECT_FALSE(report.ok);
    EXPECT_TRUE(report.unreachable);
    // The new bookmark h2 and the new title of h1 are the two changes since the last sync.
    EXPECT_EQ(report.waiting, 2);
    EXPECT_TRUE(report.error.contains(u"does not exist"_s)) << report.error.toStdString();
}
