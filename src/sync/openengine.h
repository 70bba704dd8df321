#pragma once

#include "sync/syncengine.h"

#include <QString>

#include <memory>

namespace pellux::sync {

struct OpenedEngine {
    std::unique_ptr<SyncEngine> engine; // null when the place cannot be used; error says why
    QString error;
};

// The engine for where the user syncs: an http(s) address of a WebDAV server, or a folder.
OpenedEngine openSyncEngine(const QString &location, const QString &user);

} // namespace pellux::sync
