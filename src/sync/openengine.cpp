/*
 * Turns a configured sync place into an engine that can read and write the shared document. The
 * location's scheme decides: http and https lead to a WebDAV engine with the password looked up,
 * anything else is taken as a folder path and checked first.
 */
#include "sync/openengine.h"

#include "sync/folderengine.h"
#include "sync/synccredentials.h"
#include "sync/webdavengine.h"

#include <QFileInfo>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace pellux::sync {

namespace {

    // Waits for the keyring, so it can block until that lookup times out. A failed lookup and an
    // absent entry both leave the password empty.
    std::unique_ptr<WebDavEngine> serverEngine(const SyncPlace &place)
    {
        const QUrl address(place.location);
        // No password kept (or no keyring at all): libcurl looks in ~/.netrc.
        const QString password = SyncCredentials().read(address, place.user).password;
        WebDavSettings settings;
        settings.address = address;
        settings.access.user = place.user;
        settings.access.password = password;
        settings.conditionalWrites = place.conditionalWrites;
        return std::make_unique<WebDavEngine>(settings);
    }

    // An empty result means the folder can be used.
    QString folderProblem(const QFileInfo &folder)
    {
        if (!folder.isDir())
            return u"The sync folder %1 does not exist."_s.arg(folder.filePath());
        if (!folder.isWritable())
            return u"The sync folder %1 is not writable."_s.arg(folder.filePath());
        return {};
    }

} // namespace

bool isServerAddress(const QString &location)
{
    const QString scheme = QUrl(location).scheme().toLower();
    return scheme == u"http"_s || scheme == u"https"_s;
}

OpenedEngine openSyncEngine(const SyncPlace &place)
{
    // Only folders are checked here; a server place returns no error at this point.
    if (isServerAddress(place.location))
        return { serverEngine(place), {} };
    const QFileInfo folder(place.location);
    if (const QString problem = folderProblem(folder); !problem.isEmpty())
        return { nullptr, problem };
    // The absolute path keeps the engine on the same folder if the working directory changes
    // later.
    return { std::make_unique<FolderEngine>(folder.absoluteFilePath()), {} };
}

ProbeReport probeSyncServer(const SyncPlace &place)
{
    return serverEngine(place)->probe();
}

} // namespace pellux::sync
