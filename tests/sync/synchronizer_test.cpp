/*
 * Whole syncs are run between two machines, each with its own database, through one shared folder,
 * and the snapshots are compared afterwards. Most tests follow one pattern: change the machines
 * apart, sync them in a chosen order, often with one machine a second time, and expect equal
 * snapshots. The second turn is needed because a machine that synced first has not yet seen what
 * the other sent after it. The rest interrupt, overtake, refuse or only rehearse a sync and check
 * what was left untouched.
 */
#include "machine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace pellux::sync;
using namespace Qt::Literals::StringLiterals;

namespace {

// Reports a failure with the sync's own error text but lets the test go on, so it can also be
// called from inside a lambda or loop.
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
    // This has to stop the test on failure, since first() on the next line needs an element.
    ASSERT_EQ(received.received.size(), 1);
    EXPECT_EQ(describe(received.received.first()), u"added https://one.example/ (Work)"_s);
    EXPECT_EQ(b.snapshot(), a.snapshot());
    EXPECT_EQ(b.store.details(u"Work"_s, u"h1"_s).processed, std::optional(false)); // its page is fetched later

    b.category(u"Home"_s);
    ASSERT_TRUE(b.store.moveMarks(u"Work"_s, { u"h1"_s }, u"Home"_s));
    ASSERT_TRUE(b.store.recordVisit(u"Home"_s, u"h1"_s, QDateTime::fromSecsSinceEpoch(2000, Qt::UTC)));
    // Both machines have now changed the same bookmark since their last sync, b its category and
    // visits, a its title and note. As the fields differ, all the changes should survive.
    ASSERT_TRUE(a.store.SaveMark(u"Work"_s, u"h1"_s, u"One, renamed"_s, u"https://one.example/"_s, u"a note"_s));
    // b puts its move and visit in the folder, a merges them with its own edits, and b's second
    // turn fetches the title and note from a.
    expectSynced(b.sync(folder.engine));
    expectSynced(a.sync(folder.engine));
    expectSynced(b.sync(folder.engine));
    EXPECT_EQ(a.snapshot(), b.snapshot());
    // The two visits are a's at 1000 s and b's at 2000 s. They are added up and the later time is
    // kept: 2000 s after the epoch is 00:33:20.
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
    // The same address in the same category on both machines is to become one bookmark, while
    // elsewhere.example, in Home here and in Work on b, is to stay two.
    a.add(u"Work"_s, u"a1"_s, u"https://both.example/"_s, u"Both"_s);
    a.add(u"Work"_s, u"a2"_s, u"https://only-a.example/"_s);
    a.add(u"Home"_s, u"a3"_s, u"https://elsewhere.example/"_s);
    b.add(u"Work"_s, u"b1"_s, u"https://both.example/"_s, u"Both"_s);
    b.add(u"Work"_s, u"b2"_s, u"https://elsewhere.example/"_s);

    const SyncReport first = a.sync(folder.engine);
    expectSynced(first);
    // A machine's first sync changes a database full of bookmarks, so a backup file has to exist
    // afterwards.
    EXPECT_TRUE(QFile::exists(first.backupFile));
    expectSynced(b.sync(folder.engine));
    expectSynced(a.sync(folder.engine));
    EXPECT_EQ(a.snapshot(), b.snapshot());
    // One for both.example, one for only-a.example and two for elsewhere.example make four of the
    // five added.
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
    // Kept to be put back later as a's version of the document, from before b added h2.
    const QByteArray written = document.readAll();
    document.close();
    expectSynced(b.sync(folder.engine));
    b.add(u"Work"_s, u"h2"_s, u"https://two.example/"_s);
    expectSynced(b.sync(folder.engine));
    // The folder program met two versions: it kept b's as a conflict copy and a's as the document.
    const QString copy = folder.dir.filePath(u"Pellux-sync.sync-conflict-20240102-030405-ABCDEF1.json"_s);
    // The static rename leaves the QFile object with its old path, so opening it for writing below
    // creates the document anew.
    ASSERT_TRUE(QFile::rename(folder.engine.documentFile(), copy));
    ASSERT_TRUE(document.open(QIODevice::WriteOnly) && document.write(written) == written.size());
    document.close();

    a.add(u"Work"_s, u"h3"_s, u"https://three.example/"_s);
    expectSynced(a.sync(folder.engine));
    // The copy may go only once its content is merged. h2 was in the copy but not in the document,
    // so the count of three on a below shows that it was read.
    EXPECT_FALSE(QFile::exists(copy));
    expectSynced(b.sync(folder.engine));
    EXPECT_EQ(a.snapshot().size(), 3);
    EXPECT_EQ(a.snapshot(), b.snapshot());
    EXPECT_TRUE(FolderEngine::isConflictCopy(u"Pellux-sync (Ann's conflicted copy 2024-01-02).json"_s));
    EXPECT_FALSE(FolderEngine::isConflictCopy(u"Pellux-sync.json"_s));
}

namespace {

// A shared folder where another machine writes between this machine's reading and writing.
struct Overtaken : SyncEngine {
    // Not owned: the shared engine has to outlive this wrapper.
    SyncEngine &folder;
    std::function<void()> meanwhile;

    explicit Overtaken(SyncEngine &shared)
        : folder(shared)
    {
    }
    RemoteRead read() override { return folder.read(); }
    RemoteWrite write(const QByteArray &bytes, const QByteArray &expectedVersion) override
    {
        // The callback is emptied before it is called, so it runs on the first write only. The
        // repeated write then goes straight through; otherwise the machine would be overtaken
        // again each time.
        if (meanwhile)
            std::exchange(meanwhile, {})();
        // expectedVersion was read before the callback ran, so after another machine's write it no
        // longer matches the folder's document.
        return folder.write(bytes, expectedVersion);
    }
    void retire(const QList<SideCopy> &merged) override { folder.retire(merged); }
};

QStringList addresses(const QStringList &snapshot)
{
    QStringList found;
    for (const QString &line : snapshot)
        found << line.section(u'|', 2, 2);
    return found;
}

} // namespace

TEST(Synchronizer, AnotherMachineWritingMeanwhileIsMergedAndWrittenAgain)
{
    SharedFolder folder;
    Machine a, b;
    a.category(u"Work"_s);
    // Both machines start from the same synced state, so the two adds below are the only
    // differences to merge.
    expectSynced(a.sync(folder.engine));
    expectSynced(b.sync(folder.engine));
    a.add(u"Work"_s, u"a1"_s, u"https://a.example/"_s);
    b.add(u"Work"_s, u"b1"_s, u"https://b.example/"_s);
    Overtaken overtaken(folder.engine);
    // b's whole sync happens inside a's first write. That write is based on an outdated version
    // and must not replace b's document; a has to read again, merge b1 and write once more.
    overtaken.meanwhile = [&] { expectSynced(b.sync(folder.engine)); };
    expectSynced(a.sync(overtaken));
    // a has both bookmarks after this one call, without a second sync by the test.
    EXPECT_EQ(a.snapshot().size(), 2);
    expectSynced(b.sync(folder.engine));
    EXPECT_EQ(a.snapshot(), b.snapshot());
}

// A sync stopped at each step, as a killed process stops, then run again: nothing lost, nothing
// counted or added twice.
TEST(Synchronizer, StoppedAtAnyStepTheNextSyncCompletes)
{
    using Step = Synchronizer::Step;
    // Two starting states and three stopping points give six runs, each with a new folder and new
    // databases.
    for (const bool firstSync : { true, false }) {
        for (const Step stop : { Step::StateSaved, Step::DatabaseWritten, Step::SharedCopyWritten }) {
            SCOPED_TRACE(testing::Message() << "first sync " << firstSync << ", stopped at " << int(stop));
            SharedFolder folder;
            Machine a, b;
            b.category(u"Work"_s);
            b.add(u"Work"_s, u"b1"_s, u"https://shared.example/"_s, u"Shared"_s);
            b.store.recordVisit(u"Work"_s, u"b1"_s, QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
            expectSynced(b.sync(folder.engine));
            a.category(u"Work"_s);
            a.add(u"Work"_s, u"a1"_s, u"https://shared.example/"_s, u"Shared"_s);
            if (!firstSync) {
                expectSynced(a.sync(folder.engine));
                // After its first sync a holds the shared address under b's handle, b1, in place
                // of its own a1, so the edit has to name b1.
                ASSERT_TRUE(a.store.SaveMark(u"Work"_s, u"b1"_s, u"Edited on a"_s, u"https://shared.example/"_s, {}));
            }
            // The handle is a1 when a has not synced yet and b1 when it has, so it is taken from
            // the one bookmark a has at this point.
            const QString visited = a.snapshot().first().section(u'|', 0, 0);
            a.store.recordVisit(u"Work"_s, visited, QDateTime::fromSecsSinceEpoch(3000, Qt::UTC));
            a.add(u"Work"_s, u"a2"_s, u"https://only-a.example/"_s);
            b.add(u"Work"_s, u"b2"_s, u"https://only-b.example/"_s);
            b.store.recordVisit(u"Work"_s, u"b1"_s, QDateTime::fromSecsSinceEpoch(2000, Qt::UTC));
            // b sends its new bookmark and second visit before a's interrupted sync, so that sync
            // has something to receive as well as to send.
            expectSynced(b.sync(folder.engine));

            // The callback is asked at each step, and answering true ends the sync there with a
            // report that is not ok.
            const SyncReport stopped = a.sync(folder.engine, {}, [&](Step step) { return step == stop; });
            EXPECT_FALSE(stopped.ok);
            // The first call completes what was stopped, b then receives it, and a's extra sync
            // would show any visit or bookmark being counted a second time.
            expectSynced(a.sync(folder.engine));
            expectSynced(b.sync(folder.engine));
            expectSynced(a.sync(folder.engine));

            EXPECT_EQ(a.snapshot(), b.snapshot());
            // The list is compared in order, and the line taken with at(1) below relies on the
            // shared bookmark being in the middle.
            EXPECT_EQ(addresses(a.snapshot()),
                (QStringList {
                    u"https://only-a.example/"_s, u"https://shared.example/"_s, u"https://only-b.example/"_s }));
            const QString shared = a.snapshot().at(1);
            EXPECT_EQ(shared.section(u'|', 5, 5), u"3"_s) << shared.toStdString(); // one visit on a, two on b
            // On a first sync both sides had the title "Shared"; otherwise a's edit, made before
            // the interruption, must have come through.
            EXPECT_EQ(shared.section(u'|', 3, 3), firstSync ? u"Shared"_s : u"Edited on a"_s);
        }
    }
}

TEST(Synchronizer, DeletingOverAFifthNeedsConsentAndABackup)
{
    SharedFolder folder;
    Machine a, b;
    a.category(u"Work"_s);
    for (int i = 0; i < 5; ++i)
        a.add(u"Work"_s, u"h%1"_s.arg(i), u"https://%1.example/"_s.arg(i));
    expectSynced(a.sync(folder.engine));
    expectSynced(b.sync(folder.engine));
    // Two of five is 40 percent, above the fifth. b deleted them itself, so its own sync passes;
    // a, which would lose them by syncing, has to agree first.
    ASSERT_EQ(b.store.DeleteMark(u"Work"_s, { u"h0"_s, u"h1"_s }), 2);
    expectSynced(b.sync(folder.engine));

    // The state of a and the bytes of the document are kept, since a refused sync may change
    // neither.
    const QStringList before = a.snapshot();
    QFile document(folder.engine.documentFile());
    ASSERT_TRUE(document.open(QIODevice::ReadOnly));
    const QByteArray shared = document.readAll();
    document.close();
    const SyncReport refused = a.sync(folder.engine);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.contains(u"delete 2 of the 5 bookmarks"_s)) << refused.error.toStdString();
    EXPECT_EQ(a.snapshot(), before);
    ASSERT_TRUE(document.open(QIODevice::ReadOnly));
    EXPECT_EQ(document.readAll(), shared);
    document.close();

    // The second option is the consent, and with it the same sync goes through.
    const SyncReport agreed = a.sync(folder.engine, { false, true });
    expectSynced(agreed);
    EXPECT_EQ(a.snapshot().size(), 3);
    Database backup;
    backup.setFile(agreed.backupFile);
    ASSERT_TRUE(backup.connect());
    // The backup still has all five, so it was made before the deletion.
    EXPECT_EQ(backup.query(u"SELECT count(*) FROM Work"_s).field(0).integerValue(), 5);
}

TEST(Synchronizer, DryRunReportsAndWritesNothing)
{
    SharedFolder folder;
    Machine a, b;
    b.category(u"Work"_s);
    b.add(u"Work"_s, u"b1"_s, u"https://b.example/"_s);
    expectSynced(b.sync(folder.engine));
    a.category(u"Home"_s);
    a.add(u"Home"_s, u"a1"_s, u"https://a.example/"_s);
    const QDateTime written = QFileInfo(folder.engine.documentFile()).lastModified();

    // The first option asks for a dry run: both directions are reported as they would happen,
    // while the database and the folder stay as they were.
    const SyncReport dry = a.sync(folder.engine, { true, false });
    expectSynced(dry);
    ASSERT_EQ(dry.received.size(), 1);
    EXPECT_EQ(describe(dry.received.first()), u"added https://b.example/ (Work)"_s);
    ASSERT_EQ(dry.sent.size(), 1);
    EXPECT_EQ(describe(dry.sent.first()), u"added https://a.example/ (Home)"_s);
    EXPECT_EQ(a.snapshot().size(), 1);
    EXPECT_EQ(QFileInfo(folder.engine.documentFile()).lastModified(), written);
    EXPECT_FALSE(QFile::exists(stateFileOf(a.db.file())));
    // The exact count also rules out a backup or any other new file beside the database.
    EXPECT_EQ(QDir(a.dir.path()).entryList(QDir::Files).size(), 1 + 2) << "the database and its write-ahead files";
}

TEST(Synchronizer, ACutShortSharedCopyIsRefusedAndLeftAsItIs)
{
    SharedFolder folder;
    Machine a, b;
    a.category(u"Work"_s);
    a.add(u"Work"_s, u"h1"_s, u"https://one.example/"_s);
    expectSynced(a.sync(folder.engine));
    expectSynced(b.sync(folder.engine));
    QFile document(folder.engine.documentFile());
    ASSERT_TRUE(document.open(QIODevice::ReadWrite));
    const QByteArray whole = document.readAll();
    ASSERT_TRUE(document.resize(whole.size() / 2));
    document.close();
    // An unsent bookmark gives b a reason to write, so leaving the document alone below is a real
    // refusal and not an idle sync.
    b.add(u"Work"_s, u"h2"_s, u"https://two.example/"_s);
    const QStringList before = b.snapshot();

    const SyncReport refused = b.sync(folder.engine);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.contains(u"damaged or cut short"_s)) << refused.error.toStdString();
    EXPECT_EQ(b.snapshot(), before);
    // The file still has half its length, so b did not replace the damaged document with its own
    // content.
    EXPECT_EQ(QFileInfo(document).size(), whole.size() / 2);
}
