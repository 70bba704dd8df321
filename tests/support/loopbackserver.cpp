#include "support/loopbackserver.h"

#include <QBuffer>
#include <QImage>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 404:
        return "Not Found";
    case 412:
        return "Precondition Failed";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Made for this server alone, valid until 2126.
const char certificatePem[] = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUcBQ3TdgJXJ8Mjzj36d79b4TmEAAwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxMzE5NDQ0NFoYDzIxMjYxMTE5
MTk0NDQ0WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAS0hOMPLJ86bphcWvLwMuffbF63nb6BCTckZB1u0T4h4IBne4i/d9d0
Ck4P1SrV80AJqAg4ogflcTZ/H3CALczoo2QwYjAdBgNVHQ4EFgQUAdoKGyHaYMIC
wDZ4WkqLgtBgLcswHwYDVR0jBBgwFoAUAdoKGyHaYMICwDZ4WkqLgtBgLcswDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IQCc8l5iCHjKG1aVAKBhho+BMDw+2MaTVPMUVk98BKTz8QIgRaPIW7a0zMckpQs6
vP0Bq2gKe4wZuWY2bceE7GKD7pw=
-----END CERTIFICATE-----
)";
const char privateKeyPem[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQggUs3wJrWQw6Kj1mJ
RHmLEZ4JbItjmvVwWTF/aqmZKVKhRANCAAS0hOMPLJ86bphcWvLwMuffbF63nb6B
CTckZB1u0T4h4IBne4i/d9d0Ck4P1SrV80AJqAg4ogflcTZ/H3CALczo
-----END PRIVATE KEY-----
)";

// How much of an endless body may wait in the socket before more is written.
constexpr qint64 endlessChunk = 64 << 10;

} // namespace

struct LoopbackServer::Connection {
    QTcpSocket *socket = nullptr;
    QByteArray buffer {};
    bool busy = false; // a reply is on its way; requests behind it wait
    bool endless = false; // streaming an endless body until the client goes away
};

QByteArray LoopbackServer::Request::header(QByteArrayView name) const
{
    for (const auto &pair : headers) {
        if (QByteArrayView(pair.first).compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return QByteArray();
}

LoopbackServer::LoopbackServer(QObject *parent)
    : LoopbackServer(Security::Plain, parent)
{
}

LoopbackServer::LoopbackServer(Security security, QObject *parent)
    : QObject(parent)
    , m_security(security)
{
    if (security == Security::Tls) {
        auto *server = new QSslServer;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate());
        configuration.setPrivateKey(QSslKey(QByteArray(privateKeyPem), QSsl::Ec));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(configuration);
        m_server.reset(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    m_server->setMaxPendingConnections(1024);
    m_server->listen(QHostAddress::LocalHost, 0);
    // Emitted once a connection is ready for HTTP: for HTTPS, after its handshake.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &LoopbackServer::accept);
}

LoopbackServer::~LoopbackServer() = default;

QSslCertificate LoopbackServer::certificate()
{
    return QSslCertificate(QByteArray(certificatePem));
}

QString LoopbackServer::hostAndPort() const
{
    return u"127.0.0.1:%1"_s.arg(port());
}

QString LoopbackServer::url(const QString &path) const
{
    return (m_security == Security::Tls ? u"https://"_s : u"http://"_s) + hostAndPort() + path;
}

void LoopbackServer::route(const QByteArray &path, Reply reply)
{
    m_routes.insert(path, std::move(reply));
}

void LoopbackServer::redirect(const QByteArray &path, int status, const QByteArray &location)
{
    route(path, { .status = status, .headers = { { "Location", location } } });
}

LoopbackServer::Reply LoopbackServer::html(const QByteArray &body, const QByteArray &contentType)
{
    return { .headers = { { "Content-Type", contentType } }, .body = body };
}

LoopbackServer::Reply LoopbackServer::pngIcon(const QColor &colour)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return html(png, "image/png");
}

int LoopbackServer::requestCount(const QByteArray &path) const
{
    return int(std::count_if(m_requests.cbegin(), m_requests.cend(), [&](const Request &r) { return r.path == path; }));
}

void LoopbackServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_maxOpen = std::max(m_maxOpen, ++m_open);
        ++m_accepted;
        auto *connection = new Connection { socket };
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] { readRequests(connection); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, connection] { feedEndless(connection); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            --m_open;
            socket->deleteLater();
        });
        // Delayed replies use the socket as their context, so they die with it and the state.
        connect(socket, &QObject::destroyed, this, [connection] { delete connection; });
    }
}

void LoopbackServer::readRequests(Connection *connection)
{
    connection->buffer.append(connection->socket->readAll());
    while (!connection->busy) {
        const qsizetype end = connection->buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = connection->buffer.left(end).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        Request request { requestLine.value(0), requestLine.value(1), {}, {} };
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.append({ lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed() });
        }
        const qsizetype bodySize = request.header("Content-Length").toLongLong();
        if (connection->buffer.size() < end + 4 + bodySize)
            return; // the rest of the body is on its way
        request.body = connection->buffer.mid(end + 4, bodySize);
        connection->buffer.remove(0, end + 4 + bodySize);
        m_requests.append(request);
        answer(connection, request);
    }
}

void LoopbackServer::answer(Connection *connection, const Request &request)
{
    Reply reply;
    if (const auto it = m_routes.constFind(request.path); it != m_routes.cend())
        reply = *it;
    else if (m_handler)
        reply = m_handler(request);
    else
        reply = { .status = 404, .headers = { { "Content-Type", "text/html" } }, .body = "<title>Not Found</title>" };

    connection->busy = true;
    if (reply.silent)
        return;
    const bool keepAlive = request.header("Connection").compare("close", Qt::CaseInsensitive) != 0;
    if (reply.delayMs <= 0) {
        send(connection, reply, keepAlive);
        return;
    }
    QTimer::singleShot(reply.delayMs, connection->socket, [=, this] { send(connection, reply, keepAlive); });
}

void LoopbackServer::send(Connection *connection, const Reply &reply, bool keepAlive)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    keepAlive = keepAlive && !reply.endless && !reply.cutShort;
    if (!reply.endless)
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    QTcpSocket *socket = connection->socket;
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    socket->write(head);
    if (reply.bodyHeld)
        return; // busy stays set: this connection answers nothing else
    if (reply.endless) {
        connection->endless = true; // and busy stays set: this connection answers nothing else
        feedEndless(connection);
        return;
    }
    socket->write(reply.cutShort ? reply.body.left(reply.body.size() / 2) : reply.body);
    if (!keepAlive) {
        socket->disconnectFromHost();
        return;
    }
    connection->busy = false;
    readRequests(connection);
}

void LoopbackServer::feedEndless(Connection *connection)
{
    QTcpSocket *socket = connection->socket;
    if (!connection->endless || socket->state() != QAbstractSocket::ConnectedState
        || socket->bytesToWrite() >= endlessChunk)
        return;
    static const QByteArray chunk(endlessChunk, 'x');
    socket->write(chunk);
}
