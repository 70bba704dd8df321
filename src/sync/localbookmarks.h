#pragma once

#include "sync/syncdocument.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class Database;

namespace pellux::sync {

// What the database holds, as a document. A field that still holds the reference's value (the
// document last written into the database) keeps its time; one that differs changed now. The
// reference's bookmarks and categories that are gone were deleted now.
SyncDocument readLocal(Database &db, const SyncDocument *reference, const QString &device, qint64 now);

// One bookmark that is not the same in two documents.
struct Change {
    enum class Kind { Added, Changed, Deleted };
    Kind kind;
    QString category;
    QString address;
    QStringList fields; // for Changed
    QString handle;
};

QList<Change> differences(const SyncDocument &from, const SyncDocument &to);
QString describe(const Change &change);
// How many live bookmarks of from are deleted in to.
qsizetype deletions(const SyncDocument &from, const SyncDocument &to);

// Writes merged into the database as inserts, updates and deletes of rows, local being what the
// database held (before the handles in renames changed). The caller holds the transaction; new
// bookmarks wait for their pages to be fetched.
bool applyToDatabase(Database &db, const SyncDocument &local, const QMap<QString, QString> &renames,
    const SyncDocument &merged, QString *error);

} // namespace pellux::sync
