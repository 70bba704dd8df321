#pragma once

#include "sync/localbookmarks.h"
#include "sync/merge.h"
#include "sync/syncengine.h"
#include "sync/syncstate.h"

#include <QList>
#include <QString>

#include <functional>

class Database;

namespace pellux::sync {

struct SyncOptions {
    bool dryRun = false; // report what would be sent and received; write nothing
    bool allowManyDeletions = false; // the user agreed that this sync may delete over a fifth of the bookmarks
};

struct SyncReport {
    bool ok = false;
    QString error;
    QList<Change> received; // what the database took (or would take)
    QList<Change> sent; // what the shared copy took (or would take)
    QList<Conflict> conflicts;
    QString backupFile; // written before this sync; empty when none was due
    bool unreachable = false; // the shared copy could not be read; nothing was changed
    qsizetype waiting = 0; // when unreachable: the changes made here since the last sync
    // Refused for want of allowManyDeletions: how many of how many bookmarks it would delete.
    qsizetype refusedDeletions = 0;
    qsizetype bookmarksHeld = 0;
};

// Runs one sync of a database with the shared copy an engine reaches: read the shared copy, merge
// it with the database against the last synced state, write the result into the database, then
// into the shared copy (again from the reading when another machine wrote meanwhile), then keep it
// as the last synced state. Stopped at any point, it leaves nothing that the next sync does not
// complete without loss or duplicates.
class Synchronizer {
public:
    Synchronizer(Database &db, SyncEngine &engine);

    // Milliseconds since 1970: when the changes found now were made.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    enum class Step { StateSaved, DatabaseWritten, SharedCopyWritten };
    // Stops a sync at a step the way a killed process stops: nothing after it happens (tests, and a
    // window that goes away mid-sync).
    void setStopAt(std::function<bool(Step)> stop) { m_stopAt = std::move(stop); }

    SyncReport run(const SyncOptions &options);

    static constexpr int MaxAttempts = 5;

private:
    enum class Attempt { Done, Again, Failed, Stopped };
    Attempt attempt(const SyncOptions &options, SyncReport &report);
    bool mergeIntoDatabase(
        const SyncOptions &options, const SyncDocument &shared, MergeResult &result, SyncReport &report);
    bool noteHeld(qint64 generation, const SyncDocument *applied, const SyncDocument &merged, SyncReport &report);
    bool backUp(SyncReport &report);
    qsizetype changesWaiting();
    bool fail(SyncReport &report, const QString &error);

    Database &m_db;
    SyncEngine &m_engine;
    QString m_stateFile;
    SyncState m_state;
    std::function<qint64()> m_clock;
    std::function<bool(Step)> m_stopAt;
};

} // namespace pellux::sync
