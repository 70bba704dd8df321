/*
 * Drives HttpClient over loopback sockets and checks what reaches the asker, what the server saw
 * and how many transfers and connections were open. LoopbackServer answers by route or handler;
 * RawServer, further down, sends exact bytes where the shape of the answer matters. Many tests use
 * fetch, which runs one request to its end and returns an Outcome. Results come as signals, so the
 * event loop must turn before anything arrives, and servers in the same thread depend on that loop
 * too. Certificates and proxy come from environment variables, which are set before the client is
 * made.
 */
#include "support/eventwait.h"
#include "support/loopbackserver.h"
#include "web/httpclient.h"

#include <QEventLoop>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <zlib.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// What one request ended with.
struct Outcome {
    // Two flags rather than one, so that a test can demand one end and rule out the other. The
    // reason is filled only on failure, the response only when a page came.
    bool received = false;
    bool failed = false;
    QString reason;
    HttpResponse response;
    bool done() const { return received || failed; }
};

// Runs one request to its end while the event loop keeps turning. If neither signal comes within
// waitMs, the check fails but the function still returns, with both flags false; callers therefore
// look at received or failed before they use the rest. The default limit, 1 << 20, is 1,048,576
// bytes of body.
Outcome fetch(HttpClient &client, const QString &address, qint64 bodyLimit = 1 << 20, int waitMs = 10'000)
{
    Outcome outcome;
    HttpRequest *request = client.createRequest(7, bodyLimit);
    QObject::connect(request, &HttpRequest::pageReceived, [&](const HttpResponse &r) {
        outcome.received = true;
        outcome.response = r;
    });
    QObject::connect(request, &HttpRequest::failed, [&](const QString &reason) {
        outcome.failed = true;
        outcome.reason = reason;
    });
    // Both handlers are connected by now, so an end reported straight away would not be missed.
    request->get(address);
    EXPECT_TRUE(waitUntil([&] { return outcome.done(); }, waitMs)) << address.toStdString();
    // The handlers hold references to the local outcome. Deleting the request cuts them off, so
    // that after a wait that ran out no late signal can write to a variable that is gone.
    delete request;
    return outcome;
}

quint16 refusedPort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Once the probe is closed nobody listens there, so a
    // connection is refused at once instead of hanging until a timeout.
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

    // Exactly one request, so the client sent nothing extra; and first() must not be called on an
    // empty list.
    ASSERT_EQ(server.requests().size(), 1);
    const LoopbackServer::Request &request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("User-Agent"), "Mozilla/5.0 (X11; Linux x86_64) Pellux/" PELLUX_VERSION);
    EXPECT_EQ(request.header("Accept"), "*/*");
    EXPECT_EQ(request.header("Accept-Language"), "en");
    // Only gzip is required here, as the header may list further encodings beside it.
    EXPECT_TRUE(request.header("Accept-Encoding").contains("gzip"));
    EXPECT_EQ(request.header("Host"), server.hostAndPort().toLatin1());
    EXPECT_TRUE(request.header("Cookie").isEmpty());
}

TEST(HttpClient, ErrorStatusesAreStillPages)
{
    LoopbackServer server;
    server.route("/boom", { .status = 500, .body = "<title>Oops</title>" });
    HttpClient client;
    // No route exists for /missing, and the server answers with 404. Any complete answer counts as
    // received whatever its status; failed is kept for requests that got none.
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
    // The silent route never answers, so only the client's own limit can end that request. At 300
    // ms it does so well within the 10 seconds that fetch waits.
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
    // Each failure must give its place back. A transfer still counted here would take up one of
    // the client's parallel places for good.
    EXPECT_EQ(client.runningTransfers(), 0);
}

TEST(HttpClient, StopsAnEndlessBodyAtItsBound)
{
    LoopbackServer server;
    server.route("/endless", { .headers = { { "Content-Type", "text/html" } }, .body = {}, .endless = true });
    HttpClient client;
    // Two different limits show that the bound belongs to the request and is not one fixed size.
    for (const qint64 limit : { client.options().pageBodyLimit, client.options().iconBodyLimit }) {
        const Outcome outcome = fetch(client, server.url(u"/endless"_s), limit);
        ASSERT_TRUE(outcome.received);
        EXPECT_TRUE(outcome.response.truncated);
        EXPECT_EQ(outcome.response.body.size(), limit);
        // The endless body consists of the letter x, so as many x as bytes means that nothing
        // else, such as a header, got into the body.
        EXPECT_EQ(outcome.response.body.count('x'), limit);
        // The transfer was cut off rather than read to the end (which never comes).
        EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }, 5000));
    }
}

TEST(HttpClient, KeepsTransfersWithinTheBound)
{
    LoopbackServer server;
    // The delay of 20 ms keeps transfers open long enough to overlap; instant answers could stay
    // under the bound by luck. Three at a time, 30 requests take at least ten rounds, about 200
    // ms.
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
        // The count is sampled after each get() and on each page. The server's own highest number
        // of open connections is the second witness, as it doesn't rely on what the client says of
        // itself.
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
    // The relative targets are resolved against /dir/from, so "next", "/dir/next" and
    // "../dir/next" all lead to /dir/next. A Location header alone is not enough: with 300, 304 or
    // 200 it is ignored. A redirect status with an empty Location is Refused, which is told apart
    // from None.
    const struct {
        int status;
        QByteArray location;
        HttpRequest::Redirect expected;
    } cases[] = {
        { 301, "next", HttpRequest::Redirect::Followed },
        { 302, "/dir/next", HttpRequest::Redirect::Followed },
        { 303, "next", HttpRequest::Redirect::Followed },
        { 307, "../dir/next", HttpRequest::Redirect::Followed },
        { 308, "next", HttpRequest::Redirect::Followed },
        { 300, "next", HttpRequest::Redirect::None },
        { 304, "next", HttpRequest::Redirect::None },
        { 200, "next", HttpRequest::Redirect::None },
        { 302, "", HttpRequest::Redirect::Refused },
    };
    LoopbackServer server;
    server.route("/dir/next", LoopbackServer::html("<title>Next</title>"));
    HttpClient client;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        server.redirect("/dir/from", c.status, c.location);
        // This plain fetch must hand over the redirect answer itself; the client follows nothing
        // until followRedirect is called with that answer.
        const Outcome redirect = fetch(client, server.url(u"/dir/from"_s));
        ASSERT_TRUE(redirect.received);
        HttpRequest *request = client.createPageRequest(3);
        // The spy has to exist before the redirect is followed, or the page could go unrecorded.
        // It stores each signal as a list of QVariants, hence first().first() for the response.
        QSignalSpy pages(request, &HttpRequest::pageReceived);
        EXPECT_EQ(request->followRedirect(redirect.response), c.expected);
        if (c.expected == HttpRequest::Redirect::Followed) {
            ASSERT_TRUE(pages.wait(5000));
            EXPECT_EQ(pages.first().first().value<HttpResponse>().url, server.url(u"/dir/next"_s));
            EXPECT_EQ(request->redirects(), 1);
        }
        delete request;
    }
}

// Points the clients made while it lives at one file of trusted certificates, as a user can.
class TrustedCertificates {
public:
    explicit TrustedCertificates(const QByteArray &pem)
    {
        // The file is local to the constructor and closes at its end, which writes out any
        // buffered text before a client made later can read it.
        QFile file(m_folder.filePath(u"trusted.pem"_s));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(pem) == pem.size());
        qputenv("SSL_CERT_FILE", QFile::encodeName(file.fileName()));
    }
    // The destructor's body runs before the members are destroyed, so the variable is gone before
    // the folder it points into is removed.
    ~TrustedCertificates() { qunsetenv("SSL_CERT_FILE"); }

private:
    QTemporaryDir m_folder;
};

TEST(HttpClient, FetchesOverTlsFromTrustedSitesOnly)
{
    LoopbackServer server(LoopbackServer::Security::Tls);
    server.route("/secure", LoopbackServer::html("<title>Locked</title>"));
    const QString address = server.url(u"/secure"_s);
    {
        // Nobody the system trusts vouches for the server's certificate.
        HttpClient client;
        const Outcome outcome = fetch(client, address);
        ASSERT_TRUE(outcome.failed);
        // The wording is checked because a refused connection would fail as well and prove nothing
        // about trust.
        EXPECT_TRUE(outcome.reason.contains(u"certificate"_s)) << outcome.reason.toStdString();
    }
    // This must come before the second client. Server and address are the same as in the failed
    // fetch, so the trusted file is the only thing that changes the result.
    TrustedCertificates trusted(LoopbackServer::certificate().toPem());
    HttpClient client;
    const Outcome outcome = fetch(client, address);
    ASSERT_TRUE(outcome.received);
    EXPECT_EQ(outcome.response.url, address);
    EXPECT_EQ(outcome.response.body, "<title>Locked</title>");
}

namespace {

// A server that answers every connection with the same bytes, written in pieces of a given size
// (so that heads and chunks arrive split anywhere), and then closes it; or, given a flood, follows
// them with the flood over and over, as fast as the client takes it, counting what it wrote.
class RawServer : public QTcpServer {
public:
    RawServer(QByteArray answer, qsizetype piece, QByteArray flood = {})
    {
        listen(QHostAddress::LocalHost, 0);
        // A short flood is repeated into a block of up to 16 KiB, so that each write is worth its
        // cost: 25 bytes of "100 Continue" go in 655 times, 16,375 bytes. Only whole copies are
        // used, which keeps the pattern unbroken where blocks meet. The minimum of 1 keeps a
        // longer flood as it is.
        if (!flood.isEmpty())
            flood = flood.repeated(std::max<qsizetype>(1, (16 << 10) / flood.size()));
        connect(this, &QTcpServer::newConnection, this, [this, answer, piece, flood] {
            QTcpSocket *socket = nextPendingConnection();
            // Adds one block only while less than 64 KiB wait in the socket, so the queue stays
            // below about 80 KiB. What is written thus follows the client's reading: when it
            // stops, the count soon stops too.
            const auto feed = [this, socket, flood] {
                if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < (64 << 10))
                    written += socket->write(flood);
            };
            connect(socket, &QTcpSocket::readyRead, socket, [socket, answer, piece, flood, feed] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                // An answer of 5 bytes in pieces of 3 goes out as 3 and 2, with a flush after each
                // to send it off separately. A piece of 0 is allowed only with an empty answer,
                // where the loop never runs; otherwise it would not advance.
                for (qsizetype at = 0; at < answer.size(); at += piece) {
                    socket->write(answer.mid(at, piece));
                    socket->flush();
                }
                // disconnectFromHost first sends what is still queued and then closes, so the
                // answer arrives whole.
                if (flood.isEmpty())
                    socket->disconnectFromHost();
                else
                    feed();
            });
            // Keeps the flood going: each time the system takes bytes from the queue, feed tops it
            // up again. The first call comes from the readyRead handler.
            if (!flood.isEmpty())
                connect(socket, &QTcpSocket::bytesWritten, socket, feed);
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });
    }
    // Bytes of flood handed to the sockets; the fixed answer before it is not counted.
    qint64 written = 0;
    QString url() const { return u"http://127.0.0.1:%1/"_s.arg(serverPort()); }
};

} // namespace

TEST(HttpClient, ARequestReplacedOrDroppedUnderWayEndsOnlyItsLastTransfer)
{
    LoopbackServer server;
    server.route("/endless", { .headers = { { "Content-Type", "text/html" } }, .body = {}, .endless = true });
    server.route("/silent", { .silent = true });
    server.route("/page", LoopbackServer::html("<title>Here</title>"));
    HttpClient client;

    // Unbounded, so that the endless body keeps its transfer going until get() replaces it.
    HttpRequest *request = client.createRequest(1, qint64(1) << 40);
    QList<HttpResponse> answers;
    int failures = 0;
    QObject::connect(request, &HttpRequest::pageReceived, [&](const HttpResponse &r) { answers.append(r); });
    QObject::connect(request, &HttpRequest::failed, [&] { ++failures; });
    request->get(server.url(u"/endless"_s));
    // Only a request that has reached the server is truly under way; replacing it earlier might
    // merely take it off the waiting list.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("/endless") == 1; }));
    QTest::qWait(20); // bytes keep coming meanwhile
    request->get(server.url(u"/page"_s));
    ASSERT_TRUE(waitUntil([&] { return !answers.isEmpty() || failures > 0; }));
    QTest::qWait(50); // room for a stray end of the first transfer
    // The replaced transfer must end silently: one answer, the second page's, and no failure for
    // the first.
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(answers.first().url, server.url(u"/page"_s));
    EXPECT_EQ(answers.first().body, "<title>Here</title>");
    delete request;

    HttpRequest *dropped = client.createPageRequest(2);
    dropped->get(server.url(u"/silent"_s));
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("/silent") == 1; }));
    delete dropped;
    // Nothing turns the event loop between the delete and this check, so the transfer has to leave
    // the count at once, not at some later signal.
    EXPECT_EQ(client.runningTransfers(), 0);
    EXPECT_TRUE(fetch(client, server.url(u"/page"_s)).received);
}

// The ends of transfers that finish together are handed on one after the other: a handler that
// deletes another request must keep that request's end from arriving at all.
TEST(HttpClient, ARequestDeletedWhileItsEndWaitsHearsNothing)
{
    HttpClient client;
    HttpRequest *requests[] = { client.createPageRequest(1), client.createPageRequest(2) };
    int ends = 0;
    for (int i = 0; i < 2; ++i) {
        QObject::connect(requests[i], &HttpRequest::failed, [&, i] {
            ++ends;
            // Whichever request ends first deletes the other: 1 - i turns 0 into 1 and 1 into 0.
            // The entry is set to null before the delete, so the array never holds a pointer to a
            // deleted request.
            delete std::exchange(requests[1 - i], nullptr);
        });
        requests[i]->get(u"http://127.0.0.1:%1/"_s.arg(refusedPort()));
    }
    QCoreApplication::processEvents(); // both transfers start
    QThread::msleep(300); // and are refused meanwhile, before the event loop looks again
    QTest::qWait(100);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(client.runningTransfers(), 0);
}

// libcurl works on a thread of its own: a request goes out and its answer comes in while the
// thread that asked is busy, and only the handing on of the answer waits for that thread.
TEST(HttpClient, TransfersGoOnWhileTheAskingThreadIsBusy)
{
    // Each semaphore carries one event: asked when the server sees the request, answered when this
    // thread gets the page, listening when the server is ready.
    QSemaphore asked, answered, listening;
    QString address;
    QEventLoop *serverLoop = nullptr;
    // The server needs an event loop that runs while this thread does not.
    std::unique_ptr<QThread> serverThread(QThread::create([&] {
        LoopbackServer server;
        server.setHandler([&](const LoopbackServer::Request &) {
            asked.release();
            return LoopbackServer::Reply { .body = "ok" };
        });
        QEventLoop loop;
        serverLoop = &loop;
        address = server.url(u"/"_s);
        // Released only after serverLoop and address are set. This thread reads both after
        // acquiring it, which orders the two threads' access without a mutex.
        listening.release();
        loop.exec();
    }));
    serverThread->start();
    ASSERT_TRUE(listening.tryAcquire(1, 10'000));

    HttpClient client;
    HttpRequest *request = client.createPageRequest(1);
    QObject::connect(request, &HttpRequest::pageReceived, [&] { answered.release(); });
    request->get(address);
    QCoreApplication::processEvents(); // the transfer is ordered
    // Waiting on a semaphore blocks this thread without turning its event loop, so if the server
    // is asked, the transfer has moved on without it.
    EXPECT_TRUE(asked.tryAcquire(1, 10'000));
    EXPECT_EQ(answered.available(), 0);
    EXPECT_TRUE(waitUntil([&] { return answered.available() == 1; }));

    // The loop belongs to the other thread, so the call is queued there and ends exec() from
    // within. wait() then holds this function back until that thread no longer uses the local
    // variables it refers to.
    QMetaObject::invokeMethod(serverLoop, &QEventLoop::quit);
    serverThread->wait();
}

TEST(HttpClient, ReadsEveryShapeOfAnswer)
{
    // The length rules, worked through: Content-Length 5 takes "hello" and leaves "EXTRA" out. The
    // chunk sizes 5 and 7 give "hello" and ", world", 12 bytes, with the extension and the trailer
    // kept out of the body. Without either, the body runs until the connection closes, and there
    // the close is no error.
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
        { "bare line feeds", "HTTP/1.1 404 Not Found\nContent-Length: 2\n\nno", 404, "no" },
        { "an interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 200,
          "ok" },
        { "repeated headers", "HTTP/1.1 200 OK\r\nX-A: 1\r\nx-a: 2\r\nContent-Length: 0\r\n\r\n", 200, "", "X-A: 1" },
        { "no content", "HTTP/1.1 204 No Content\r\n\r\n", 204, "" },
        { "not HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n", 0, "" },
        // An answer that breaks off is no answer: what came may be any part of the page.
        { "a sized body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart", 0, "" },
        { "chunked, cut after the last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n2\r\nhi\r\n0\r\n", 0,
          "" },
        { "a broken chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\nzz\r\nhello\r\n", 0, "" },
        { "closed before the head ends", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", 0, "" },
        { "closed without a word", "", 0, "" },
        { "a head past the bound", "HTTP/1.1 200 OK\r\n" + QByteArray("X-Pad: pppppppppppppppp\r\n").repeated(3000) + "\r\n", 0, "" },
    };
    HttpClient client;
    for (const auto &c : cases) {
        // The first size sends each answer in one write. Pieces of 3 split line ends, chunk sizes
        // and the blank line after the head at many places, and must not change the result.
        for (const qsizetype piece : { qsizetype(1 << 20), qsizetype(3) }) {
            // The oversized head, some 75,000 bytes, would take about 25,000 flushed writes in
            // pieces of 3.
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
                // "X-A: 1" splits into the name and " 1", whose blank is trimmed off. The answer
                // also has "x-a: 2", so this shows that the first of several equal names wins.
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
    // Traced through: the first three requests share one connection. The fourth goes to the other
    // server and costs the first its connection, so the fifth has to open a new one. That makes
    // two connections at the first server and one at the second.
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
    // Whether the close is noticed before or after the next request goes out is a matter of
    // timing, so the pair is repeated. The asker must see a normal page in each round, never the
    // lost connection.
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
            // The icon is asked for when pages 2 and 3 already wait. Served in order of arrival it
            // would come last; it goes next because it carries the number of a bookmark already
            // begun.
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

TEST(HttpClient, AnIconKeepsItsConnectionOnlyForRequestsStillWantingItsSite)
{
    LoopbackServer shared, alone;
    for (LoopbackServer *server : { &shared, &alone })
        server->setHandler([](const LoopbackServer::Request &) { return LoopbackServer::Reply { .body = "ok" }; });
    HttpClient client({ .maxParallel = 1 });
    int done = 0;
    const auto bookmark = [&](LoopbackServer &server, int tag) {
        HttpRequest *page = client.createPageRequest(tag);
        QObject::connect(page, &HttpRequest::pageReceived, [&, tag] {
            HttpRequest *icon = client.createIconRequest(tag);
            QObject::connect(icon, &HttpRequest::pageReceived, [&] { ++done; });
            icon->get(server.url(u"/favicon.ico"_s));
        });
        page->get(server.url(u"/page%1"_s.arg(tag)));
    };
    // The first icon of the shared site leaves its connection to the second bookmark, which waits
    // for it; the last icon of each site closes its own.
    bookmark(shared, 1);
    bookmark(shared, 2);
    bookmark(alone, 3);
    ASSERT_TRUE(waitUntil([&] { return done == 3; }));
    EXPECT_EQ(shared.acceptedConnections(), 1);
    EXPECT_EQ(alone.acceptedConnections(), 1);
    // The client is still alive here, so the connections must be closed by its own decision and
    // not by its destructor.
    EXPECT_TRUE(waitUntil([&] { return shared.openConnections() == 0 && alone.openConnections() == 0; }, 5000));
}

namespace {

// data in the gzip file format, as zlib writes it.
QByteArray gzip(const QByteArray &data)
{
    z_stream stream {};
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY); // 16: a gzip wrapper
    // deflateBound gives the largest size the packed data can reach under the settings just made,
    // so one deflate call with Z_FINISH is enough and needs no loop. The array is cut to the real
    // length afterwards.
    QByteArray packed(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    // zlib counts its input in a 32-bit number here; the largest data passed in, 64 MiB, fits.
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(packed.data());
    stream.avail_out = uInt(packed.size());
    deflate(&stream, Z_FINISH);
    packed.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return packed;
}

// The most memory the process has held so far, in bytes.
qint64 peakMemory()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The line reads like "VmHWM: 2048 kB". Without its six-character label and the blanks, the
    // first word is the number, and the shift by 10 turns kilobytes into bytes: 2048 becomes
    // 2,097,152. Where the file or the line doesn't exist the result is 0.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() << 10;
    return 0;
}

} // namespace

TEST(HttpClient, DecodesCompressedPagesWithinTheBound)
{
    LoopbackServer server;
    const QByteArray page = "<html><head><title>Packed</title></head>" + QByteArray(5000, ' ') + "</html>";
    server.route("/gzip", { .headers = { { "Content-Encoding", "gzip" } }, .body = gzip(page) });
    // qCompress puts four bytes with the unpacked length before the zlib data. They are dropped,
    // as HTTP's "deflate" means the zlib format alone.
    server.route("/deflate", { .headers = { { "Content-Encoding", "deflate" } }, .body = qCompress(page).mid(4) });
    // 64 MiB that pack into some 64 KiB: decoding stops at the page bound.
    server.route("/bomb", { .headers = { { "Content-Encoding", "gzip" } }, .body = gzip(QByteArray(64 << 20, 'x')) });
    HttpClient client;
    for (const char *path : { "/gzip", "/deflate" }) {
        SCOPED_TRACE(path);
        const Outcome outcome = fetch(client, server.url(QString::fromLatin1(path)));
        ASSERT_TRUE(outcome.received);
        EXPECT_EQ(outcome.response.body, page);
        EXPECT_FALSE(outcome.response.truncated);
    }
    const Outcome bomb = fetch(client, server.url(u"/bomb"_s), client.options().pageBodyLimit);
    ASSERT_TRUE(bomb.received);
    EXPECT_TRUE(bomb.response.truncated);
    // The limit counts bytes after decoding, so the body is filled exactly to the bound.
    EXPECT_EQ(bomb.response.body.size(), client.options().pageBodyLimit);
}

TEST(HttpClient, GoesThroughTheProxyTheEnvironmentNames)
{
    // The proxy answers itself: it is asked for the whole address, and the name is never looked up.
    LoopbackServer proxy;
    proxy.route("http://bookmarks.invalid/page", LoopbackServer::html("<title>Proxied</title>"));
    qputenv("http_proxy", proxy.url(QString()).toLatin1());
    HttpClient client;
    // Names under .invalid never resolve, so a page can only arrive by way of the proxy.
    const Outcome outcome = fetch(client, u"http://bookmarks.invalid/page"_s);
    // Cleared before the checks, since a failed ASSERT leaves the test and would pass the proxy on
    // to the tests after it.
    qunsetenv("http_proxy");
    ASSERT_TRUE(outcome.received) << outcome.reason.toStdString();
    EXPECT_EQ(outcome.response.body, "<title>Proxied</title>");
    ASSERT_EQ(proxy.requests().size(), 1);
    EXPECT_EQ(proxy.requests().first().header("Host"), "bookmarks.invalid");
}

TEST(HttpClient, HostileAnswersFailWithinBoundedMemory)
{
    const struct {
        const char *name;
        QByteArray start;
        QByteArray piece;
    } cases[] = {
        { "a chunk size that never ends", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "f" },
        { "interim answers without end", "", "HTTP/1.1 100 Continue\r\n\r\n" },
        { "a head of endless lines", "HTTP/1.1 200 OK\r\n", "X-Pad: pppppppp\r\n" },
        { "a head line without end", "HTTP/1.1 200 OK\r\nX-Pad: ", "p" },
    };
    const qint64 before = peakMemory();
    // The client's timeout is longer than the 30 seconds fetch waits, so a failure seen in time
    // comes from the client refusing the answer, not from its patience running out.
    HttpClient client({ .timeoutMs = 60'000 });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The start goes out in one piece, then the flood follows without end. For the row with an
        // empty start the piece size is 0, which RawServer takes because it has nothing to split.
        RawServer server(c.start, c.start.size(), c.piece);
        const Outcome outcome = fetch(client, server.url(), client.options().pageBodyLimit, 30'000);
        EXPECT_TRUE(outcome.failed);
        EXPECT_FALSE(outcome.reason.contains(u"timed out"_s, Qt::CaseInsensitive)) << outcome.reason.toStdString();
        // Whatever the kernel holds aside, the client stopped reading long before anything large.
        EXPECT_LT(server.written, 16 << 20);
    }
    // The peak never falls, so the difference is how far these four floods together pushed it up;
    // it must stay under 32 MiB.
    EXPECT_LT(peakMemory() - before, 32 << 20);
}
