/*
 * Hands the bookmarks of each ticked collection to a download callback, and separately picks a
 * browser profile by how recently a given file in it was modified.
 */
#include "import/bookmarkimport.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>

int BookmarkImport::Import(const QList<bool> &checked, const Initializer &initialize, const Downloader &download)
{
    int queued = 0;
    for (int i = 0; i < m_collection.size() && i < checked.size(); ++i) {
        if (!checked[i] || !hasBookmarks(i))
            continue;
        // Stored back before the loop below, so every download receives the initialized entry.
        m_collection[i] = initialize(m_collection[i]);
        const QList<ImportedBookmark> found = bookmarks(i);
        for (const ImportedBookmark &bookmark : found)
            download(bookmark, m_collection[i]);
        queued += int(found.size());
    }
    return queued;
}

QString BookmarkImport::lastUsedProfileFile(const QStringList &browserFolders, const QString &fileName)
{
    QString newest;
    QDateTime newestTime;
    for (const QString &folder : browserFolders) {
        QDirIterator profiles(folder, QDir::Dirs | QDir::NoDotAndDotDot);
        while (profiles.hasNext()) {
            const QFileInfo file(profiles.next() + u'/' + fileName);
            // The strict comparison keeps the first file found on a tie.
            if (file.isFile() && (newest.isEmpty() || file.lastModified() > newestTime)) {
                newest = file.absoluteFilePath();
                newestTime = file.lastModified();
            }
        }
    }
    // Stays empty when no direct subfolder of the given folders holds the file.
    return newest;
}
