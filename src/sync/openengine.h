#pragma once

#include "sync/syncengine.h"

#include <QString>

#include <memory>

namespace pellux::sync {

// Where the user syncs: an http(s) address of a WebDAV server, or a folder; the user on the
// server; whether the server was found to honour conditional writes (else writers take a lock file).
struct SyncPlace {
    QString location;
    QString user;
    bool conditionalWrites = true;
};

struct OpenedEngine {
    std::unique_ptr<SyncEngine> engine; // null when the place cannot be used; error says why
    QString error;
};

// What checking a place found, as the user reads it.
struct PlaceCheck {
    bool usable = false;
    bool conditionalWrites = true;
    QString text;
};

bool isServerAddress(const QString &location);

// The engine for a place. A server's password comes from the desktop's keyring, or from ~/.netrc
// when the keyring holds none.
OpenedEngine openSyncEngine(const SyncPlace &place);
// Checks that a place can be synced with: a folder exists and is writable; a server is reached with
// the user's password, lets the user write, and is probed for conditional writes.
PlaceCheck checkSyncPlace(const QString &location, const QString &user);

} // namespace pellux::sync
