#include "sync/webdavengine.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QThread>

using namespace Qt::Literals::StringLiterals;

namespace pellux::sync {

namespace {

    // A server that marks a tag weak while a file is fresh (Apache, for its first second) refuses every
    // If-Match meanwhile; this long at most is waited for the tag to firm up.
    constexpr int StrongTagWaitMs = 3'000;
    constexpr int RetryPauseMs = 250;

    bool isWeak(const QByteArray &tag)
    {
        return tag.startsWith("W/");
    }

    // If-Match compares strongly, so a weak tag is sent as its strong form: the only one that can match.
    QByteArray strongForm(const QByteArray &tag)
    {
        return isWeak(tag) ? tag.mid(2) : tag;
    }

    QList<QByteArray> conditionFor(const QByteArray &expectedVersion)
    {
        if (expectedVersion.isEmpty())
            return { "If-None-Match: *" };
        return { "If-Match: " + strongForm(expectedVersion) };
    }

    // The tag the server names, or, where it names none, one of the content's own.
    QByteArray versionOf(const DavResponse &response)
    {
        if (!response.etag.isEmpty())
            return response.etag;
        return "sha256:" + QCryptographicHash::hash(response.body, QCryptographicHash::Sha256).toHex();
    }

    QString refusal(const DavResponse &response, const QString &action)
    {
        if (!response.transferred)
            return response.error;
        if (response.status == 401)
            return u"The server refused the user name or password (%1)."_s.arg(response.statusText());
        if (response.status == 403)
            return u"The server does not let this user %1 (%2)."_s.arg(action, response.statusText());
        return u"The server answered %1 when asked to %2."_s.arg(response.statusText(), action);
    }

    QByteArray randomToken()
    {
        QByteArray token(16, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(token.data()), token.size() / 4);
        return token.toHex();
    }

    QString defaultHolder()
    {
        const QString user = qEnvironmentVariable("USER");
        return (user.isEmpty() ? u"Pellux"_s : user) + u" on "_s + QSysInfo::machineHostName();
    }

    QUrl withSuffix(const QUrl &url, const QString &suffix)
    {
        QUrl result = url;
        result.setPath(url.path() + suffix);
        return result;
    }

    QDateTime lockTime(const QByteArray &lockContent)
    {
        return QDateTime::fromString(QString::fromLatin1(lockContent.split('\n').value(1)), Qt::ISODate);
    }

    QString heldBy(const QByteArray &lockContent)
    {
        const QString holder = QString::fromUtf8(lockContent.split('\n').value(0));
        const QDateTime since = lockTime(lockContent);
        return u"Another Pellux (%1) is syncing%2; try again when it is done."_s.arg(
            holder.isEmpty() ? u"on another machine"_s : holder,
            since.isValid() ? u" since "_s + since.toLocalTime().toString(Qt::TextDate) : QString());
    }

} // namespace

// A lock file holds who took it, when, and a token that tells the taker it is still its own.
struct WebDavEngine::LockTaking {
    bool taken = false;
    QByteArray content;
    QString error;
};

WebDavEngine::WebDavEngine(WebDavSettings settings)
    : m_settings(std::move(settings))
    , m_folderGiven(m_settings.address.path().endsWith(u'/'))
    , m_client(m_settings.access)
{
    m_document = m_folderGiven ? withSuffix(m_settings.address, QString::fromUtf16(documentName)) : m_settings.address;
    m_folder = m_document.adjusted(QUrl::RemoveFilename);
    m_lock = withSuffix(m_document, u".lock"_s);
    if (m_settings.lockHolder.isEmpty())
        m_settings.lockHolder = defaultHolder();
}

RemoteRead WebDavEngine::read()
{
    const DavResponse response = m_client.send("GET", m_document);
    RemoteRead result;
    if (response.transferred && (response.status == 404 || response.status == 410)) {
        result.ok = true;
        return result;
    }
    if (!response.succeeded()) {
        result.error = refusal(response, u"read the sync document"_s);
        return result;
    }
    result.ok = true;
    result.exists = true;
    result.bytes = response.body;
    result.version = versionOf(response);
    return result;
}

RemoteWrite WebDavEngine::write(const QByteArray &bytes, const QByteArray &expectedVersion)
{
    return m_settings.conditionalWrites ? writeConditionally(bytes, expectedVersion)
                                        : writeUnderLock(bytes, expectedVersion);
}

RemoteWrite WebDavEngine::writeConditionally(const QByteArray &bytes, const QByteArray &expectedVersion)
{
    DavResponse response = put(m_document, bytes, expectedVersion);
    // A first document in a folder that is not there yet: the server says 409 (or 404).
    if (m_folderGiven && expectedVersion.isEmpty() && (response.status == 409 || response.status == 404)
        && makeFolder(m_folder))
        response = put(m_document, bytes, expectedVersion);
    if (response.status == 412 && isWeak(expectedVersion) && waitForStrongTag(expectedVersion))
        response = put(m_document, bytes, expectedVersion);
    return outcomeOf(response, bytes, expectedVersion);
}

DavResponse WebDavEngine::put(const QUrl &url, const QByteArray &bytes, const QByteArray &expectedVersion)
{
    return m_client.send("PUT", url, conditionFor(expectedVersion) << "Content-Type: application/json", bytes);
}

RemoteWrite WebDavEngine::outcomeOf(
    const DavResponse &response, const QByteArray &bytes, const QByteArray &expectedVersion)
{
    RemoteWrite result;
    if (response.succeeded()) {
        result.outcome = RemoteWrite::Outcome::Written;
        result.version = response.etag.isEmpty() ? versionAfterWrite(bytes) : response.etag;
        return result;
    }
    const bool created = expectedVersion.isEmpty();
    if (response.transferred && response.status == 409 && created) {
        result.error
            = u"The folder meant to hold the sync document is missing on the server (%1)."_s.arg(response.statusText());
        return result;
    }
    if (response.transferred && (response.status == 412 || response.status == 409 || response.status == 423)) {
        result.outcome = RemoteWrite::Outcome::Conflict;
        return result;
    }
    result.error = refusal(response, u"write the sync document"_s);
    return result;
}

// The server named no version in its answer to the write. The document is read back: if it still
// holds what was written, its version is ours; if another writer came in between, an empty version
// makes the next conditional write fail, and the caller reads and merges again.
QByteArray WebDavEngine::versionAfterWrite(const QByteArray &bytes)
{
    const DavResponse response = m_client.send("GET", m_document);
    return response.succeeded() && response.body == bytes ? versionOf(response) : QByteArray();
}

// True once the document's tag is the strong form of the weak one read, so a write may name it;
// false when the document changed meanwhile or the tag stays weak.
bool WebDavEngine::waitForStrongTag(const QByteArray &weakVersion)
{
    const QDeadlineTimer deadline(StrongTagWaitMs);
    while (!deadline.hasExpired()) {
        const DavResponse head = m_client.send("HEAD", m_document);
        if (!head.succeeded() || strongForm(head.etag) != strongForm(weakVersion))
            return false;
        if (!isWeak(head.etag))
            return true;
        QThread::msleep(RetryPauseMs);
    }
    return false;
}

bool WebDavEngine::makeFolder(const QUrl &folder)
{
    if (folder.path().isEmpty() || folder.path() == u"/"_s)
        return false;
    DavResponse response = m_client.send("MKCOL", folder);
    // 409: a folder above it is missing too.
    if (response.transferred && response.status == 409 && makeFolder(folder.resolved(QUrl(u".."_s))))
        response = m_client.send("MKCOL", folder);
    return response.succeeded() || (response.transferred && response.status == 405); // 405: there already
}

RemoteWrite WebDavEngine::writeUnderLock(const QByteArray &bytes, const QByteArray &expectedVersion)
{
    const LockTaking lock = takeLock();
    if (!lock.taken) {
        RemoteWrite failed;
        failed.error = lock.error;
        return failed;
    }
    const RemoteWrite result = writeIfUnchanged(bytes, expectedVersion);
    releaseLock(lock.content);
    return result;
}

// Under the lock, the check the server would not make: the document is still the one read.
RemoteWrite WebDavEngine::writeIfUnchanged(const QByteArray &bytes, const QByteArray &expectedVersion)
{
    const DavResponse current = m_client.send("GET", m_document);
    const bool missing = current.transferred && current.status == 404;
    if (!current.succeeded() && !missing) {
        RemoteWrite failed;
        failed.error = refusal(current, u"read the sync document"_s);
        return failed;
    }
    const QByteArray currentVersion = missing ? QByteArray() : versionOf(current);
    if (strongForm(currentVersion) != strongForm(expectedVersion))
        return { RemoteWrite::Outcome::Conflict, {}, {} };
    if (missing && m_folderGiven)
        makeFolder(m_folder);
    return outcomeOf(put(m_document, bytes, expectedVersion), bytes, expectedVersion);
}

WebDavEngine::LockTaking WebDavEngine::takeLock()
{
    const QByteArray content = m_settings.lockHolder.toUtf8() + '\n'
        + QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1() + '\n' + randomToken() + '\n';
    const QDeadlineTimer deadline(m_settings.lockWaitMs);
    for (;;) {
        const DavResponse lock = m_client.send("GET", m_lock);
        const bool free = lock.transferred && lock.status == 404;
        if (!free && !lock.succeeded())
            return { false, {}, refusal(lock, u"read the sync lock"_s) };
        if (free || isStale(lock.body)) {
            const DavResponse placed = put(m_lock, content, free ? QByteArray() : versionOf(lock));
            if (placed.succeeded() && readsBack(m_lock, content))
                return { true, content, {} };
            if (!placed.succeeded() && placed.status != 412) // 412: another writer placed one first
                return { false, {}, refusal(placed, u"place the sync lock"_s) };
        }
        if (deadline.hasExpired())
            return { false, {}, heldBy(free ? QByteArray() : lock.body) };
        QThread::msleep(RetryPauseMs);
    }
}

bool WebDavEngine::isStale(const QByteArray &lockContent) const
{
    const QDateTime since = lockTime(lockContent);
    return !since.isValid() || since.msecsTo(QDateTime::currentDateTimeUtc()) > m_settings.staleLockMs;
}

// A server that ignores conditions lets two writers place a lock at once, and the later one wins:
// a lock is ours only while it reads back as written.
bool WebDavEngine::readsBack(const QUrl &url, const QByteArray &content)
{
    const DavResponse check = m_client.send("GET", url);
    return check.succeeded() && check.body == content;
}

void WebDavEngine::releaseLock(const QByteArray &content)
{
    if (readsBack(m_lock, content))
        m_client.send("DELETE", m_lock);
}

ProbeReport WebDavEngine::probe()
{
    ProbeReport report;
    static const QByteArray propfind = R"(<?xml version="1.0" encoding="utf-8"?><propfind xmlns="DAV:"><prop>)"
                                       R"(<resourcetype/></prop></propfind>)";
    DavResponse folder = m_client.send("PROPFIND", m_folder, { "Depth: 0", "Content-Type: application/xml" }, propfind);
    if (folder.transferred && folder.status == 404 && m_folderGiven && makeFolder(m_folder))
        folder = m_client.send("PROPFIND", m_folder, { "Depth: 0", "Content-Type: application/xml" }, propfind);
    if (!folder.transferred || folder.status != 207) {
        report.text = folder.transferred && folder.succeeded()
            ? u"The server does not speak WebDAV at %1 (it answered %2)."_s.arg(
                m_folder.toDisplayString(QUrl::RemoveUserInfo), folder.statusText())
            : refusal(folder, u"list "_s + m_folder.toDisplayString(QUrl::RemoveUserInfo));
        return report;
    }
    const QString who = m_settings.access.user.isEmpty() ? QString() : u" as %1"_s.arg(m_settings.access.user);
    QStringList lines { u"Reached %1%2."_s.arg(m_folder.toDisplayString(QUrl::RemoveUserInfo), who) };

    const QUrl probeFile = withSuffix(m_folder, u".pellux-probe-"_s + QString::fromLatin1(randomToken()));
    const DavResponse created = m_client.send("PUT", probeFile, {}, "probe");
    if (!created.succeeded()) {
        lines << refusal(created, u"write in this folder"_s);
        report.text = lines.join(u'\n');
        return report;
    }
    report.reachable = true;
    QString finding;
    report.conditionalWrites = probeConditionalWrites(probeFile, finding);
    m_client.send("DELETE", probeFile);
    lines << finding;
    report.text = lines.join(u'\n');
    return report;
}

// A write naming a version the file does not have, and a create of a file that exists, must both
// be refused with 412; a server that names no versions cannot be asked either.
bool WebDavEngine::probeConditionalWrites(const QUrl &probeFile, QString &finding)
{
    const DavResponse head = m_client.send("HEAD", probeFile);
    const DavResponse wrongVersion = m_client.send("PUT", probeFile, { "If-Match: \"pellux-no-such-version\"" }, "x");
    const DavResponse alreadyThere = m_client.send("PUT", probeFile, { "If-None-Match: *" }, "y");
    const QString fallback = u" Pellux guards the sync document with a lock file beside it instead."_s;
    if (head.etag.isEmpty()) {
        finding = u"The server names no versions of its files (no ETag)."_s + fallback;
        return false;
    }
    const std::pair<const DavResponse *, QString> trials[] = { { &wrongVersion, u"a write naming a wrong version"_s },
        { &alreadyThere, u"a create over an existing file"_s } };
    for (const auto &[answer, trial] : trials) {
        if (!answer->transferred) {
            finding = answer->error + fallback;
            return false;
        }
        if (answer->status != 412) {
            finding = u"The server ignores conditional writes: %1 was answered %2."_s.arg(trial, answer->statusText())
                + fallback;
            return false;
        }
    }
    finding = u"The server honours conditional writes: Pellux writes only over the version it read."_s;
    return true;
}

} // namespace pellux::sync
