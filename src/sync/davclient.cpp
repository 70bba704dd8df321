#include "sync/davclient.h"

#include "web/httpclient.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace pellux::sync {

namespace {

    // A transfer that needs longer than this in all fails even while bytes still trickle in.
    constexpr long TotalTimeoutMs = 10 * 60'000;

    QByteArray trimmedLine(const char *data, size_t size)
    {
        return QByteArray(data, qsizetype(size)).trimmed();
    }

} // namespace

QString DavResponse::statusText() const
{
    return reason.isEmpty() ? QString::number(status) : u"%1 %2"_s.arg(status).arg(QString::fromLatin1(reason));
}

// What one request sends and what has come back so far.
struct DavClient::Exchange {
    const QByteArray *upload = nullptr;
    qsizetype uploaded = 0;
    DavResponse response;
    char error[CURL_ERROR_SIZE] = {};

    static size_t onBody(char *data, size_t, size_t size, void *self)
    {
        static_cast<Exchange *>(self)->response.body.append(data, qsizetype(size));
        return size;
    }

    static size_t onHeader(char *data, size_t, size_t size, void *self)
    {
        DavResponse &response = static_cast<Exchange *>(self)->response;
        const QByteArray line = trimmedLine(data, size);
        if (line.startsWith("HTTP/")) {
            // A new head (after 100 Continue, or a retry with credentials): nothing before it counts.
            const QList<QByteArray> parts = line.split(' ');
            response.status = parts.value(1).toInt();
            response.reason = parts.size() > 2 ? line.mid(line.indexOf(' ', line.indexOf(' ') + 1) + 1) : QByteArray();
            response.etag.clear();
        } else if (const qsizetype colon = line.indexOf(':');
                   colon > 0 && line.left(colon).trimmed().compare("ETag", Qt::CaseInsensitive) == 0) {
            response.etag = line.mid(colon + 1).trimmed();
        }
        return size;
    }

    static size_t onRead(char *buffer, size_t, size_t size, void *self)
    {
        auto *exchange = static_cast<Exchange *>(self);
        const size_t taken = std::min(size, size_t(exchange->upload->size() - exchange->uploaded));
        std::memcpy(buffer, exchange->upload->constData() + exchange->uploaded, taken);
        exchange->uploaded += qsizetype(taken);
        return taken;
    }

    // libcurl sends the body again when the server asks for credentials first.
    static int onSeek(void *self, curl_off_t offset, int origin)
    {
        auto *exchange = static_cast<Exchange *>(self);
        if (origin != SEEK_SET || offset < 0 || offset > exchange->upload->size())
            return CURL_SEEKFUNC_CANTSEEK;
        exchange->uploaded = qsizetype(offset);
        return CURL_SEEKFUNC_OK;
    }
};

DavClient::DavClient(DavAccess access)
    : m_access(std::move(access))
    , m_easy(curl_easy_init())
{
}

DavClient::~DavClient()
{
    curl_easy_cleanup(m_easy);
}

DavResponse DavClient::send(
    const QByteArray &method, const QUrl &url, const QList<QByteArray> &headers, const QByteArray &body)
{
    // libcurl would otherwise wait for a "100 Continue" before sending the body of a large PUT.
    curl_slist *list = curl_slist_append(nullptr, "Expect:");
    for (const QByteArray &header : headers)
        list = curl_slist_append(list, header.constData());

    Exchange exchange;
    exchange.upload = &body;
    prepare(exchange, url, list);
    if (method == "PUT") {
        curl_easy_setopt(m_easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(m_easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(body.size()));
    } else if (method == "HEAD") {
        curl_easy_setopt(m_easy, CURLOPT_NOBODY, 1L);
    } else if (!body.isEmpty()) {
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    }
    if (method != "GET" && method != "HEAD" && method != "PUT")
        curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, method.constData());

    const CURLcode result = curl_easy_perform(m_easy);
    curl_slist_free_all(list);
    DavResponse &response = exchange.response;
    if (result != CURLE_OK) {
        response.error = transportError(result, exchange.error);
        return response;
    }
    response.transferred = true;
    return response;
}

void DavClient::prepare(Exchange &exchange, const QUrl &url, curl_slist *headers)
{
    static const QByteArray userAgent = HttpClient::userAgent();
    QUrl target = url.adjusted(QUrl::RemoveUserInfo);
    // Read from ~/.netrc, the password goes with the login the address names; libcurl (7.88) looks
    // up no password for a user given to it apart.
    if (m_access.password.isEmpty())
        target.setUserName(m_access.user);
    const QByteArray address = target.toEncoded();
    curl_easy_reset(m_easy); // keeps the open connection and TLS sessions
    curl_easy_setopt(m_easy, CURLOPT_URL, address.constData());
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_easy, CURLOPT_USERAGENT, userAgent.constData());
    curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT_MS, long(m_access.connectTimeoutMs));
    curl_easy_setopt(m_easy, CURLOPT_TIMEOUT_MS, TotalTimeoutMs);
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_TIME, std::max(1L, long(m_access.stallTimeoutMs / 1000)));
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, exchange.error);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &Exchange::onBody);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(m_easy, CURLOPT_READFUNCTION, &Exchange::onRead);
    curl_easy_setopt(m_easy, CURLOPT_READDATA, &exchange);
    curl_easy_setopt(m_easy, CURLOPT_SEEKFUNCTION, &Exchange::onSeek);
    curl_easy_setopt(m_easy, CURLOPT_SEEKDATA, &exchange);
    curl_easy_setopt(m_easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    m_certificates.use(m_easy);

    if (!m_access.password.isEmpty()) {
        curl_easy_setopt(m_easy, CURLOPT_USERNAME, m_access.user.toUtf8().constData());
        curl_easy_setopt(m_easy, CURLOPT_PASSWORD, m_access.password.toUtf8().constData());
    } else {
        useNetrc();
    }
    // Sent with the first request: a second way would send each document twice, once to be refused.
    curl_easy_setopt(m_easy, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
}

// The home folder as the rest of Pellux knows it (HOME), which libcurl would not always ask.
void DavClient::useNetrc()
{
    const QByteArray netrc = QFile::encodeName(QDir::homePath() + u"/.netrc"_s);
    curl_easy_setopt(m_easy, CURLOPT_NETRC, long(CURL_NETRC_OPTIONAL));
    curl_easy_setopt(m_easy, CURLOPT_NETRC_FILE, netrc.constData());
}

QString DavClient::transportError(CURLcode result, const char *detail)
{
    const QString text = QString::fromUtf8(*detail ? detail : curl_easy_strerror(result));
    switch (result) {
    case CURLE_PARTIAL_FILE:
        return u"The server's answer was cut short (%1)."_s.arg(text);
    case CURLE_OPERATION_TIMEDOUT:
        return u"The server did not answer in time (%1)."_s.arg(text);
    case CURLE_PEER_FAILED_VERIFICATION:
        return u"The server's certificate could not be verified (%1)."_s.arg(text);
    default:
        return u"The server could not be reached (%1)."_s.arg(text);
    }
}

} // namespace pellux::sync
