/*
 * Reads and replaces one document in a folder, guarding against writes by others with a version
 * stamp made from the file. read() returns the bytes, their stamp and the conflict copies it could
 * open; write() takes a stamp back and commits only if the file on disk still gives the same one.
 * retire() removes copies by the names read() reported.
 */
#include "sync/folderengine.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

using namespace Qt::Literals::StringLiterals;

namespace pellux::sync {

const QString FolderEngine::DocumentName = u"Pellux-sync.json"_s;

FolderEngine::FolderEngine(const QString &folder)
    : m_folder(folder)
{
}

QString FolderEngine::documentFile() const
{
    return m_folder.filePath(DocumentName);
}

// The pattern is anchored at both ends, so the document's own name does not match.
bool FolderEngine::isConflictCopy(const QString &name)
{
    // Syncthing: Pellux-sync.sync-conflict-20240102-030405-ABCDEFG.json; Dropbox: "Pellux-sync (Ann's
    // conflicted copy 2024-01-02).json".
    static const QRegularExpression copy(
        u"^Pellux-sync(\\.sync-conflict-\\d{8}-\\d{6}-[A-Za-z0-9]+| \\(.*conflicted copy.*\\))\\.json$"_s);
    return copy.match(name).hasMatch();
}

// Joined as size:milliseconds:hash; the time lets a later rewrite with equal bytes show as a new
// version.
QByteArray FolderEngine::stampOf(const QByteArray &bytes, bool exists) const
{
    if (!exists)
        return {};
    const QFileInfo file(documentFile());
    return QByteArray::number(bytes.size()) + ':' + QByteArray::number(file.lastModified().toMSecsSinceEpoch()) + ':'
        + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// An empty stamp equals the version read() leaves for a missing document, so write() can create
// the file when expectedVersion is empty.
QByteArray FolderEngine::currentStamp() const
{
    QFile file(documentFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return stampOf(file.readAll(), true);
}

RemoteRead FolderEngine::read()
{
    RemoteRead result;
    // A missing folder is an error, while a missing document is a good read with exists false.
    if (!m_folder.exists()) {
        result.error = u"The sync folder %1 does not exist."_s.arg(m_folder.path());
        return result;
    }
    QFile file(documentFile());
    result.exists = file.exists();
    if (result.exists) {
        if (!file.open(QIODevice::ReadOnly)) {
            result.error = u"Could not read %1: %2"_s.arg(file.fileName(), file.errorString());
            return result;
        }
        result.bytes = file.readAll();
        result.version = stampOf(result.bytes, true);
    }
    for (const QString &name : m_folder.entryList(QDir::Files, QDir::Name)) {
        QFile copy(m_folder.filePath(name));
        if (isConflictCopy(name) && copy.open(QIODevice::ReadOnly))
            result.sideCopies.append({ name, copy.readAll() });
    }
    result.ok = true;
    return result;
}

RemoteWrite FolderEngine::write(const QByteArray &bytes, const QByteArray &expectedVersion)
{
    RemoteWrite result;
    QSaveFile file(documentFile());
    // The bytes go to a temporary file, so the document stays as it was until commit().
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        result.error = u"Could not write %1: %2"_s.arg(documentFile(), file.errorString());
        return result;
    }
    // Checked last, just before the rename, so that another writer's file is not replaced unread.
    if (currentStamp() != expectedVersion) {
        file.cancelWriting();
        result.outcome = RemoteWrite::Outcome::Conflict;
        return result;
    }
    if (!file.commit()) {
        result.error = u"Could not write %1: %2"_s.arg(documentFile(), file.errorString());
        return result;
    }
    result.outcome = RemoteWrite::Outcome::Written;
    // Read back after the rename, because the stamp includes the time of the file now in place.
    result.version = currentStamp();
    return result;
}

void FolderEngine::retire(const QList<SideCopy> &merged)
{
    for (const SideCopy &copy : merged)
        m_folder.remove(copy.name);
}

} // namespace pellux::sync
