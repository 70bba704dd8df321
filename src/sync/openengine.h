#pragma once

#include "sync/syncengine.h"
#include "sync/syncplace.h"
#include "sync/webdavengine.h"

#include <QString>

#include <memory>

namespace pellux::sync {

struct OpenedEngine {
    std::unique_ptr<SyncEngine> engine; // null when the place cannot be used; error says why
    QString error;
};

bool isServerAddress(const QString &location);

// The engine for a place: a WebDAV server, or a folder. A server's password comes from the
// desktop's keyring, or from ~/.netrc when the keyring holds none.
OpenedEngine openSyncEngine(const SyncPlace &place);
// What a server says to a probe: reached with the user's password, writable, and whether it
// honours conditional writes (else writers take a lock file).
ProbeReport probeSyncServer(const SyncPlace &place);

} // namespace pellux::sync
