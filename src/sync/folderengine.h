#pragma once

#include "sync/syncengine.h"

#include <QDir>
#include <QString>

namespace pellux::sync {

// The sync document as a file in a folder that another program keeps in step between machines.
// The file is replaced whole (a temporary file in the same folder, renamed over it), and the
// conflict copies the folder program makes beside it are read as side copies.
class FolderEngine : public SyncEngine {
public:
    explicit FolderEngine(const QString &folder);

    RemoteRead read() override;
    RemoteWrite write(const QByteArray &bytes, const QByteArray &expectedVersion) override;
    void retire(const QList<SideCopy> &merged) override;

    QString documentFile() const;
    // Whether a file name is one of the folder program's conflict copies of the document.
    static bool isConflictCopy(const QString &name);

    static const QString DocumentName;

private:
    // The file's size, time and a hash of its bytes; empty when there is no file.
    QByteArray stampOf(const QByteArray &bytes, bool exists) const;
    QByteArray currentStamp() const;

    QDir m_folder;
};

} // namespace pellux::sync
