#include "machine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace pellux::sync;
using namespace Qt::Literals::StringLiterals;

namespace {

void expectSynced(const SyncReport &report)
{
    EXPECT_TRUE(report.ok) << report.error.toStdString();
}

} // namespace

TEST(Synchronizer, TwoMachinesThroughOneFolderInTurn)
{
    SharedFolder folder;
    Machine a, b;
    ASSERT_TRUE(a.created && b.created);
    a.category(u"Work"_s);
    ASSERT_TRUE(a.add(u"Work"_s, u"h1"_s, u"https://one.example/"_s, u"One"_s));
    ASSERT_TRUE(a.store.recordVisit(u"Work"_s, u"h1"_s, QDateTime::fromSecsSinceEpoch(1000, Qt::UTC)));
    expectSynced(a.sync(folder.engine));
    const SyncReport received = b.sync(folder.engine);
    expectSynced(received);
    ASSERT_EQ(received.received.size(), 1);
    EXPECT_EQ(describe(received.received.first()), u"added https://one.example/ (Work)"_s);
    EXPECT_EQ(b.snapshot(), a.snapshot());
    EXPECT_EQ(b.store.details(u"Work"_s, u"h1"_s).processed, std::optional(false)); // its page is fetched later

    b.category(u"Home"_s);
    ASSERT_TRUE(b.store.moveMarks(u"Work"_s, { u"h1"_s }, u"Home"_s));
    ASSERT_TRUE(b.store.recordVisit(u"Home"_s, u"h1"_s, QDateTime::fromSecsSinceEpoch(2000, Qt::UTC)));
    ASSERT_TRUE(a.store.SaveMark(u"Work"_s, u"h1"_s, u"One, renamed"_s, u"https://one.example/"_s, u"a note"_s));
    expectSynced(b.sync(folder.engine));
    expectSynced(a.sync(folder.engine));
    expectSynced(b.sync(folder.engine));
    EXPECT_EQ(a.snapshot(), b.snapshot());
    EXPECT_EQ(
        a.snapshot(), QStringList { u"h1|Home|https://one.example/|One, renamed|a note|2|1970-01-01T00:33:20Z|"_s });

    // Nothing changed: nothing is sent, the shared file is left alone.
    const QDateTime written = QFileInfo(folder.engine.documentFile()).lastModified();
    const SyncReport idle = a.sync(folder.engine);
    expectSynced(idle);
    EXPECT_TRUE(idle.received.isEmpty() && idle.sent.isEmpty());
    EXPECT_EQ(QFileInfo(folder.engine.documentFile()).lastModified(), written);
}

TEST(Synchronizer, FirstSyncOfTwoFullDatabasesDuplicatesAndDeletesNothing)
{
    SharedFolder folder;
    Machine a, b;
    for (Machine *machine : { &a, &b }) {
        machine->category(u"Work"_s);
        machine->category(u"Home"_s);
    }
    a.add(u"Work"_s, u"a1"_s, u"https://both.example/"_s, u"Both"_s);
    a.add(u"Work"_s, u"a2"_s, u"https://only-a.example/"_s);
    a.add(u"Home"_s, u"a3"_s, u"https://elsewhere.example/"_s);
    b.add(u"Work"_s, u"b1"_s, u"https://both.example/"_s, u"Both"_s);
    b.add(u"Work"_s, u"b2"_s, u"https://elsewhere.example/"_s);

    const SyncReport first = a.sync(folder.engine);
    expectSynced(first);
    EXPECT_TRUE(QFile::exists(first.backupFile));
    expectSynced(b.sync(folder.engine));
    expectSynced(a.sync(folder.engine));
    EXPECT_EQ(a.snapshot(), b.snapshot());
    EXPECT_EQ(a.snapshot().size(), 4) << a.snapshot().join(u'\n').toStdString();
}

TEST(Synchronizer, ConflictCopyOfTheFolderProgramIsMergedThenRemoved)
{
    SharedFolder folder;
    Machine a, b;
    a.category(u"Work"_s);
    a.add(u"Work"_s, u"h1"_s, u"https://one.example/"_s);
    expectSynced(a.sync(folder.engine));
    QFile document(folder.engine.documentFile());
    ASSERT_TRUE(document.open(QIODevice::ReadOnly));
    const QByteArray written = document.readAll();
    document.close();
    expectSynced(b.sync(folder.engine));
    b.add(u"Work"_s, u"h2"_s, u"https://two.example/"_s);
    expectSynced(b.sync(folder.engine));
    // The folder program met two versions: it kept b's as a conflict copy and a's as the document.
    const QString copy = folder.dir.filePath(u"Pellux-sync.sync-conflict-20240102-030405-ABCDEF1.json"_s);
    ASSERT_TRUE(QFile::rename(folder.engine.documentFile(), copy));
    ASSERT_TRUE(document.open(QIODevice::WriteOnly) && document.write(written) == written.size());
    document.close();

    a.add(u"Work"_s, u"h3"_s, u"https://three.example/"_s);
    expectSynced(a.sync(folder.engine));
    EXPECT_FALSE(QFile::exists(copy));
    expectSynced(b.sync(folder.engine));
    EXPECT_EQ(a.snapshot().size(), 3);
    EXPECT_EQ(a.snapshot(), b.snapshot());
    EXPECT_TRUE(FolderEngine::isConflictCopy(u"Pellux-sync (Ann's conflicted copy 2024-01-02).json"_s));
    EXPECT_FALSE(FolderEngine::isConflictCopy(u"Pellux-sync.json"_s));
}
