#include "web/httpclient.h"

#include "web/address.h"

#include <QHostAddress>

#include <algorithm>
#include <cerrno>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// libcurl walks its whole name cache at the end of every transfer to drop stale names, so a cache
// that outlives a few transfers costs each transfer of a bulk import time in proportion to the
// sites seen: with names kept for 5 s, a 5,000-site import spent a fifth of its CPU there. Names
// are not kept: a bookmark's icon and redirects come over its page's connection, which needs no
// name, and only a new connection looks its name up again.
constexpr long NameCacheSeconds = 0;

HttpClient::Options withSomeParallel(HttpClient::Options options)
{
    options.maxParallel = std::max(1, options.maxParallel);
    return options;
}

// What one connection serves: the scheme, host and port of an address.
QByteArray siteOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme + u"://"_s + url.host() + u':' + QString::number(url.port(scheme == u"https"_s ? 443 : 80)))
        .toUtf8();
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QByteArray firstSet(std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (QByteArray value = qgetenv(name); !value.isEmpty())
            return value;
    }
    return {};
}

// Whether an entry of no_proxy names a host: the host itself, a domain above it, a subnet holding
// its address, or "*".
bool exempts(const QString &entry, const QString &host)
{
    const QHostAddress address(host);
    if (entry == u"*"_s)
        return true;
    if (!address.isNull())
        return QHostAddress(entry) == address
            || (entry.contains(u'/') && address.isInSubnet(QHostAddress::parseSubnet(entry)));
    const QString domain = entry.startsWith(u'.') ? entry.sliced(1) : entry;
    return !domain.isEmpty() && (host == domain || host.endsWith(u'.' + domain));
}

// Whether libcurl sends an address through a proxy of the environment, as it reads the variables:
// http_proxy (in lower case only) or https_proxy, then all_proxy, unless no_proxy exempts the host.
bool environmentProxyApplies(const QUrl &url)
{
    const bool https = url.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0;
    const QByteArray proxy = https ? firstSet({ "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
                                   : firstSet({ "http_proxy", "all_proxy", "ALL_PROXY" });
    if (proxy.isEmpty())
        return false;
    const QString host = url.host().toLower();
    const QList<QByteArray> exemptions = firstSet({ "no_proxy", "NO_PROXY" }).split(',');
    return std::none_of(exemptions.cbegin(), exemptions.cend(),
        [&](const QByteArray &entry) { return exempts(QString::fromLatin1(entry.trimmed()).toLower(), host); });
}

// A connection that failed for want of something on this machine, not for anything the site did.
bool isLocalShortage(long osError)
{
    for (const int shortage : { EMFILE, ENFILE, ENOBUFS, ENOMEM, EADDRNOTAVAIL, ENETDOWN, ENETUNREACH }) {
        if (osError == shortage)
            return true;
    }
    return false;
}

bool isHeadEnd(const char *line, size_t size)
{
    return size <= 2 && (line[0] == '\r' || line[0] == '\n');
}

} // namespace

QByteArray HttpResponse::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

HttpRequest::HttpRequest(HttpClient *client, int tag, qint64 bodyLimit, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_tag(tag)
    , m_bodyLimit(bodyLimit)
    , m_maxRedirects(client->options().maxRedirects)
{
}

HttpRequest::~HttpRequest()
{
    endTransfer();
    wantSite({});
    if (m_easy)
        curl_easy_cleanup(m_easy);
}

void HttpRequest::get(const QString &address)
{
    endTransfer();
    m_address = address;
    const QUrl url = webUrl(address);
    m_url = url.toEncoded();
    if (m_url.isEmpty()) {
        if (std::exchange(m_queued, false) && m_client)
            m_client->dequeue(this);
        wantSite({});
        failLater(u"Cannot fetch the address %1"_s.arg(address), Failure::BadAddress);
        return;
    }
    if (!m_client) {
        failLater(u"The network client is gone"_s, Failure::Other);
        return;
    }
    wantSite(siteOf(url));
    if (!m_queued) {
        m_queued = true;
        m_client->enqueue(this);
    }
}

HttpRequest::Redirect HttpRequest::followRedirect(const HttpResponse &response)
{
    if (!isRedirect(response.status))
        return Redirect::None;
    if (response.location.isEmpty() || m_redirects >= m_maxRedirects) {
        m_failure = response.location.isEmpty() ? Failure::Bound : Failure::Redirects;
        return Redirect::Refused;
    }
    ++m_redirects;
    get(response.location);
    return Redirect::Followed;
}

void HttpRequest::start()
{
    m_queued = false;
    if (m_easy)
        curl_easy_reset(m_easy); // keeps the handle's TLS sessions for the next address
    else
        m_easy = curl_easy_init();
    m_body.clear();
    m_headBytes = 0;
    m_headTooLarge = false;
    m_truncated = false;
    m_error[0] = '\0';

    static const QByteArray userAgent = HttpClient::userAgent();
    static curl_slist *const headers = curl_slist_append(nullptr, "Accept-Language: en");
    CURL *easy = m_easy;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_URL, m_url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.constData());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, ""); // every encoding libcurl can decode
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(m_client->options().timeoutMs));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_DNS_CACHE_TIMEOUT, NameCacheSeconds);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpRequest::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpRequest::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    // A proxy's answer to opening a tunnel is no head of the page's.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // An icon is the last a bookmark asks of its site. Unless another request wants the site too,
    // its connection closes with it rather than idling in libcurl's cache until a new connection
    // needs the room: libcurl keeps the entry of a host whose connection it closed to make room,
    // and walks all those entries at the end of every transfer, so in an import every site seen
    // would cost each later transfer.
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, long(m_carriesOn && !m_client->othersWant(m_site)));
    m_client->m_certificates.use(easy);
    m_running = m_client->m_multi.add(easy);
    if (!m_running) {
        m_client->transferEnded();
        failLater(u"Cannot start fetching %1"_s.arg(m_address), Failure::Other);
    }
}

size_t HttpRequest::onBody(char *data, size_t, size_t size, void *self)
{
    // The bound counts decoded bytes, so a compressed answer stops there too; ending the
    // transfer here (by taking less than was given) leaves the rest unfetched.
    auto *request = static_cast<HttpRequest *>(self);
    const qint64 room = request->m_bodyLimit - request->m_body.size();
    const qint64 taken = std::min(qint64(size), room);
    request->m_body.append(data, taken);
    request->m_truncated = taken < qint64(size);
    return request->m_truncated ? 0 : size;
}

size_t HttpRequest::onHeader(char *data, size_t, size_t size, void *self)
{
    auto *request = static_cast<HttpRequest *>(self);
    request->m_headBytes += qint64(size);
    if (request->m_headBytes > HttpClient::maxHeadBytes) {
        request->m_headTooLarge = true;
        return 0;
    }
    // A request that wants no body ends with its final head, so a body slow to come cannot time it
    // out; interim (1xx) heads go by.
    if (request->m_bodyLimit == 0 && isHeadEnd(data, size)) {
        long status = 0;
        curl_easy_getinfo(request->m_easy, CURLINFO_RESPONSE_CODE, &status);
        request->m_truncated = status >= 200;
    }
    return request->m_truncated ? 0 : size;
}

void HttpRequest::finish(CURLcode result)
{
    m_running = false;
    m_client->transferEnded();
    wantSite({});
    const bool complete = result == CURLE_OK || (result == CURLE_WRITE_ERROR && m_truncated);
    m_failure = complete ? Failure::None : failureOf(result);
    if (complete)
        emit pageReceived(response(m_truncated));
    else
        emit failed(failureText(result));
    // The answer has been handed on; a get() from the handlers above has queued its own.
    if (!m_running)
        m_body.clear();
}

HttpResponse HttpRequest::response(bool truncated) const
{
    long status = 0;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    char *location = nullptr;
    curl_easy_getinfo(m_easy, CURLINFO_REDIRECT_URL, &location);
    HttpResponse response { m_address, int(status), {}, m_body, truncated, QString::fromUtf8(location) };
    char *primaryIp = nullptr;
    curl_easy_getinfo(m_easy, CURLINFO_PRIMARY_IP, &primaryIp);
    response.primaryIp = QString::fromLatin1(primaryIp);
    // The final answer's headers, interim ones left out.
    for (curl_header *header = nullptr; (header = curl_easy_nextheader(m_easy, CURLH_HEADER, -1, header));)
        response.headers.append({ QByteArray(header->name), QByteArray(header->value) });
    // libcurl names a redirect's target only after a transfer that ran to its end; one stopped at
    // the body bound resolves its "Location" here.
    const QByteArray given = response.header("Location").trimmed();
    if (response.location.isEmpty() && isRedirect(response.status) && !given.isEmpty())
        response.location = QUrl::fromEncoded(m_url).resolved(QUrl(QString::fromUtf8(given))).toString();
    return response;
}

HttpRequest::Failure HttpRequest::failureOf(CURLcode result) const
{
    if (proxyUnreached(result))
        return Failure::Proxy;
    switch (result) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
        return Failure::Proxy;
    case CURLE_COULDNT_RESOLVE_HOST:
        return Failure::HostNotFound;
    case CURLE_COULDNT_CONNECT: {
        long osError = 0;
        curl_easy_getinfo(m_easy, CURLINFO_OS_ERRNO, &osError);
        return isLocalShortage(osError) ? Failure::Local : Failure::Refused;
    }
    case CURLE_OUT_OF_MEMORY:
        return Failure::Local;
    case CURLE_WRITE_ERROR:
        return m_headTooLarge ? Failure::Bound : Failure::Other;
    case CURLE_OPERATION_TIMEDOUT:
        return Failure::TimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
        return Failure::Tls;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return Failure::BadAddress;
    default:
        return Failure::Other;
    }
}

// With a proxy in use, a connection refused or never made is the proxy's, and so is its refusal
// to open a tunnel to the site.
bool HttpRequest::proxyUnreached(CURLcode result) const
{
    long tunnelStatus = 0;
    curl_easy_getinfo(m_easy, CURLINFO_HTTP_CONNECTCODE, &tunnelStatus);
    if (tunnelStatus != 0 && (tunnelStatus < 200 || tunnelStatus > 299))
        return true;
    curl_off_t connectedAfter = 0;
    curl_easy_getinfo(m_easy, CURLINFO_CONNECT_TIME_T, &connectedAfter);
    const bool unconnected
        = result == CURLE_COULDNT_CONNECT || (result == CURLE_OPERATION_TIMEDOUT && connectedAfter == 0);
    return unconnected && environmentProxyApplies(QUrl::fromEncoded(m_url));
}

QString HttpRequest::failureText(CURLcode result) const
{
    const QString detail = QString::fromUtf8(m_error[0] ? m_error : curl_easy_strerror(result));
    switch (m_failure) {
    case Failure::Proxy:
        return u"The proxy failed, not the site (%1)"_s.arg(detail);
    case Failure::Local:
        return u"This computer could not connect, not the site (%1)"_s.arg(detail);
    case Failure::Bound:
        return u"The answer's head is larger than %1 KiB"_s.arg(HttpClient::maxHeadBytes >> 10);
    default:
        break;
    }
    if (result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_CACERT_BADFILE)
        return u"The site's certificate could not be verified (%1)"_s.arg(detail);
    return detail;
}

void HttpRequest::endTransfer()
{
    if (!std::exchange(m_running, false))
        return;
    m_body.clear();
    if (m_client) {
        m_client->m_multi.remove(m_easy);
        m_client->transferEnded();
    }
    wantSite({});
}

// A request counts among those wanting its site from its get() until its transfer ends, so that an
// icon knows whether its connection will serve anyone after it.
void HttpRequest::wantSite(const QByteArray &site)
{
    if (m_client) {
        m_client->countWanted(m_site, -1);
        m_client->countWanted(site, +1);
    }
    m_site = site;
}

void HttpRequest::failLater(const QString &reason, Failure failure)
{
    // Never from inside get(): the caller may still be setting up.
    QMetaObject::invokeMethod(
        this,
        [this, reason, failure, address = m_address] {
            if (m_address == address && !m_running && !m_queued) {
                m_failure = failure;
                emit failed(reason);
            }
        },
        Qt::QueuedConnection);
}

HttpClient::HttpClient(QObject *parent)
    : HttpClient(Options(), parent)
{
}

HttpClient::HttpClient(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(withSomeParallel(options))
    , m_multi(m_options.maxParallel,
          [](CURL *easy, CURLcode result) {
              HttpRequest *request = nullptr;
              curl_easy_getinfo(easy, CURLINFO_PRIVATE, &request);
              request->finish(result);
          })
{
}

HttpClient::~HttpClient()
{
    // Our own requests go while the multi handle still exists; nothing waiting starts any more.
    m_carryingOn.clear();
    m_waiting.clear();
    qDeleteAll(findChildren<HttpRequest *>(Qt::FindDirectChildrenOnly));
}

HttpRequest *HttpClient::createRequest(int tag, qint64 bodyLimit, QObject *parent)
{
    return new HttpRequest(this, tag, bodyLimit, parent ? parent : this);
}

HttpRequest *HttpClient::createPageRequest(int tag, QObject *parent)
{
    return createRequest(tag, m_options.pageBodyLimit, parent);
}

HttpRequest *HttpClient::createIconRequest(int tag, QObject *parent)
{
    HttpRequest *request = createRequest(tag, m_options.iconBodyLimit, parent);
    request->m_carriesOn = true;
    return request;
}

int HttpClient::waitingTransfers() const
{
    const auto live = [](const auto &request) { return !request.isNull(); };
    return int(std::count_if(m_waiting.cbegin(), m_waiting.cend(), live)
        + std::count_if(m_carryingOn.cbegin(), m_carryingOn.cend(), live));
}

QByteArray HttpClient::userAgent()
{
    return QByteArrayLiteral("Mozilla/5.0 (X11; Linux x86_64) Pellux/" PELLUX_VERSION);
}

void HttpClient::enqueue(HttpRequest *request)
{
    // Bookmarks under way finish before new ones begin: their icons show sooner, and the
    // connection that brought the page is likely still open for the icon.
    if (request->m_carriesOn || request->redirects() > 0)
        m_carryingOn.enqueue(request);
    else
        m_waiting.enqueue(request);
    scheduleStart();
}

// Transfers start from the event loop, never inside get(): a caller that queues many requests and
// does more work before returning must not eat into their time-outs. Nor does a freed slot go at
// once: what the ended transfer's answer asks for next (its icon, its redirect) comes first.
void HttpClient::scheduleStart()
{
    if (!m_startScheduled) {
        m_startScheduled = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_startScheduled = false;
                startWaiting();
            },
            Qt::QueuedConnection);
    }
}

void HttpClient::transferEnded()
{
    --m_running;
    scheduleStart();
}

void HttpClient::dequeue(HttpRequest *request)
{
    m_carryingOn.removeAll(request);
    m_waiting.removeAll(request);
}

void HttpClient::countWanted(const QByteArray &site, int change)
{
    if (site.isEmpty())
        return;
    int &count = m_wantedSites[site];
    count += change;
    if (count <= 0)
        m_wantedSites.remove(site);
}

void HttpClient::startWaiting()
{
    while (m_running < m_options.maxParallel && !(m_carryingOn.isEmpty() && m_waiting.isEmpty())) {
        const QPointer<HttpRequest> request = (m_carryingOn.isEmpty() ? m_waiting : m_carryingOn).dequeue();
        if (!request)
            continue;
        ++m_running;
        request->start();
    }
}
