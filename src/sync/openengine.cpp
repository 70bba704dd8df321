#include "sync/openengine.h"

#include "sync/folderengine.h"

#include <QFileInfo>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace pellux::sync {

OpenedEngine openSyncEngine(const QString &location, const QString &user)
{
    Q_UNUSED(user);
    const QString scheme = QUrl(location).scheme().toLower();
    if (scheme == u"http"_s || scheme == u"https"_s)
        return { nullptr, u"WebDAV sync is not available in this build."_s };
    const QFileInfo folder(location);
    if (!folder.isDir())
        return { nullptr, u"The sync folder %1 does not exist."_s.arg(location) };
    if (!folder.isWritable())
        return { nullptr, u"The sync folder %1 is not writable."_s.arg(location) };
    return { std::make_unique<FolderEngine>(folder.absoluteFilePath()), {} };
}

} // namespace pellux::sync
