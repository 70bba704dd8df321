#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace pellux::sync {

// One other copy of the sync document that the engine found beside the main one (a conflict copy
// made by the program that keeps a folder in step). It is merged in, then retired.
struct SideCopy {
    QString name;
    QByteArray bytes;
};

// What reading the shared sync document gave.
struct RemoteRead {
    bool ok = false; // false: the engine could not read; `error` says why
    QString error;
    bool exists = false; // no document there yet (a first sync)
    QByteArray bytes;
    QByteArray version; // what a conditional write must name: an ETag, or the folder file's stamp
    QList<SideCopy> sideCopies;
};

// What a conditional write of the sync document gave.
struct RemoteWrite {
    enum class Outcome { Written, Conflict, Failed };
    Outcome outcome = Outcome::Failed;
    QString error; // for Failed
    QByteArray version; // the document's new version, for Written
};

// Where the sync document lives: a WebDAV server or a folder kept in step by another program.
// Calls block; the caller runs them off the window's thread.
class SyncEngine {
public:
    virtual ~SyncEngine() = default;

    virtual RemoteRead read() = 0;
    // Writes only if the document is still at `expectedVersion` (none there yet when it is empty);
    // otherwise Conflict, and the caller reads, merges and writes again.
    virtual RemoteWrite write(const QByteArray &bytes, const QByteArray &expectedVersion) = 0;
    // Removes side copies that were merged into a document since written.
    virtual void retire(const QList<SideCopy> &merged) = 0;
};

} // namespace pellux::sync
