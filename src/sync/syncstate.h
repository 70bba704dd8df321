#pragma once

#include "sync/syncdocument.h"

#include <QList>
#include <QString>

#include <optional>

namespace pellux::sync {

// What a machine keeps between syncs, in a file of its own beside the database.
struct SyncState {
    QString device; // this machine's id in the visit counts
    // The document last written to the shared copy and merged into the database: what both sides
    // had in common. None before the first sync.
    std::optional<SyncDocument> base;
    // The documents last written into the database, newest first, each with the mark that the
    // database took in the same transaction: the database holds one of them when it bears its mark.
    struct Applied {
        qint64 generation = 0;
        SyncDocument document;
    };
    QList<Applied> applied;

    const SyncDocument *appliedAt(qint64 generation) const;
};

QString stateFileOf(const QString &databaseFile);
// A missing file is a machine that never synced. A damaged one is refused (nullopt, *error).
std::optional<SyncState> loadState(const QString &file, QString *error);
// Written whole or not at all (a temporary file renamed over it).
bool saveState(const QString &file, const SyncState &state, QString *error);

} // namespace pellux::sync
