#include "eventwait.h"
#include "support/loopbackserver.h"
#include "web/httpclient.h"

#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// What one request ended with.
struct Outcome {
    bool received = false;
    bool failed = false;
    HttpResponse response;
    bool done() const { return received || failed; }
};

Outcome fetch(HttpClient &client, const QString &address, qint64 bodyLimit = 1 << 20, int waitMs = 10'000)
{
    Outcome outcome;
    HttpRequest *request = client.createRequest(7, bodyLimit);
    QObject::connect(request, &HttpRequest::pageReceived, [&](const HttpResponse &r) {
        outcome.received = true;
        outcome.response = r;
    });
    QObject::connect(request, &HttpRequest::failed, [&] { outcome.failed = true; });
    request->get(address);
    EXPECT_TRUE(waitUntil([&] { return outcome.done(); }, waitMs)) << address.toStdString();
    delete request;
    return outcome;
}

quint16 refusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort(); // closed again when probe goes
}

} // namespace

TEST(HttpClient, SendsABrowserLikeGetAndHandsOnTheAnswer)
{
    LoopbackServer server;
    server.route("/p?q=1", { .status = 200, .headers = { { "X-Thing", "yes" } }, .body = "hello" });
    HttpClient client;
    // No scheme means http; the page event carries the address exactly as passed.
    const QString address = server.hostAndPort() + u"/p?q=1"_s;
    const Outcome outcome = fetch(client, address);
    ASSERT_TRUE(outcome.received);
    EXPECT_EQ(outcome.response.url, address);
    EXPECT_EQ(outcome.response.status, 200);
    EXPECT_EQ(outcome.response.body, "hello");
    EXPECT_EQ(outcome.response.header("x-thing"), "yes");
    EXPECT_FALSE(outcome.response.truncated);

    ASSERT_EQ(server.requests().size(), 1);
    const LoopbackServer::Request &request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("User-Agent"), "Mozilla/5.0 (X11; Linux x86_64) Pellux/" PELLUX_VERSION);
    EXPECT_EQ(request.header("Accept"), "*/*");
    EXPECT_EQ(request.header("Accept-Language"), "en");
    EXPECT_EQ(request.header("Host"), server.hostAndPort().toLatin1());
    EXPECT_TRUE(request.header("Cookie").isEmpty());
}

TEST(HttpClient, ErrorStatusesAreStillPages)
{
    LoopbackServer server;
    server.route("/boom", { .status = 500, .body = "<title>Oops</title>" });
    HttpClient client;
    Outcome outcome = fetch(client, server.url(u"/missing"_s));
    ASSERT_TRUE(outcome.received);
    EXPECT_EQ(outcome.response.status, 404);
    outcome = fetch(client, server.url(u"/boom"_s));
    ASSERT_TRUE(outcome.received);
    EXPECT_EQ(outcome.response.status, 500);
    EXPECT_EQ(outcome.response.body, "<title>Oops</title>");
}

TEST(HttpClient, FailsWithoutAnAnswer)
{
    LoopbackServer server;
    server.route("/silent", { .silent = true });
    HttpClient client({ .timeoutMs = 300 });
    const QString cases[] = {
        u"http://127.0.0.1:%1/"_s.arg(refusedPort()),
        server.url(u"/silent"_s),
        u"http:///nohost"_s,
        u"file:///etc/passwd"_s,
        u"ftp://127.0.0.1/file"_s,
        u""_s,
    };
    for (const QString &address : cases) {
        SCOPED_TRACE(address.toStdString());
        const Outcome outcome = fetch(client, address);
        EXPECT_TRUE(outcome.failed);
        EXPECT_FALSE(outcome.received);
    }
    EXPECT_EQ(client.runningTransfers(), 0);
}

TEST(HttpClient, StopsAnEndlessBodyAtItsBound)
{
    LoopbackServer server;
    server.route("/endless", { .headers = { { "Content-Type", "text/html" } }, .body = {}, .endless = true });
    HttpClient client;
    for (const qint64 limit : { client.options().pageBodyLimit, client.options().iconBodyLimit }) {
        const Outcome outcome = fetch(client, server.url(u"/endless"_s), limit);
        ASSERT_TRUE(outcome.received);
        EXPECT_TRUE(outcome.response.truncated);
        EXPECT_EQ(outcome.response.body.size(), limit);
        EXPECT_EQ(outcome.response.body.count('x'), limit);
        // The transfer was cut off rather than read to the end (which never comes).
        EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }, 5000));
    }
}

TEST(HttpClient, KeepsTransfersWithinTheBound)
{
    LoopbackServer server;
    server.setHandler(
        [](const LoopbackServer::Request &) { return LoopbackServer::Reply { .body = "ok", .delayMs = 20 }; });
    HttpClient client({ .maxParallel = 3 });
    int received = 0;
    int mostRunning = 0;
    for (int i = 0; i < 30; ++i) {
        HttpRequest *request = client.createPageRequest(i);
        QObject::connect(request, &HttpRequest::pageReceived, [&] {
            ++received;
            mostRunning = std::max(mostRunning, client.runningTransfers());
        });
        request->get(server.url(u"/%1"_s.arg(i)));
        mostRunning = std::max(mostRunning, client.runningTransfers());
    }
    EXPECT_EQ(client.waitingTransfers(), 30); // none starts before the event loop runs
    ASSERT_TRUE(waitUntil([&] { return received == 30; }, 10'000));
    EXPECT_LE(mostRunning, 3);
    EXPECT_LE(server.maxOpenConnections(), 3);
    EXPECT_EQ(client.waitingTransfers(), 0);
}

TEST(HttpClient, FollowsRedirectsOnRequest)
{
    const struct {
        int status;
        QByteArray location;
        HttpRequest::Redirect expected;
    } cases[] = {
        { 301, "/next", HttpRequest::Redirect::Followed },
        { 302, "/next", HttpRequest::Redirect::Followed },
        { 303, "/next", HttpRequest::Redirect::Followed },
        { 307, "/next", HttpRequest::Redirect::Followed },
        { 308, "/next", HttpRequest::Redirect::Followed },
        { 300, "/next", HttpRequest::Redirect::None },
        { 304, "/next", HttpRequest::Redirect::None },
        { 200, "/next", HttpRequest::Redirect::None },
        { 302, "", HttpRequest::Redirect::Refused },
    };
    LoopbackServer server;
    server.route("/next", LoopbackServer::html("<title>Next</title>"));
    HttpClient client;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        HttpRequest *request = client.createPageRequest(3);
        QSignalSpy pages(request, &HttpRequest::pageReceived);
        HttpResponse redirect { server.url(u"/dir/from"_s), c.status, { { "Location", c.location } }, {}, false };
        EXPECT_EQ(request->followRedirect(redirect), c.expected);
        if (c.expected == HttpRequest::Redirect::Followed) {
            ASSERT_TRUE(pages.wait(5000));
            EXPECT_EQ(pages.first().first().value<HttpResponse>().url, server.url(u"/next"_s));
            EXPECT_EQ(request->redirects(), 1);
        }
        delete request;
    }
}

TEST(HttpClient, FetchesOverTlsFromTrustedSitesOnly)
{
    ASSERT_TRUE(QSslSocket::supportsSsl());
    LoopbackServer server(LoopbackServer::Security::Tls);
    server.route("/secure", LoopbackServer::html("<title>Locked</title>"));
    const QString address = server.url(u"/secure"_s);
    {
        HttpClient client;
        EXPECT_TRUE(fetch(client, address).failed); // nobody vouches for the certificate
    }
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificate(LoopbackServer::certificate());
    QSslConfiguration::setDefaultConfiguration(trusting);
    HttpClient client;
    const Outcome outcome = fetch(client, address);
    QSslConfiguration::setDefaultConfiguration(saved);
    ASSERT_TRUE(outcome.received);
    EXPECT_EQ(outcome.response.url, address);
    EXPECT_EQ(outcome.response.body, "<title>Locked</title>");
}

namespace {

// A server that answers every connection with the same bytes, written in pieces of a given size
// (so that heads and chunks arrive split anywhere), and then closes it.
class RawServer : public QTcpServer {
public:
    RawServer(QByteArray answer, qsizetype piece)
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this, answer, piece] {
            QTcpSocket *socket = nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, answer, piece] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                for (qsizetype at = 0; at < answer.size(); at += piece) {
                    socket->write(answer.mid(at, piece));
                    socket->flush();
                }
                socket->disconnectFromHost();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });
    }
    QString url() const { return u"http://127.0.0.1:%1/"_s.arg(serverPort()); }
};

} // namespace

TEST(HttpClient, ReadsEveryShapeOfAnswer)
{
    const struct {
        const char *name;
        QByteArray answer;
        int status; // 0: the request fails
        QByteArray body;
        QByteArray header = {}; // "Name: value" expected among the headers
    } cases[] = {
        { "sized", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", 200, "hello" },
        { "to the end of the connection", "HTTP/1.0 200 OK\r\n\r\nall of it", 200, "all of it" },
        { "chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n"
                     "7\r\n, world\r\n0\r\nX-Trailer: t\r\n\r\n", 200, "hello, world" },
        { "chunked, cut after the last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n2\r\nhi\r\n0\r\n",
          200, "hi" },
        { "bare line feeds", "HTTP/1.1 404 Not Found\nContent-Length: 2\n\nno", 404, "no" },
        { "an interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 200,
          "ok" },
        { "repeated and folded headers",
          "HTTP/1.1 200 OK\r\nX-A: 1\r\nx-a: 2\r\nX-Long: first\r\n  second\r\nContent-Length: 0\r\n\r\n", 200, "",
          "X-A: 1, 2" },
        { "a folded header", "HTTP/1.1 200 OK\r\nX-Long: first\r\n\tsecond\r\n\r\n", 200, "", "X-Long: first second" },
        { "no content", "HTTP/1.1 204 No Content\r\n\r\n", 204, "" },
        { "a sized body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart", 200, "part" },
        { "not HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n", 0, "" },
        // An answer whose body breaks off is still a page, with what came before the break.
        { "a broken chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\nzz\r\nhello\r\n", 200,
          "hi" },
        { "closed before the head ends", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", 0, "" },
        { "closed without a word", "", 0, "" },
        { "an endless head", "HTTP/1.1 200 OK\r\nX-Pad: " + QByteArray(PlainHttpReply::maxHeadSize, 'p'), 0, "" },
    };
    HttpClient client;
    for (const auto &c : cases) {
        for (const qsizetype piece : { qsizetype(1 << 20), qsizetype(3) }) {
            if (piece == 3 && c.answer.size() > 4096)
                continue;
            SCOPED_TRACE(std::string(c.name) + ", in pieces of " + std::to_string(piece));
            RawServer server(c.answer, piece);
            const Outcome outcome = fetch(client, server.url());
            ASSERT_EQ(outcome.received, c.status != 0);
            if (!outcome.received)
                continue;
            EXPECT_EQ(outcome.response.status, c.status);
            EXPECT_EQ(outcome.response.body, c.body);
            if (!c.header.isEmpty()) {
                const QList<QByteArray> header = c.header.split(':');
                EXPECT_EQ(outcome.response.header(header[0]), header[1].trimmed());
            }
        }
    }
    EXPECT_EQ(client.runningTransfers(), 0);
}

TEST(HttpClient, KeepsAConnectionForTheNextRequestToItsHost)
{
    LoopbackServer first, second;
    for (LoopbackServer *server : { &first, &second })
        server->route("/", { .body = "ok" });
    // One connection open at a time: a request to another host closes the one kept waiting.
    HttpClient client({ .maxParallel = 1 });
    for (LoopbackServer *server : { &first, &first, &first, &second, &first })
        ASSERT_TRUE(fetch(client, server->url(u"/"_s)).received);
    EXPECT_EQ(first.acceptedConnections(), 2);
    EXPECT_EQ(second.acceptedConnections(), 1);
    EXPECT_TRUE(waitUntil([&] { return second.openConnections() == 0; }, 5000));

    // An answer that ends with its connection, or says it will, leaves nothing to keep.
    LoopbackServer closing;
    closing.route("/", { .headers = { { "Connection", "close" } }, .body = "bye" });
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(fetch(client, closing.url(u"/"_s)).received);
    EXPECT_EQ(closing.acceptedConnections(), 2);
}

TEST(HttpClient, ReplacesAKeptConnectionTheServerClosed)
{
    // Answers in full, then closes at once: the client keeps the connection, and the next request
    // finds it closed, perhaps only once it has sent.
    RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 1 << 20);
    HttpClient client({ .maxParallel = 1 });
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const Outcome outcome = fetch(client, server.url());
        ASSERT_TRUE(outcome.received);
        EXPECT_EQ(outcome.response.body, "ok");
    }
}

TEST(HttpClient, FinishesBookmarksUnderWayBeforeBeginningOthers)
{
    LoopbackServer server;
    server.setHandler([](const LoopbackServer::Request &) { return LoopbackServer::Reply { .body = "ok" }; });
    HttpClient client({ .maxParallel = 1 });
    int done = 0;
    for (int i = 1; i <= 3; ++i) {
        HttpRequest *page = client.createPageRequest(i);
        QObject::connect(page, &HttpRequest::pageReceived, [&, i] {
            HttpRequest *icon = client.createIconRequest(i);
            QObject::connect(icon, &HttpRequest::pageReceived, [&] { ++done; });
            icon->get(server.url(u"/icon%1"_s.arg(i)));
        });
        page->get(server.url(u"/page%1"_s.arg(i)));
    }
    ASSERT_TRUE(waitUntil([&] { return done == 3; }));
    QList<QByteArray> order;
    for (const LoopbackServer::Request &request : server.requests())
        order.append(request.path);
    EXPECT_EQ(order, (QList<QByteArray> { "/page1", "/icon1", "/page2", "/icon2", "/page3", "/icon3" }));
}
