#include "store/databasewatcher.h"
#include "support/eventwait.h"
#include "tempdatabase.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A watched database and a second connection to its file, as another program would have.
class DatabaseWatcherTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.connected);
        ASSERT_TRUE(m_temp.db.execute(u"CREATE TABLE Notes (n)"_s));
        m_other.setFile(m_temp.db.file());
        ASSERT_TRUE(m_other.connect());
        m_watcher = std::make_unique<DatabaseWatcher>(m_temp.db);
        QObject::connect(m_watcher.get(), &DatabaseWatcher::changedElsewhere,
            [this] { m_reported.append(m_temp.db.query(u"SELECT count(*) FROM Notes"_s).field(0).integerValue()); });
    }

    bool insertElsewhere() { return m_other.execute(u"INSERT INTO Notes VALUES (1)"_s); }

    // Runs the event loop until the watcher has looked at the database twice more, the second
    // time on its own poll: whatever was committed before is seen by then.
    void waitForChecks()
    {
        const int checks = m_watcher->checks();
        EXPECT_TRUE(waitUntil([&] { return m_watcher->checks() >= checks + 2; }));
    }

    TempDatabase m_temp;
    Database m_other;
    std::unique_ptr<DatabaseWatcher> m_watcher;
    QList<qint64> m_reported; // the rows seen at each report
};

TEST_F(DatabaseWatcherTest, AnotherConnectionsCommitIsReportedOnce)
{
    ASSERT_TRUE(insertElsewhere());
    EXPECT_TRUE(waitUntil([&] { return !m_reported.isEmpty(); }));
    waitForChecks();
    EXPECT_EQ(m_reported, QList<qint64> { 1 });
}

TEST_F(DatabaseWatcherTest, NothingIsReportedWithoutAnotherConnectionsCommit)
{
    ASSERT_TRUE(m_temp.db.execute(u"INSERT INTO Notes VALUES (1)"_s));
    ASSERT_TRUE(m_temp.db.transact([&] { return m_temp.db.execute(u"INSERT INTO Notes VALUES (2)"_s); }));
    EXPECT_FALSE(m_other.query(u"SELECT count(*) FROM Notes"_s).atEnd());
    ASSERT_TRUE(m_other.transaction());
    ASSERT_TRUE(insertElsewhere());
    waitForChecks();
    EXPECT_TRUE(m_reported.isEmpty());

    ASSERT_TRUE(m_other.commit());
    EXPECT_TRUE(waitUntil([&] { return !m_reported.isEmpty(); }));
    EXPECT_EQ(m_reported, QList<qint64> { 3 });
}

// An import commits many times a second: the reports come a few times a second, and the last one
// sees the last commit.
TEST_F(DatabaseWatcherTest, ABurstOfCommitsIsReportedAFewTimesASecond)
{
    constexpr int Commits = 40;
    QElapsedTimer burst;
    burst.start();
    for (int i = 0; i < Commits; ++i) {
        ASSERT_TRUE(insertElsewhere());
        waitUntil([] { return false; }, 20);
    }
    const qint64 elapsed = burst.elapsed();
    EXPECT_TRUE(waitUntil([&] { return m_reported.value(m_reported.size() - 1) == Commits; }));
    EXPECT_GE(m_reported.size(), 1);
    EXPECT_LE(m_reported.size(), elapsed / DatabaseWatcher::CheckIntervalMs + 2);
}

} // namespace
