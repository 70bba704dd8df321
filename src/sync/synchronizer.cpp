/*
 * Takes one sync from the saved state to the next. run() repeats attempt() while other machines
 * write the shared copy under it; attempt() folds side copies into the shared document, merges
 * that with the database in a transaction, then writes the shared copy. Two parts of m_state tie
 * the steps together: the base, moved last, and the documents paired with the database's mark,
 * saved before the commit. Because of that order, a sync cut short between steps can be taken up
 * by the next.
 */
#include "sync/synchronizer.h"

#include "store/database.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUuid>

using namespace Qt::Literals::StringLiterals;

namespace pellux::sync {

namespace {

    // The mark a database bears of the document last written into it: a number in the file's header,
    // set in the same transaction as the rows, so it cannot disagree with them.
    qint64 generationOf(Database &db)
    {
        return db.query(u"PRAGMA application_id"_s).field(0).integerValue();
    }

    // Draws from 1 to one below the largest int, so the mark fits SQLite's signed 32-bit field and
    // is never 0, the value of a database that was never marked. It must also differ from the
    // current mark, or appliedAt() could not tell a committed write from one rolled back.
    qint64 newGeneration(qint64 current)
    {
        qint64 generation = current;
        while (generation == current)
            generation = QRandomGenerator::global()->bounded(1, std::numeric_limits<int>::max());
        return generation;
    }

    // Over a fifth is too many: 2 of 10 passes (10 > 10 is false), 3 of 10 does not (15 > 10). In
    // a small collection one is enough: 1 of 4 gives 5 > 4.
    bool tooManyDeletions(qsizetype deleted, qsizetype held)
    {
        return deleted > 0 && deleted * 5 > held;
    }

} // namespace

Synchronizer::Synchronizer(Database &db, SyncEngine &engine)
    : m_db(db)
    , m_engine(engine)
    , m_stateFile(stateFileOf(db.file()))
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
    , m_stopAt([](Step) { return false; })
{
}

bool Synchronizer::fail(SyncReport &report, const QString &error)
{
    report.error = error;
    return false;
}

SyncReport Synchronizer::run(const SyncOptions &options)
{
    SyncReport report;
    QString error;
    std::optional<SyncState> state = loadState(m_stateFile, &error);
    if (!state) {
        report.error = error;
        return report;
    }
    m_state = *state;
    if (m_state.device.isEmpty()) {
        // Kept before anything is written: this machine's visits are counted under one id for good.
        m_state.device = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (!options.dryRun && !saveState(m_stateFile, m_state, &report.error))
            return report;
    }
    // After Again the database already holds the merge of the attempt before; m_state.applied
    // names it, so the next round tells local edits against that document.
    for (int i = 0; i < MaxAttempts; ++i) {
        switch (attempt(options, report)) {
        case Attempt::Done:
            report.ok = true;
            return report;
        case Attempt::Again:
            continue;
        case Attempt::Failed:
            return report;
        case Attempt::Stopped:
            report.error = u"The sync was stopped."_s;
            return report;
        }
    }
    report.error = u"Other machines kept writing the shared copy; try again later."_s;
    return report;
}

Synchronizer::Attempt Synchronizer::attempt(const SyncOptions &options, SyncReport &report)
{
    const RemoteRead read = m_engine.read();
    if (!read.ok) {
        report.unreachable = true;
        report.waiting = changesWaiting();
        return fail(report, read.error), Attempt::Failed;
    }
    SyncDocument shared;
    if (read.exists) {
        std::optional<SyncDocument> parsed = parseDocument(read.bytes, &report.error);
        if (!parsed)
            return Attempt::Failed;
        shared = *parsed;
    }
    // The document as the shared copy has it, before side copies are folded in: what they add must
    // count as sent.
    const SyncDocument written = shared;
    QList<SideCopy> merged;
    for (const SideCopy &copy : read.sideCopies) {
        // Kept apart from report.error, where a leftover message would make a stopped sync count
        // as Failed further down.
        QString damaged;
        // A damaged copy is neither merged nor removed: the user may still want what it holds.
        if (const std::optional<SyncDocument> side = parseDocument(copy.bytes, &damaged)) {
            shared = merge(shared, *side, m_state.base).merged;
            merged.append(copy);
        }
    }

    MergeResult result;
    if (!mergeIntoDatabase(options, shared, result, report))
        return report.error.isEmpty() ? Attempt::Stopped : Attempt::Failed;
    report.sent = differences(written, result.merged);
    if (options.dryRun)
        return Attempt::Done;

    // Merged side copies force a write even when the result equals the shared document, so
    // retire() is reached only after a document with their content has been written. read.version
    // lets the engine report a conflict if the copy changed since the reading.
    if (!read.exists || !merged.isEmpty() || !(written == result.merged)) {
        const RemoteWrite write = m_engine.write(serialize(result.merged), read.version);
        if (write.outcome == RemoteWrite::Outcome::Conflict)
            return Attempt::Again;
        if (write.outcome == RemoteWrite::Outcome::Failed)
            return fail(report, write.error), Attempt::Failed;
        if (m_stopAt(Step::SharedCopyWritten))
            return Attempt::Stopped;
        m_engine.retire(merged);
    }
    if (m_state.base == result.merged)
        return Attempt::Done;
    // Moved only now that both sides hold the merge. Moved earlier, a failed write would leave a
    // base the shared copy never had, and the next merge would take the difference for changes
    // made there.
    m_state.base = result.merged;
    return saveState(m_stateFile, m_state, &report.error) ? Attempt::Done : Attempt::Failed;
}

// The database holds the merge already, unwritten: its later edits are told against the merge, not
// against an older document written into it (which would date its unchanged fields as new edits).
bool Synchronizer::noteHeld(qint64 generation, const SyncDocument *applied, const SyncDocument &merged, SyncReport &report)
{
    if (applied && *applied == merged)
        return true;
    m_state.applied = { { generation, merged } };
    return saveState(m_stateFile, m_state, &report.error);
}

// Reads the database inside the transaction that writes it, so that no edit made meanwhile is lost.
// False with an empty error when stopped.
bool Synchronizer::mergeIntoDatabase(
    const SyncOptions &options, const SyncDocument &shared, MergeResult &result, SyncReport &report)
{
    bool stopped = false;
    const bool done = m_db.transact([&] {
        const qint64 generation = generationOf(m_db);
        const SyncDocument *applied = m_state.appliedAt(generation);
        // A known mark names the document the database was last given, which can be newer than the
        // base when an earlier sync ended before the shared copy was written. An unknown mark
        // falls back to the base; a first sync has neither.
        const SyncDocument *reference = applied ? applied : (m_state.base ? &*m_state.base : nullptr);
        const SyncDocument local = readLocal(m_db, reference, m_state.device, m_clock());
        result = merge(local, shared, m_state.base);
        const SyncDocument before = renamed(local, result.localRenames);
        // Added up over attempts, since an attempt that ends in a conflict has already committed
        // its rows.
        report.received += differences(before, result.merged);
        report.conflicts = result.conflicts;
        // Returning false abandons the transaction, and the check after it turns that into success
        // if no error was set. This comes before the deletion limit, so a dry run lists such
        // deletions instead of refusing them.
        if (options.dryRun)
            return false;
        const qsizetype deleted = deletions(before, result.merged);
        const bool many = tooManyDeletions(deleted, before.bookmarks.size());
        if (many && !options.allowManyDeletions) {
            report.refusedDeletions = deleted;
            report.bookmarksHeld = before.bookmarks.size();
            return fail(report,
                u"This sync would delete %1 of the %2 bookmarks here; allow it with --yes "
                "(a backup is written first)."_s.arg(deleted)
                    .arg(before.bookmarks.size()));
        }
        if (m_state.base && result.localRenames.isEmpty() && before == result.merged)
            return noteHeld(generation, applied, result.merged, report);
        if ((many || !m_state.base) && !backUp(report))
            return false;
        if (!applyToDatabase(m_db, local, result.localRenames, result.merged, &report.error))
            return false;
        const qint64 next = newGeneration(generation);
        if (!m_db.execute(u"PRAGMA application_id = %1"_s.arg(next)))
            return fail(report, m_db.errorMessage());
        // The state is saved before the commit, so it must fit either outcome. With mark 7 now and
        // 42 drawn, the entries are 42 and 7: appliedAt() finds the merge if the transaction
        // commits and the older document if it is rolled back. The old entry is copied here
        // because applied points into the list replaced below.
        QList<SyncState::Applied> kept { { next, result.merged } };
        if (applied)
            kept.append({ generation, *applied });
        m_state.applied = kept;
        if (!saveState(m_stateFile, m_state, &report.error))
            return false;
        stopped = m_stopAt(Step::StateSaved);
        return !stopped;
    });
    if (options.dryRun)
        return report.error.isEmpty();
    if (!done && !stopped && report.error.isEmpty())
        report.error = m_db.errorMessage();
    return done && !m_stopAt(Step::DatabaseWritten);
}

// Counts against the base, not the applied document, so edits merged from here but not yet shared
// are included. Without a base, everything held here counts as waiting.
qsizetype Synchronizer::changesWaiting()
{
    const SyncDocument *reference = m_state.appliedAt(generationOf(m_db));
    if (!reference && m_state.base)
        reference = &*m_state.base;
    const SyncDocument local = readLocal(m_db, reference, m_state.device, m_clock());
    return differences(m_state.base.value_or(SyncDocument()), local).size();
}

bool Synchronizer::backUp(SyncReport &report)
{
    const QFileInfo database(m_db.file());
    const QString stamp = QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd-HHmmss"_s);
    const QString file
        = database.dir().filePath(u"%1-before-sync-%2.%3"_s.arg(database.completeBaseName(), stamp, database.suffix()));
    if (!m_db.backup(file))
        return fail(report, u"Could not write the backup %1: %2"_s.arg(file, m_db.errorMessage()));
    report.backupFile = file;
    return true;
}

} // namespace pellux::sync
