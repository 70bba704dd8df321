#include "machine.h"

#include "support/webdavserver.h"
#include "sync/webdavengine.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <future>
#include <latch>

using namespace Qt::Literals::StringLiterals;
using namespace pellux::sync;

namespace {

const QString User = u"bob"_s;
const QString Password = u"b0b-on-dav"_s;

// Two machines syncing through Apache's WebDAV module, each test in a folder of its own.
class WebDavSync : public testing::Test {
protected:
    static void SetUpTestSuite() { server = new WebDavServer(User, Password); }
    static void TearDownTestSuite() { delete server; }

    void SetUp() override
    {
        ASSERT_TRUE(server->isRunning()) << server->errorLog().toStdString();
        const QString name = QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir(server->folder()).mkpath(name);
        // Writable by Apache, which runs as a user of its own when the tests run as root.
        QFile::setPermissions(server->folder() + u'/' + name, QFile::Permissions(0x7777));
        m_folder = server->url(u"/"_s + name + u"/"_s);
    }

    WebDavEngine engine() const
    {
        WebDavSettings settings;
        settings.address = QUrl(m_folder);
        settings.access = { User, Password };
        return WebDavEngine(settings);
    }

    static inline WebDavServer *server = nullptr;
    QString m_folder;
};

void expectSynced(const SyncReport &report)
{
    EXPECT_TRUE(report.ok) << report.error.toStdString();
}

} // namespace

TEST_F(WebDavSync, TwoMachinesInTurnKeepBothSidesOfAConflict)
{
    WebDavEngine shared = engine();
    Machine a, b;
    a.category(u"Work"_s);
    ASSERT_TRUE(a.add(u"Work"_s, u"h1"_s, u"https://one.example/"_s, u"One"_s));
    expectSynced(a.sync(shared));
    expectSynced(b.sync(shared));
    ASSERT_EQ(b.snapshot(), a.snapshot());

    // The same title edited on both: the later edit wins, the other is kept in the note.
    ASSERT_TRUE(a.store.SaveMark(u"Work"_s, u"h1"_s, u"One from A"_s, u"https://one.example/"_s, {}));
    ASSERT_TRUE(b.store.SaveMark(u"Work"_s, u"h1"_s, u"One from B"_s, u"https://one.example/"_s, {}));
    ASSERT_TRUE(b.add(u"Work"_s, u"h2"_s, u"https://two.example/"_s, u"Two"_s));
    expectSynced(a.sync(shared));
    const SyncReport later = b.sync(shared);
    expectSynced(later);
    ASSERT_EQ(later.conflicts.size(), 1);
    expectSynced(a.sync(shared));
    EXPECT_EQ(a.snapshot(), b.snapshot());
    const BookmarkDetails merged = a.store.details(u"Work"_s, u"h1"_s);
    EXPECT_EQ(merged.title, u"One from B"_s);
    EXPECT_TRUE(merged.note.contains(u"One from A"_s)) << merged.note.toStdString();
    EXPECT_EQ(a.snapshot().size(), 2);
}

// Each machine lives on a thread of its own (a database connection belongs to its thread); both
// sync at once, so one of them meets the other's write (412) and merges again.
TEST_F(WebDavSync, TwoMachinesSyncingAtOnceLoseAndDuplicateNothing)
{
    constexpr int Each = 25;
    constexpr int Rounds = 3;
    std::latch started(2);
    std::latch firstRound(2);
    const auto machine = [&](const QString &name) {
        WebDavEngine shared = engine();
        Machine self;
        self.category(u"Shared"_s);
        for (int i = 0; i < Each; ++i)
            self.add(u"Shared"_s, name + QString::number(i), u"https://%1.example/%2"_s.arg(name).arg(i));
        started.arrive_and_wait();
        QStringList errors;
        for (int round = 0; round < Rounds; ++round) {
            if (const SyncReport report = self.sync(shared); !report.ok)
                errors << report.error;
            if (round == 0)
                firstRound.arrive_and_wait();
        }
        return std::pair(self.snapshot(), errors);
    };
    auto a = std::async(std::launch::async, machine, u"a"_s);
    auto b = std::async(std::launch::async, machine, u"b"_s);
    const auto [aRows, aErrors] = a.get();
    const auto [bRows, bErrors] = b.get();
    EXPECT_TRUE(aErrors.isEmpty()) << aErrors.join(u'\n').toStdString();
    EXPECT_TRUE(bErrors.isEmpty()) << bErrors.join(u'\n').toStdString();
    EXPECT_EQ(aRows.size(), 2 * Each);
    EXPECT_EQ(aRows, bRows);
}
