#pragma once

#include "sync/syncdocument.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace pellux::sync {

// A field changed on both sides: the later change was kept, the other is written here (and
// appended to the bookmark's note).
struct Conflict {
    QString handle;
    Field field;
    QString kept;
    QString lost;
    bool operator==(const Conflict &) const = default;
};

struct MergeResult {
    SyncDocument merged;
    QList<Conflict> conflicts;
    // Local bookmarks that take another handle: a first sync matched them to the remote copy, or
    // another bookmark had taken their handle.
    QMap<QString, QString> localRenames; // old handle: new handle
};

// Merges local and remote field by field against base, the state both last had in common; no base
// is a first sync. Merging the same states again gives the same result, and so does swapping local
// and remote, but where a local bookmark takes another handle.
MergeResult merge(const SyncDocument &local, const SyncDocument &remote, const std::optional<SyncDocument> &base);

// The document with bookmarks under their new handles.
SyncDocument renamed(SyncDocument document, const QMap<QString, QString> &renames);

} // namespace pellux::sync
