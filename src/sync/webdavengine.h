#pragma once

#include "sync/davclient.h"
#include "sync/syncengine.h"

#include <QUrl>

namespace pellux::sync {

struct WebDavSettings {
    // The document's address, or a folder's (ending in "/") that holds it under documentName.
    QUrl address;
    DavAccess access;
    // What the probe found; false: the server ignores If-Match, and writers take a lock file.
    bool conditionalWrites = true;
    int lockWaitMs = 30'000; // how long a writer waits for another's lock before giving up
    int staleLockMs = 10 * 60'000; // a lock older than this was left by a writer that died
    QString lockHolder; // who a lock names; empty: the user and this machine
};

// What "Test connection" found, as the user reads it.
struct ProbeReport {
    bool reachable = false; // with these credentials, and writable
    bool conditionalWrites = false;
    QString text;
};

// The sync document on a WebDAV server. A write names the ETag it read (If-Match), or that there
// is no document yet (If-None-Match: *), so two machines never overwrite each other unseen; on a
// server that ignores those, a lock file beside the document serves instead.
class WebDavEngine : public SyncEngine {
public:
    static constexpr char16_t documentName[] = u"Pellux-sync.json";

    explicit WebDavEngine(WebDavSettings settings);

    RemoteRead read() override;
    RemoteWrite write(const QByteArray &bytes, const QByteArray &expectedVersion) override;
    void retire(const QList<SideCopy> &) override { } // a server keeps no conflict copies

    ProbeReport probe();

    QUrl documentUrl() const { return m_document; }

private:
    struct LockTaking;

    RemoteWrite writeConditionally(const QByteArray &bytes, const QByteArray &expectedVersion);
    RemoteWrite writeUnderLock(const QByteArray &bytes, const QByteArray &expectedVersion);
    RemoteWrite writeIfUnchanged(const QByteArray &bytes, const QByteArray &expectedVersion);
    DavResponse put(const QUrl &url, const QByteArray &bytes, const QByteArray &expectedVersion);
    RemoteWrite outcomeOf(const DavResponse &response, const QByteArray &bytes, const QByteArray &expectedVersion);
    QByteArray versionAfterWrite(const QByteArray &bytes);
    bool waitForStrongTag(const QByteArray &weakVersion);
    bool makeFolder(const QUrl &folder);

    LockTaking takeLock();
    void releaseLock(const QByteArray &content);
    bool isStale(const QByteArray &lockContent) const;
    bool readsBack(const QUrl &url, const QByteArray &content);

    bool probeConditionalWrites(const QUrl &probeFile, QString &finding);

    WebDavSettings m_settings;
    QUrl m_document;
    QUrl m_folder;
    QUrl m_lock;
    bool m_folderGiven;
    DavClient m_client;
};

} // namespace pellux::sync
