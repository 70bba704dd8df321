#include "web/transferthread.h"

#include "web/certificatestore.h"
#include "web/curlmulti.h"
#include "web/httpclient.h"

#include <QHostAddress>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <unordered_map>

using namespace Qt::Literals::StringLiterals;

namespace {

// libcurl walks its whole name cache at the end of every transfer to drop stale names, so a cache
// that outlives a few transfers costs each transfer of a bulk import time in proportion to the
// sites seen: with names kept for 5 s, a 5,000-site import spent a fifth of its CPU there. Names
// are not kept: a bookmark's icon and redirects come over its page's connection, which needs no
// name, and only a new connection looks its name up again.
constexpr long NameCacheSeconds = 0;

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

// One request's libcurl handle, kept across its transfers for the TLS sessions it holds, and what
// its transfer under way has read so far.
struct Transfer {
    ~Transfer() { curl_easy_cleanup(easy); }

    void begin(const TransferOrder &order, int timeoutMs);
    static size_t onBody(char *data, size_t, size_t size, void *self);
    static size_t onHeader(char *data, size_t, size_t size, void *self);
    TransferEnd end(CURLcode result);
    HttpResponse response() const;
    HttpFailure failureOf(CURLcode result) const;
    bool proxyUnreached(CURLcode result) const;
    QString failureText(CURLcode result, HttpFailure failure) const;

    CURL *easy = curl_easy_init();
    TransferOrder order;
    bool running = false;
    QByteArray body;
    qint64 headBytes = 0;
    bool headTooLarge = false;
    bool truncated = false;
    char error[CURL_ERROR_SIZE] = {};
};

void Transfer::begin(const TransferOrder &given, int timeoutMs)
{
    curl_easy_reset(easy); // keeps the handle's TLS sessions for the next address
    order = given;
    body.clear();
    headBytes = 0;
    headTooLarge = false;
    truncated = false;
    error[0] = '\0';

    static const QByteArray userAgent = HttpClient::userAgent();
    static curl_slist *const headers = curl_slist_append(nullptr, "Accept-Language: en");
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_URL, order.url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.constData());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, ""); // every encoding libcurl can decode
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(timeoutMs));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_DNS_CACHE_TIMEOUT, NameCacheSeconds);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    // A proxy's answer to opening a tunnel is no head of the page's.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, long(order.closeAfter));
}

size_t Transfer::onBody(char *data, size_t, size_t size, void *self)
{
    // The bound counts decoded bytes, so a compressed answer stops there too; ending the
    // transfer here (by taking less than was given) leaves the rest unfetched.
    auto *transfer = static_cast<Transfer *>(self);
    const qint64 room = transfer->order.bodyLimit - transfer->body.size();
    const qint64 taken = std::min(qint64(size), room);
    transfer->body.append(data, taken);
    transfer->truncated = taken < qint64(size);
    return transfer->truncated ? 0 : size;
}

size_t Transfer::onHeader(char *data, size_t, size_t size, void *self)
{
    auto *transfer = static_cast<Transfer *>(self);
    transfer->headBytes += qint64(size);
    if (transfer->headBytes > HttpClient::maxHeadBytes) {
        transfer->headTooLarge = true;
        return 0;
    }
    // A request that wants no body ends with its final head, so a body slow to come cannot time it
    // out; interim (1xx) heads go by.
    if (transfer->order.bodyLimit == 0 && isHeadEnd(data, size)) {
        long status = 0;
        curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
        transfer->truncated = status >= 200;
    }
    return transfer->truncated ? 0 : size;
}

TransferEnd Transfer::end(CURLcode result)
{
    running = false;
    TransferEnd end { order.request, order.serial, {}, HttpFailure::None, {} };
    if (result == CURLE_OK || (result == CURLE_WRITE_ERROR && truncated)) {
        end.response = response();
    } else {
        end.failure = failureOf(result);
        end.reason = failureText(result, end.failure);
    }
    body.clear();
    return end;
}

HttpResponse Transfer::response() const
{
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    char *location = nullptr;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
    HttpResponse response { {}, int(status), {}, body, truncated, QString::fromUtf8(location) };
    char *primaryIp = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &primaryIp);
    response.primaryIp = QString::fromLatin1(primaryIp);
    // The final answer's headers, interim ones left out.
    for (curl_header *header = nullptr; (header = curl_easy_nextheader(easy, CURLH_HEADER, -1, header));)
        response.headers.append({ QByteArray(header->name), QByteArray(header->value) });
    // libcurl names a redirect's target only after a transfer that ran to its end; one stopped at
    // the body bound resolves its "Location" here.
    const QByteArray given = response.header("Location").trimmed();
    if (response.location.isEmpty() && isRedirectStatus(response.status) && !given.isEmpty())
        response.location = QUrl::fromEncoded(order.url).resolved(QUrl(QString::fromUtf8(given))).toString();
    return response;
}

HttpFailure Transfer::failureOf(CURLcode result) const
{
    if (proxyUnreached(result))
        return HttpFailure::Proxy;
    switch (result) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
        return HttpFailure::Proxy;
    case CURLE_COULDNT_RESOLVE_HOST:
        return HttpFailure::HostNotFound;
    case CURLE_COULDNT_CONNECT: {
        long osError = 0;
        curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
        return isLocalShortage(osError) ? HttpFailure::Local : HttpFailure::Refused;
    }
    case CURLE_OUT_OF_MEMORY:
        return HttpFailure::Local;
    case CURLE_WRITE_ERROR:
        return headTooLarge ? HttpFailure::Bound : HttpFailure::Other;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpFailure::TimedOut;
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
        return HttpFailure::Tls;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return HttpFailure::BadAddress;
    default:
        return HttpFailure::Other;
    }
}

// With a proxy in use, a connection refused or never made is the proxy's, and so is its refusal
// to open a tunnel to the site.
bool Transfer::proxyUnreached(CURLcode result) const
{
    long tunnelStatus = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &tunnelStatus);
    if (tunnelStatus != 0 && (tunnelStatus < 200 || tunnelStatus > 299))
        return true;
    curl_off_t connectedAfter = 0;
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectedAfter);
    const bool unconnected
        = result == CURLE_COULDNT_CONNECT || (result == CURLE_OPERATION_TIMEDOUT && connectedAfter == 0);
    return unconnected && environmentProxyApplies(QUrl::fromEncoded(order.url));
}

QString Transfer::failureText(CURLcode result, HttpFailure failure) const
{
    const QString detail = QString::fromUtf8(error[0] ? error : curl_easy_strerror(result));
    switch (failure) {
    case HttpFailure::Proxy:
        return u"The proxy failed, not the site (%1)"_s.arg(detail);
    case HttpFailure::Local:
        return u"This computer could not connect, not the site (%1)"_s.arg(detail);
    case HttpFailure::Bound:
        return u"The answer's head is larger than %1 KiB"_s.arg(HttpClient::maxHeadBytes >> 10);
    default:
        break;
    }
    if (result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_CACERT_BADFILE)
        return u"The site's certificate could not be verified (%1)"_s.arg(detail);
    return detail;
}

} // namespace

// The transfer thread's side: every member is used on that thread alone.
class TransferWorker : public QObject {
    Q_OBJECT

public:
    TransferWorker(int connectionBound, int timeoutMs);
    ~TransferWorker() override;

    void start(const TransferOrder &order);
    void cancel(quint64 request);
    void release(quint64 request);

signals:
    void ended(const TransferEnd &end);

private:
    void finish(CURL *easy, CURLcode result);

    CurlMulti m_multi;
    CertificateStore m_certificates;
    int m_timeoutMs;
    std::unordered_map<quint64, std::unique_ptr<Transfer>> m_transfers; // by request
};

TransferWorker::TransferWorker(int connectionBound, int timeoutMs)
    : m_multi(
        connectionBound, [this](CURL *easy, CURLcode result) { finish(easy, result); }, this)
    , m_timeoutMs(timeoutMs)
{
}

TransferWorker::~TransferWorker()
{
    // Handles leave the multi handle before it goes.
    for (const auto &[request, transfer] : m_transfers)
        cancel(request);
    m_transfers.clear();
}

void TransferWorker::start(const TransferOrder &order)
{
    std::unique_ptr<Transfer> &transfer = m_transfers[order.request];
    if (!transfer)
        transfer = std::make_unique<Transfer>();
    else
        cancel(order.request);
    transfer->begin(order, m_timeoutMs);
    m_certificates.use(transfer->easy);
    transfer->running = m_multi.add(transfer->easy);
    if (!transfer->running)
        emit ended({ order.request, order.serial, {}, HttpFailure::Other,
            u"Cannot start fetching %1"_s.arg(QString::fromUtf8(order.url)) });
}

void TransferWorker::cancel(quint64 request)
{
    const auto found = m_transfers.find(request);
    if (found == m_transfers.end() || !std::exchange(found->second->running, false))
        return;
    m_multi.remove(found->second->easy);
    found->second->body.clear();
}

void TransferWorker::release(quint64 request)
{
    cancel(request);
    m_transfers.erase(request);
}

void TransferWorker::finish(CURL *easy, CURLcode result)
{
    Transfer *transfer = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
    emit ended(transfer->end(result));
}

TransferThread::TransferThread(int connectionBound, int timeoutMs, QObject *receiver, EndHandler onEnd)
    : m_worker(new TransferWorker(connectionBound, timeoutMs))
{
    m_thread.setObjectName(u"Transfers"_s);
    m_worker->moveToThread(&m_thread);
    // The worker goes on its own thread, once its event loop has ended.
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    QObject::connect(m_worker, &TransferWorker::ended, receiver, std::move(onEnd), Qt::QueuedConnection);
    m_thread.start();
}

TransferThread::~TransferThread()
{
    m_thread.quit();
    m_thread.wait();
}

template <typename Call> void TransferThread::post(Call call)
{
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, call] { call(*worker); }, Qt::QueuedConnection);
}

void TransferThread::start(const TransferOrder &order)
{
    post([order](TransferWorker &worker) { worker.start(order); });
}

void TransferThread::cancel(quint64 request)
{
    post([request](TransferWorker &worker) { worker.cancel(request); });
}

void TransferThread::release(quint64 request)
{
    post([request](TransferWorker &worker) { worker.release(request); });
}

#include "transferthread.moc"
