#include "web/httpclient.h"

#include "web/address.h"

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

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

} // namespace

QByteArray HttpResponse::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

HttpRequest::HttpRequest(HttpClient *client, quint64 id, int tag, qint64 bodyLimit, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_id(id)
    , m_tag(tag)
    , m_bodyLimit(bodyLimit)
    , m_maxRedirects(client->options().maxRedirects)
{
}

HttpRequest::~HttpRequest()
{
    endTransfer();
    wantSite({});
    if (m_client)
        m_client->forget(this);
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
    if (!isRedirectStatus(response.status))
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
    m_running = true;
    // An icon is the last a bookmark asks of its site. Unless another request wants the site too,
    // its connection closes with it rather than idling in libcurl's cache until a new connection
    // needs the room: libcurl keeps the entry of a host whose connection it closed to make room,
    // and walks all those entries at the end of every transfer, so in an import every site seen
    // would cost each later transfer.
    const bool closeAfter = m_carriesOn && !m_client->othersWant(m_site);
    m_client->m_transfers.start({ m_id, ++m_serial, m_url, m_bodyLimit, closeAfter });
}

void HttpRequest::finish(const TransferEnd &end)
{
    m_running = false;
    m_client->transferEnded();
    wantSite({});
    m_failure = end.failure;
    if (end.failure != Failure::None) {
        emit failed(end.reason);
        return;
    }
    HttpResponse response = end.response;
    response.url = m_address;
    emit pageReceived(response);
}

void HttpRequest::endTransfer()
{
    if (!std::exchange(m_running, false))
        return;
    if (m_client) {
        m_client->m_transfers.cancel(m_id);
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
    , m_transfers(m_options.maxParallel, m_options.timeoutMs, this, [this](const TransferEnd &end) { deliver(end); })
{
}

HttpClient::~HttpClient()
{
    // Nothing waiting starts any more, and our own requests go; then the transfer thread ends, and
    // with it the transfers of requests owned elsewhere.
    m_carryingOn.clear();
    m_waiting.clear();
    qDeleteAll(findChildren<HttpRequest *>(Qt::FindDirectChildrenOnly));
}

HttpRequest *HttpClient::createRequest(int tag, qint64 bodyLimit, QObject *parent)
{
    auto *request = new HttpRequest(this, ++m_lastRequestId, tag, bodyLimit, parent ? parent : this);
    m_requests.insert(request->m_id, request);
    return request;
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

// The end of a transfer that was cancelled, replaced, or whose request is gone, may already have
// been on its way: it is dropped.
void HttpClient::deliver(const TransferEnd &end)
{
    HttpRequest *request = m_requests.value(end.request);
    if (request && request->m_running && request->m_serial == end.serial)
        request->finish(end);
}

void HttpClient::forget(HttpRequest *request)
{
    m_requests.remove(request->m_id);
    m_transfers.release(request->m_id);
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
