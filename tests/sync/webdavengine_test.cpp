/*
 * WebDavEngine is tested against two kinds of server. A real Apache shows that reads, conditional
 * writes, sign-in and the probe work over HTTP. In-memory servers on the loopback address give
 * answers that Apache would not: ignored conditions, a lock held by someone else, broken replies
 * and an unknown certificate. The in-memory servers need the test thread's event loop, so engine
 * calls to them go through offThread(), while calls to Apache are made directly.
 */
#include "support/eventwait.h"
#include "support/loopbackserver.h"
#include "support/temphome.h"
#include "support/webdavserver.h"
#include "sync/webdavengine.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

using namespace Qt::Literals::StringLiterals;
using namespace pellux::sync;
using Outcome = RemoteWrite::Outcome;

namespace {

const QString User = u"alice"_s;
const QString Password = u"s3cret-Pa55"_s;

WebDavSettings settingsFor(const QString &address, const QString &password = Password)
{
    WebDavSettings settings;
    settings.address = QUrl(address);
    settings.access.user = User;
    settings.access.password = password;
    return settings;
}

// Apache, started once for all tests of the suite; each test works in a folder of its own.
class WebDavApache : public testing::Test {
protected:
    // The tests share this server by a static pointer. SetUp() checks it before each test and
    // shows Apache's log if it is not running.
    static void SetUpTestSuite() { server = new WebDavServer(User, Password); }
    static void TearDownTestSuite() { delete server; }

    void SetUp() override { ASSERT_TRUE(server->isRunning()) << server->errorLog().toStdString(); }

    // This test's own folder on the server, made.
    QString folderUrl()
    {
        // The running test's name becomes the folder name, so tests of this suite do not see each
        // other's files.
        const QString name = QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir(server->folder()).mkpath(name);
        // Writable by Apache, which runs as a user of its own when the tests run as root.
        QFile::setPermissions(server->folder() + u'/' + name, QFile::Permissions(0x7777));
        return server->url(u"/"_s + name + u"/"_s);
    }

    static inline WebDavServer *server = nullptr;
};

TEST_F(WebDavApache, WritesOnlyOverTheVersionRead)
{
    WebDavEngine engine(settingsFor(folderUrl() + u"bookmarks.json"_s));

    // A missing document is a successful read with exists false, not an error; a first sync
    // depends on telling these apart.
    const RemoteRead none = engine.read();
    ASSERT_TRUE(none.ok) << none.error.toStdString();
    EXPECT_FALSE(none.exists);

    // An empty version means that the document must not exist yet. The first write creates it, and
    // the same call again is a conflict.
    const RemoteWrite created = engine.write("first", {});
    ASSERT_EQ(created.outcome, Outcome::Written) << created.error.toStdString();
    ASSERT_FALSE(created.version.isEmpty());
    EXPECT_EQ(engine.write("rival", {}).outcome, Outcome::Conflict) << "a second create";

    const RemoteRead read = engine.read();
    ASSERT_TRUE(read.ok && read.exists);
    EXPECT_EQ(read.bytes, "first");

    // Straight after the write, while Apache still calls the tag weak.
    const RemoteWrite second = engine.write("second", read.version);
    ASSERT_EQ(second.outcome, Outcome::Written) << second.error.toStdString();
    // The second write outdated both earlier versions, the one read and the one returned on
    // creation, so writing with either is refused and "second" stays.
    EXPECT_EQ(engine.write("stale", read.version).outcome, Outcome::Conflict);
    EXPECT_EQ(engine.write("stale", created.version).outcome, Outcome::Conflict);
    EXPECT_EQ(engine.read().bytes, "second");
}

TEST_F(WebDavApache, FolderAddressIsMadeOnFirstWrite)
{
    const QString folder = folderUrl();
    // An address ending in a slash names a folder, and the engine adds its own document name.
    // Neither deep nor er exists yet: reading must still succeed, and the first write has to make
    // both.
    WebDavEngine engine(settingsFor(folder + u"deep/er/"_s));
    ASSERT_TRUE(engine.read().ok);
    const RemoteWrite created = engine.write("{}", {});
    ASSERT_EQ(created.outcome, Outcome::Written) << created.error.toStdString();
    EXPECT_EQ(engine.documentUrl().toString(), folder + u"deep/er/"_s + QString::fromUtf16(WebDavEngine::documentName));
    EXPECT_EQ(engine.read().bytes, "{}");
}

TEST_F(WebDavApache, WrongPasswordIsNamedWithoutThePassword)
{
    const QString wrong = u"not-the-Pa55word"_s;
    WebDavEngine engine(settingsFor(folderUrl() + u"bookmarks.json"_s, wrong));
    const RemoteRead read = engine.read();
    const RemoteWrite written = engine.write("x", {});
    const ProbeReport probe = engine.probe();
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(written.outcome, Outcome::Failed);
    EXPECT_FALSE(probe.reachable);
    // Reading, writing and probing each build their own message, so each is checked for the reason
    // and for the absence of the password.
    for (const QString &message : { read.error, written.error, probe.text }) {
        SCOPED_TRACE(message.toStdString());
        EXPECT_TRUE(message.contains(u"user name or password (401 Unauthorized)"_s));
        EXPECT_FALSE(message.contains(wrong));
    }
}

TEST_F(WebDavApache, PasswordComesFromNetrcWhenNoneIsGiven)
{
    // The temporary home has to be in place before the engine looks for .netrc.
    TempHome home;
    QFile netrc(home.path() + u"/.netrc"_s);
    ASSERT_TRUE(netrc.open(QIODevice::WriteOnly));
    // The entry matches the server's host and the user in the settings; the password alone is left
    // out there.
    netrc.write("machine 127.0.0.1 login " + User.toUtf8() + " password " + Password.toUtf8() + "\n");
    // Closing writes the buffered line to disk before the engine needs it.
    netrc.close();
    WebDavEngine engine(settingsFor(folderUrl() + u"bookmarks.json"_s, {}));
    const RemoteWrite written = engine.write("from netrc", {});
    EXPECT_EQ(written.outcome, Outcome::Written) << written.error.toStdString();
    EXPECT_EQ(engine.read().bytes, "from netrc");
}

TEST_F(WebDavApache, ProbeFindsConditionalWritesHonoured)
{
    const QString folder = folderUrl();
    WebDavEngine engine(settingsFor(folder));
    const ProbeReport report = engine.probe();
    EXPECT_TRUE(report.reachable);
    EXPECT_TRUE(report.conditionalWrites) << report.text.toStdString();
    EXPECT_TRUE(report.text.contains(u"as alice"_s)) << report.text.toStdString();
    // The test's folder name is taken from the URL to look at the same folder on disk. If it is
    // empty, the probe removed what it wrote.
    EXPECT_TRUE(QDir(server->folder() + u'/' + QDir(QUrl(folder).path()).dirName()).isEmpty())
        << "the probe file was left behind";
}

// A WebDAV stand-in that keeps files in memory and ignores If-Match and If-None-Match, as some
// servers do; each write gives the file a new ETag.
class CarelessServer {
public:
    CarelessServer()
    {
        // The handler keeps a pointer to this object, so the object must stay where it is while
        // the server runs.
        m_server.setHandler([this](const LoopbackServer::Request &request) { return answer(request); });
    }

    QString url(const QString &path) const { return m_server.url(path); }
    // The handler changes this on the test's own thread, so tests can fill and read it without a
    // lock around their offThread() calls.
    QHash<QByteArray, QByteArray> files;
    LoopbackServer &loopback() { return m_server; }

private:
    LoopbackServer::Reply answer(const LoopbackServer::Request &request)
    {
        const QByteArray &path = request.path;
        if (request.method == "PROPFIND")
            return { .status = 207, .body = "<multistatus xmlns=\"DAV:\"/>" };
        if (request.method == "PUT") {
            const bool existed = files.contains(path);
            files.insert(path, request.body);
            // The tag comes from a running count and not from the content, so "\"1\"" is followed
            // by "\"2\"" even when the same bytes are written again.
            m_tags.insert(path, "\"" + QByteArray::number(++m_writes) + "\"");
            // Overwriting answers 204 and creating 201, as a WebDAV server does; whatever
            // condition came with the request is not looked at.
            return { .status = existed ? 204 : 201 };
        }
        if (request.method == "DELETE")
            return { .status = files.remove(path) ? 204 : 404 };
        if (!files.contains(path))
            return { .status = 404 };
        // HEAD gets the same tag as GET but no body, so a version can be checked without fetching
        // the document.
        return { .headers = { { "ETag", m_tags.value(path) } },
            .body = request.method == "HEAD" ? QByteArray() : files.value(path) };
    }

    LoopbackServer m_server;
    QHash<QByteArray, QByteArray> m_tags;
    int m_writes = 0;
};

// Runs a blocking call on a thread of its own while this thread's event loop serves the stand-in.
template <typename Call> auto offThread(Call call)
{
    // The async policy is needed: a deferred call would not start until get(), and the wait below
    // would not see it become ready.
    auto result = std::async(std::launch::async, call);
    // A zero wait only asks whether the call is done. Blocking here instead would stop the event
    // loop that has to answer the call, and neither side could go on.
    waitUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60'000);
    return result.get();
}

WebDavSettings lockingSettings(const QString &address)
{
    WebDavSettings settings = settingsFor(address);
    // Turns the engine to its lock file, the way it protects a write on a server that ignores
    // conditions.
    settings.conditionalWrites = false;
    settings.lockWaitMs = 0;
    return settings;
}

TEST(WebDavStandIn, ProbeNoticesIgnoredConditions)
{
    CarelessServer server;
    WebDavEngine engine(settingsFor(server.url(u"/sync/"_s)));
    const ProbeReport report = offThread([&] { return engine.probe(); });
    EXPECT_TRUE(report.reachable);
    EXPECT_FALSE(report.conditionalWrites);
    EXPECT_TRUE(report.text.contains(u"ignores conditional writes"_s)) << report.text.toStdString();
    EXPECT_TRUE(report.text.contains(u"lock file"_s));
    // The probe has to delete its test file here too, where its conditional writes were wrongly
    // accepted.
    EXPECT_TRUE(server.files.isEmpty()) << "the probe file was left behind";
}

TEST(WebDavStandIn, LockModeChecksTheVersionItself)
{
    CarelessServer server;
    WebDavEngine engine(lockingSettings(server.url(u"/doc.json"_s)));
    const RemoteWrite created = offThread([&] { return engine.write("one", {}); });
    ASSERT_EQ(created.outcome, Outcome::Written) << created.error.toStdString();
    // This server accepts any PUT, so the conflict can come only from the engine comparing
    // versions while it holds the lock.
    EXPECT_EQ(offThread([&] { return engine.write("rival", {}); }).outcome, Outcome::Conflict);
    const RemoteWrite second = offThread([&] { return engine.write("two", created.version); });
    ASSERT_EQ(second.outcome, Outcome::Written);
    EXPECT_EQ(offThread([&] { return engine.write("stale", created.version); }).outcome, Outcome::Conflict);
    EXPECT_EQ(server.files.value("/doc.json"), "two");
    // The lock must be gone after refused writes as well as successful ones; the last write above
    // was a refused one.
    EXPECT_FALSE(server.files.contains("/doc.json.lock")) << "the lock was left behind";
}

TEST(WebDavStandIn, LockOfAnotherWriterIsHonouredUntilStale)
{
    struct Case {
        const char *name;
        qint64 ageSeconds;
        Outcome expected;
    };
    // A lock 30 seconds old still counts, and one of 20 * 60 = 1200 seconds is taken over, so the
    // engine's limit lies between the two.
    for (const Case &c : { Case { "fresh", 30, Outcome::Failed }, Case { "stale", 20 * 60, Outcome::Written } }) {
        SCOPED_TRACE(c.name);
        CarelessServer server;
        const QByteArray since
            = QDateTime::currentDateTimeUtc().addSecs(-c.ageSeconds).toString(Qt::ISODate).toLatin1();
        // The lock holds its owner, the UTC time it was taken and a token, one to a line. The
        // document itself is absent, so the write below is a create and the lock alone can stop
        // it.
        server.files.insert("/doc.json.lock", "bob on laptop\n" + since + "\ntoken\n");
        WebDavEngine engine(lockingSettings(server.url(u"/doc.json"_s)));
        const RemoteWrite written = offThread([&] { return engine.write("mine", {}); });
        EXPECT_EQ(written.outcome, c.expected);
        if (c.expected == Outcome::Failed) {
            // The message names the lock's owner, the document is not written and the other
            // writer's lock stays in place.
            EXPECT_TRUE(written.error.contains(u"bob on laptop"_s)) << written.error.toStdString();
            EXPECT_FALSE(server.files.contains("/doc.json"));
            EXPECT_TRUE(server.files.contains("/doc.json.lock"));
        } else {
            EXPECT_EQ(server.files.value("/doc.json"), "mine");
            // The old lock was replaced for the write and then removed, so the next writer finds
            // none.
            EXPECT_FALSE(server.files.contains("/doc.json.lock"));
        }
    }
}

TEST(WebDavStandIn, BrokenAnswersAreFailures)
{
    LoopbackServer server;
    server.setHandler([](const LoopbackServer::Request &request) -> LoopbackServer::Reply {
        if (request.path == "/cut.json")
            return { .headers = { { "ETag", "\"1\"" } }, .body = "{\"whole\": \"document\"}", .cutShort = true };
        return { .status = 500, .body = "oops" };
    });
    WebDavEngine broken(settingsFor(server.url(u"/broken.json"_s)));
    const RemoteRead failedRead = offThread([&] { return broken.read(); });
    EXPECT_FALSE(failedRead.ok);
    EXPECT_TRUE(failedRead.error.contains(u"500 Internal Server Error"_s)) << failedRead.error.toStdString();
    // A version is given here, so this tries the update of an existing document, where the write
    // to Apache with a wrong password tried a create.
    const RemoteWrite failedWrite = offThread([&] { return broken.write("x", "\"1\""); });
    EXPECT_EQ(failedWrite.outcome, Outcome::Failed);
    EXPECT_TRUE(failedWrite.error.contains(u"500 Internal Server Error"_s)) << failedWrite.error.toStdString();

    WebDavEngine cut(settingsFor(server.url(u"/cut.json"_s)));
    const RemoteRead cutRead = offThread([&] { return cut.read(); });
    EXPECT_FALSE(cutRead.ok);
    // The part that did arrive must not be handed on, or a caller could take it for the document.
    EXPECT_TRUE(cutRead.bytes.isEmpty());
    EXPECT_TRUE(cutRead.error.contains(u"cut short"_s)) << cutRead.error.toStdString();
}

} // namespace

namespace {

TEST(WebDavStandIn, TlsTrustsWhatTheUsersCertificatesVouchFor)
{
    LoopbackServer server(LoopbackServer::Security::Tls);
    server.route("/doc.json", { .headers = { { "ETag", "\"7\"" } }, .body = "{}" });
    const QString address = server.url(u"/doc.json"_s);
    {
        // Without the variable set below, the server's certificate is unknown and the read must
        // fail with a message that says so.
        WebDavEngine untrusting(settingsFor(address));
        const RemoteRead refused = offThread([&] { return untrusting.read(); });
        EXPECT_FALSE(refused.ok);
        EXPECT_TRUE(refused.error.contains(u"certificate"_s)) << refused.error.toStdString();
    }
    QTemporaryDir folder;
    QFile trusted(folder.filePath(u"trusted.pem"_s));
    ASSERT_TRUE(trusted.open(QIODevice::WriteOnly));
    trusted.write(LoopbackServer::certificate().toPem());
    trusted.close();
    // OpenSSL reads this variable for the file of certificates to accept. It is set before the
    // second engine is made.
    qputenv("SSL_CERT_FILE", QFile::encodeName(trusted.fileName()));
    WebDavEngine engine(settingsFor(address));
    const RemoteRead read = offThread([&] { return engine.read(); });
    // Unset before the assertion, which would leave the test on failure and pass the setting on to
    // later tests.
    qunsetenv("SSL_CERT_FILE");
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    // The version is the ETag as the server sent it, quotes included.
    EXPECT_EQ(read.version, "\"7\"");
}

} // namespace
