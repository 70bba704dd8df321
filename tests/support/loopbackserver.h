#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <memory>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1, on a port the system chooses, living in the test's own
// event loop. Each path answers as its route says; a path without a route asks the handler, and
// without a handler gets a 404 page. It records every request and counts the connections open at
// once. With Security::Tls it speaks HTTPS, with a self-signed certificate for 127.0.0.1 that a
// client must be told to trust (certificate()).
//
//   LoopbackServer server;
//   server.route("/page", LoopbackServer::html("<title>Hi</title>"));
//   server.redirect("/old", 301, "/page");
//   server.route("/slow", {.body = "late", .delayMs = 500});
//   downloader.Download(server.url(u"/old"_s), ...);
class LoopbackServer : public QObject {
    Q_OBJECT

public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Reply {
        int status = 200;
        Headers headers {}; // Content-Length and Connection are added by the server
        QByteArray body {};
        int delayMs = 0; // wait before answering
        bool silent = false; // never answer; the connection stays open
        bool endless = false; // after the headers, send body bytes until the client goes away
        bool bodyHeld = false; // send the headers at once and the body never; the connection stays open
        bool cutShort = false; // announce the body's length, send half of it, and close the connection
    };

    struct Request {
        QByteArray method;
        QByteArray path; // as in the request line, query included
        Headers headers;
        QByteArray body; // as many bytes as its Content-Length says
        QByteArray header(QByteArrayView name) const;
    };

    using Handler = std::function<Reply(const Request &)>;

    enum class Security { Plain, Tls };

    explicit LoopbackServer(QObject *parent = nullptr);
    explicit LoopbackServer(Security security, QObject *parent = nullptr);
    ~LoopbackServer() override;

    quint16 port() const { return m_server->serverPort(); }
    QString hostAndPort() const; // "127.0.0.1:<port>"
    QString url(const QString &path) const; // "http://127.0.0.1:<port><path>", or https://

    static QSslCertificate certificate();

    void route(const QByteArray &path, Reply reply);
    void redirect(const QByteArray &path, int status, const QByteArray &location);
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    static Reply html(const QByteArray &body, const QByteArray &contentType = "text/html");
    // A 16 by 16 PNG picture of one colour, as a favicon.
    static Reply pngIcon(const QColor &colour);

    const QList<Request> &requests() const { return m_requests; }
    int requestCount(const QByteArray &path) const;
    int openConnections() const { return m_open; }
    int maxOpenConnections() const { return m_maxOpen; }
    int acceptedConnections() const { return m_accepted; }

private:
    struct Connection;

    void accept();
    void readRequests(Connection *connection);
    void answer(Connection *connection, const Request &request);
    void send(Connection *connection, const Reply &reply, bool keepAlive);
    void feedEndless(Connection *connection);

    std::unique_ptr<QTcpServer> m_server;
    Security m_security;
    QHash<QByteArray, Reply> m_routes;
    Handler m_handler;
    QList<Request> m_requests;
    int m_open = 0;
    int m_maxOpen = 0;
    int m_accepted = 0;
};
