#include "web/httpclient.h"

#include <QNetworkRequest>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

QByteArray HttpResponse::header(QByteArrayView name) const
{
    for (const QNetworkReply::RawHeaderPair &pair : headers) {
        if (QByteArrayView(pair.first).compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return QByteArray();
}

HttpRequest::HttpRequest(HttpClient *client, int tag, qint64 bodyLimit, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_tag(tag)
    , m_bodyLimit(bodyLimit)
    , m_timeoutMs(client->options().timeoutMs)
    , m_maxRedirects(client->options().maxRedirects)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HttpRequest::timeOut);
}

HttpRequest::~HttpRequest()
{
    endTransfer();
}

QUrl HttpRequest::addressUrl(const QString &address)
{
    static const QRegularExpression scheme(u"^[A-Za-z][A-Za-z0-9+.-]*://"_s);
    const QString full = scheme.match(address).hasMatch() ? address : u"http://"_s + address;
    const QUrl url(full, QUrl::TolerantMode);
    const QString protocol = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (protocol != u"http"_s && protocol != u"https"_s))
        return QUrl();
    return url;
}

void HttpRequest::get(const QString &address)
{
    endTransfer();
    m_address = address;
    m_url = addressUrl(address);
    if (m_url.isEmpty()) {
        if (std::exchange(m_queued, false) && m_client)
            m_client->dequeue(this);
        failLater(u"Cannot fetch the address %1"_s.arg(address));
        return;
    }
    if (!m_client) {
        failLater(u"The network client is gone"_s);
        return;
    }
    if (!m_queued) {
        m_queued = true;
        m_client->enqueue(this);
    }
}

HttpRequest::Redirect HttpRequest::followRedirect(const HttpResponse &response)
{
    if (!isRedirect(response.status))
        return Redirect::None;
    const QByteArray location = response.header("Location").trimmed();
    if (location.isEmpty() || m_redirects >= m_maxRedirects)
        return Redirect::Refused;
    ++m_redirects;
    const QUrl from = addressUrl(response.url);
    get(from.resolved(QUrl::fromEncoded(location, QUrl::TolerantMode)).toString(QUrl::FullyEncoded));
    return Redirect::Followed;
}

void HttpRequest::start()
{
    m_queued = false;
    QNetworkRequest request(m_url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setHeader(QNetworkRequest::UserAgentHeader, HttpClient::userAgent());
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Accept-Language", "en");
    // Plain HTTP connections wait for the next request to their host in a pool of ours, bounded
    // with the transfers; Qt's own layer, which HTTPS goes through, would keep each one open for
    // long, and bookmarks are mostly on different sites, so those piled up past the bound.
    if (m_url.scheme() == u"https"_s)
        request.setRawHeader("Connection", "close");

    m_body.clear();
    m_reply = m_client->m_manager.get(request);
    // Keeps what the network layer holds for us small; readBody drains it as it arrives.
    m_reply->setReadBufferSize(256 << 10);
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpRequest::readBody);
    connect(m_reply, &QNetworkReply::finished, this, &HttpRequest::finishTransfer);
    m_timer.start(m_timeoutMs);
}

void HttpRequest::takeAvailable()
{
    // Asking for no more than is there: read(n) would set aside n bytes first.
    m_body.append(m_reply->read(std::min(m_reply->bytesAvailable(), m_bodyLimit - m_body.size())));
}

void HttpRequest::readBody()
{
    takeAvailable();
    if (m_body.size() < m_bodyLimit || m_reply->isFinished())
        return;
    // The bound is reached: the page is what came so far.
    HttpResponse response { m_address, m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
        m_reply->rawHeaderPairs(), std::move(m_body), true };
    endTransfer();
    emit pageReceived(response);
}

void HttpRequest::finishTransfer()
{
    takeAvailable();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An error status still brings a page; only a transfer that never got an answer fails.
    if (status <= 0) {
        const QString reason = m_reply->errorString();
        endTransfer();
        emit failed(reason);
        return;
    }
    HttpResponse response { m_address, status, m_reply->rawHeaderPairs(), std::move(m_body), false };
    endTransfer();
    emit pageReceived(response);
}

void HttpRequest::timeOut()
{
    endTransfer();
    emit failed(u"No answer within %1 ms"_s.arg(m_timeoutMs));
}

void HttpRequest::endTransfer()
{
    m_timer.stop();
    m_body.clear();
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    if (m_client)
        m_client->transferEnded();
}

void HttpRequest::failLater(const QString &reason)
{
    // Never from inside get(): the caller may still be setting up.
    QMetaObject::invokeMethod(
        this,
        [this, reason, address = m_address] {
            if (m_address == address && !m_reply && !m_queued)
                emit failed(reason);
        },
        Qt::QueuedConnection);
}

HttpClient::HttpClient(QObject *parent)
    : HttpClient(Options(), parent)
{
}

HttpClient::HttpClient(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
    m_options.maxParallel = std::max(1, m_options.maxParallel);
    m_manager.setConnectionBound(m_options.maxParallel);
}

HttpClient::~HttpClient()
{
    // Our own requests go while the manager still exists; nothing waiting starts any more.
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
