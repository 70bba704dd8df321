/*
 * Runs a Downloader against an HTTP server on the loopback interface and a database in a temporary
 * directory, then reads back the row that each download leaves. A test sets up routes, starts a
 * download and gets a tag for it. It then waits until a signal has reported that tag as ended, and
 * finds the row through the handle kept under the tag. Since the signals arrive while the wait
 * runs the event loop, a test can look at a row before its page has come. The last test needs no
 * server and drives RefreshCoalescer by itself.
 */
#include "support/eventwait.h"
#include "store/bookmarkstore.h"
#include "store/categorylist.h"
#include "store/database.h"
#include "support/loopbackserver.h"
#include "retrieval/downloader.h"
#include "retrieval/refreshcoalescer.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A row's fields as text. The exists flag tells a deleted row from one whose fields are empty.
struct Bookmark {
    bool exists = false;
    QString title, address, domain, keywords, description, processed;
};

// GoogleTest builds a new fixture for each test, so each one starts with an empty table, no routes
// and tags counted from 1.
class DownloaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The file has to be named and created before it is connected, and the table can only be
        // made on an open connection. A failed assertion here keeps the test body from running.
        m_database.setFile(m_dir.filePath(u"Bookmarks.rsd"_s));
        ASSERT_TRUE(m_database.createFile());
        ASSERT_TRUE(m_database.connect());
        m_table = CategoryList(m_database).Initialize(u"Web Pages"_s);
        QObject::connect(&m_downloader, &Downloader::pageHandled, [this](int tag) { m_ended.insert(tag); });
        // A failure goes into both sets: settle() then returns for either outcome, and m_failed
        // tells which one it was.
        QObject::connect(&m_downloader, &Downloader::downloadFailed, [this](int tag) {
            m_ended.insert(tag);
            m_failed.insert(tag);
        });
        QObject::connect(&m_downloader, &Downloader::iconRequested,
            [this](int tag, const QString &address) { m_icons.insert(tag, address); });
    }

    int download(const QString &address) { return m_downloader.Download(address, m_table); }

    // Waits for the download to end, as a page or as a failure.
    bool settle(int tag, int ms = 10'000)
    {
        return waitUntil([&] { return m_ended.contains(tag); }, ms);
    }

    Bookmark bookmark(int tag)
    {
        // The row is looked up by handle and not by tag, so the tag must be one that a download
        // has returned.
        RecordSet record = m_database.selectWhere(m_table, u"fHandle"_s, m_downloader.Dropped().at(tag).handle);
        if (record.atEnd())
            return {};
        auto text = [&](const char *column) { return record.field(QString::fromLatin1(column)).stringValue(); };
        // The values must stand in the order of Bookmark's members. All the texts have one type,
        // so a swapped pair would still compile.
        return { true, text("fTitle"), text("fAddress"), text("fDomain"), text("fKeywords"), text("fDescription"),
            text("fProcessed") };
    }

    // A bookmark whose page has not come yet shows the placeholder; one whose page never comes, its
    // address.
    void expectUnfetched(int tag, const QString &address, const QString &title)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on. The empty domain and
        // the missing icon request show that no page was taken in.
        const Bookmark b = bookmark(tag);
        ASSERT_TRUE(b.exists);
        EXPECT_EQ(b.title, title);
        EXPECT_EQ(b.address, address);
        EXPECT_EQ(b.processed, u"False"_s);
        EXPECT_TRUE(b.domain.isEmpty());
        EXPECT_FALSE(m_icons.contains(tag));
    }

    // The order of these members matters: the store uses the database, and the downloader uses the
    // store and the client. They are destroyed in reverse, so the directory goes last, after the
    // database that lies in it.
    QTemporaryDir m_dir;
    Database m_database;
    QString m_table;
    // A time-out that a silent server reaches soon but a big page on a busy machine does not; fewer
    // parallel transfers than the network manager's own limit per host, so the bound shows.
    HttpClient m_client { { .timeoutMs = 3000, .maxParallel = 4 } };
    BookmarkStore m_store { m_database, {} };
    Downloader m_downloader { m_store, m_client };
    LoopbackServer m_server;
    QSet<int> m_ended, m_failed;
    QHash<int, QString> m_icons;
};

// The title holds an entity, so a scanner that copied the raw text would fail the title checks.
const QByteArray examplePage = "<html><head><title>Example &amp; Co</title>"
                               "<meta name=\"keywords\" content=\"one, two\">"
                               "<meta name=\"description\" content=\"A page.\"></head><body>Hi</body></html>";

} // namespace

TEST_F(DownloaderTest, WritesThePlaceholderThenThePage)
{
    // The delay holds the page back while the placeholder row is examined.
    m_server.route("/page", { .body = examplePage, .delayMs = 100 });
    const QString address = m_server.url(u"/page"_s);
    const int tag = download(address);

    // The first download of a run uses row 1, and its handle ends with that row.
    EXPECT_EQ(tag, 1);
    // Both lists are indexed by tag, so a first tag of 1 makes them two entries long.
    ASSERT_EQ(m_downloader.Dropped().size(), 2);
    EXPECT_EQ(m_downloader.Dropped().at(1).category, m_table);
    EXPECT_EQ(m_downloader.httpTags().Title.size(), 2);
    const QString handle = m_downloader.Dropped().at(1).handle;
    EXPECT_TRUE(handle.endsWith(u'1'));
    EXPECT_EQ(handle.size(), 10 + 3 + 1); // seconds since 1904 have had ten digits since 1935
    expectUnfetched(tag, address, u"Retrieving title..."_s);

    ASSERT_TRUE(settle(tag));
    const Bookmark b = bookmark(tag);
    EXPECT_EQ(b.title, u"Example & Co"_s);
    EXPECT_EQ(b.keywords, u"one, two"_s);
    EXPECT_EQ(b.description, u"A page."_s);
    // The domain field holds the root of the site with its scheme, port and closing slash, not a
    // bare host name. The icon's address lies under that same root.
    EXPECT_EQ(b.domain, m_server.url(u"/"_s));
    EXPECT_EQ(b.address, address);
    EXPECT_EQ(b.processed, u"False"_s); // the icon step has not run
    EXPECT_EQ(m_icons.value(tag), m_server.url(u"/favicon.ico"_s));
}

TEST_F(DownloaderTest, HandlesAreUniqueAndMadeOfTime)
{
    const QString before = Downloader::makeHandle(0);
    QSet<QString> handles;
    for (int i = 1; i <= 200; ++i) {
        // Redimmer() hands out the next tag and fills its entry without starting a download. The
        // handles come faster than the seconds change, so it is the row number after the thirteen
        // leading digits that keeps them apart: call 7 must end in 7 and call 17 in 17.
        const QString handle = m_downloader.Dropped().value(m_downloader.Redimmer(m_table)).handle;
        EXPECT_TRUE(handle.endsWith(QString::number(i)));
        handles.insert(handle);
    }
    EXPECT_EQ(handles.size(), 200);
    // Seconds from 1904-01-01 to 2020-01-01 are 3,660,681,600.
    EXPECT_GT(before.left(10).toLongLong(), 3'660'681'600LL);
    // Characters 11 to 13 are the random part. A range of 100 to 999 keeps it three digits wide,
    // so the row number starts at the same place in each handle.
    const int random = before.mid(10, 3).toInt();
    EXPECT_TRUE(random >= 100 && random <= 999);
}

TEST_F(DownloaderTest, FollowsRedirectsToTheLastAddress)
{
    // A second server has a port of its own, so the chain ends at another site than the one it
    // began at.
    LoopbackServer other;
    other.route("/final", LoopbackServer::html(examplePage));
    m_server.redirect("/first", 301, "/second");
    // The delay leaves half a second in which the first redirect has been followed and the second
    // has not been answered.
    m_server.route(
        "/second", { .status = 302, .headers = { { "Location", other.url(u"/final"_s).toLatin1() } }, .delayMs = 500 });
    const int tag = download(m_server.url(u"/first"_s));
    // Between the redirects the bookmark is still being retrieved.
    ASSERT_TRUE(waitUntil([&] { return m_server.requestCount("/second") == 1; }));
    expectUnfetched(tag, m_server.url(u"/first"_s), u"Retrieving title..."_s);

    ASSERT_TRUE(settle(tag));
    EXPECT_FALSE(m_failed.contains(tag));
    const Bookmark b = bookmark(tag);
    EXPECT_EQ(b.title, u"Example & Co"_s);
    // The domain and the icon follow the server that gave the page, while the address stays the
    // one asked for.
    EXPECT_EQ(b.domain, other.url(u"/"_s));
    EXPECT_EQ(b.address, m_server.url(u"/first"_s));
    EXPECT_EQ(m_icons.value(tag), other.url(u"/favicon.ico"_s));
}

TEST_F(DownloaderTest, FollowsEveryRedirectStatusAndRelativeLocations)
{
    m_server.route("/a/page", LoopbackServer::html("<title>Landed</title>"));
    // Each location must resolve to /a/page. From /a/b/r307, "../page" leaves /a/b/ for /a/; from
    // /a/r308, "page" replaces the last segment; the form with two slashes names host and port and
    // keeps only the scheme.
    const struct {
        QByteArray path;
        int status;
        QByteArray location;
    } cases[] = {
        { "/a/b/r303", 303, "/a/page" },
        { "/a/b/r307", 307, "../page" },
        { "/a/r308", 308, "page" },
        { "/a/b/r301", 301, "//" + m_server.hostAndPort().toLatin1() + "/a/page" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.constData());
        m_server.redirect(c.path, c.status, c.location);
        const int tag = download(m_server.url(QString::fromLatin1(c.path)));
        ASSERT_TRUE(settle(tag));
        EXPECT_EQ(bookmark(tag).title, u"Landed"_s);
    }
}

TEST_F(DownloaderTest, GivesUpARedirectLoopAtTheBound)
{
    m_server.redirect("/loop", 302, "/loop");
    const int tag = download(m_server.url(u"/loop"_s));
    ASSERT_TRUE(settle(tag));
    EXPECT_TRUE(m_failed.contains(tag));
    // The first request is not a redirect, hence the one added: with a bound of 10 the server
    // would see 11 requests.
    EXPECT_EQ(m_server.requestCount("/loop"), 1 + m_client.options().maxRedirects);
    expectUnfetched(tag, m_server.url(u"/loop"_s), m_server.url(u"/loop"_s));
}

TEST_F(DownloaderTest, ABookmarkWhosePageNeverComesShowsItsAddress)
{
    m_server.route("/silent", { .silent = true });
    m_server.route("/nowhere", { .status = 302 });
    m_server.route("/404", { .status = 404, .body = "<head><title>Page Not Found</title></head>" });
    m_server.route("/410", { .status = 410, .body = "<head><title>Gone</title></head>" });
    // Listening on port 0 lets the system choose a free port. The number must be read before
    // close(), because a server that no longer listens reports port 0.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const QString refused = u"http://127.0.0.1:%1/page"_s.arg(probe.serverPort());
    probe.close();
    const QString addresses[] = {
        refused, m_server.url(u"/silent"_s),
        m_server.url(u"/nowhere"_s), // a redirect without a Location
        m_server.url(u"/404"_s), m_server.url(u"/410"_s), // an error page's title names no bookmark
    };
    for (const QString &address : addresses) {
        SCOPED_TRACE(address.toStdString());
        const int tag = download(address);
        // The silent route ends after the client's 3 seconds, well inside the 10 that settle()
        // allows.
        ASSERT_TRUE(settle(tag));
        EXPECT_TRUE(m_failed.contains(tag));
        expectUnfetched(tag, address, address);
    }
}

TEST_F(DownloaderTest, ScansWhateverPageComes)
{
    QByteArray garbage(4096, '\0');
    for (char &c : garbage)
        c = char(QRandomGenerator::global()->bounded(256));
    // The bytes 0x93, 0x94 and 0x96 are curly quotes and a dash in windows-1252 but control
    // characters in Latin-1, so the declared charset has to be obeyed. The entity beside them must
    // be decoded as well.
    m_server.route("/cp1252",
        { .headers = { { "Content-Type", "text/html; charset=windows-1252" } },
            .body = "<title>Caf\xE9 \x96 \x93quoted\x94 &eacute;</title>" });
    m_server.route("/nohead", LoopbackServer::html("Just some words."));
    m_server.route("/garbage", { .headers = { { "Content-Type", "application/octet-stream" } }, .body = garbage });
    m_server.route("/lone", LoopbackServer::html("<title>Salt & Pepper</title><meta name=keywords content=k>"));
    // This body never ends, yet the download must end as a handled page and not as a failure.
    m_server.route("/endless", { .body = {}, .endless = true });
    // 3 << 20 is 3,145,728 bytes of filler after the head; the title in front of it must still be
    // found.
    m_server.route("/big", LoopbackServer::html("<head><title>Big</title></head>" + QByteArray(3 << 20, 'y')));
    const struct {
        const char *path;
        QString title, keywords {};
    } cases[] = {
        { "/cp1252", u"Caf\u00E9 \u2013 \u201Cquoted\u201D \u00E9"_s },
        { "/nohead", u""_s },
        { "/lone", u"Salt & Pepper"_s, u"k"_s },
        { "/endless", u""_s },
        { "/big", u"Big"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const int tag = download(m_server.url(QString::fromLatin1(c.path)));
        ASSERT_TRUE(settle(tag));
        EXPECT_FALSE(m_failed.contains(tag));
        const Bookmark b = bookmark(tag);
        EXPECT_EQ(b.title, c.title);
        EXPECT_EQ(b.keywords, c.keywords);
        EXPECT_EQ(b.domain, m_server.url(u"/"_s));
    }
    // Random bytes could happen to form a title, so only the domain, which comes from the address,
    // is checked.
    const int tag = download(m_server.url(u"/garbage"_s));
    ASSERT_TRUE(settle(tag));
    EXPECT_EQ(bookmark(tag).domain, m_server.url(u"/"_s));
}

TEST_F(DownloaderTest, SkipsAPageWhoseBookmarkWasDeleted)
{
    m_server.route("/late", { .body = examplePage, .delayMs = 100 });
    const int tag = download(m_server.url(u"/late"_s));
    // Deletes the row while its page is still on the way.
    RecordSet record = m_database.selectWhere(m_table, u"fHandle"_s, m_downloader.Dropped().at(tag).handle);
    ASSERT_TRUE(record.deleteRecord());
    ASSERT_TRUE(settle(tag));
    EXPECT_FALSE(bookmark(tag).exists);
    EXPECT_FALSE(m_icons.contains(tag));
    // Counting the whole table also catches a row written anew under another handle.
    EXPECT_EQ(m_database.query(u"SELECT count(*) FROM "_s + Database::quoted(m_table)).field(0).integerValue(), 0);
}

TEST_F(DownloaderTest, ManyDownloadsShareFewConnectionsAndFewRebuilds)
{
    constexpr int count = 5000;
    m_server.setHandler([](const LoopbackServer::Request &request) {
        return LoopbackServer::html("<head><title>Page " + request.path.mid(1) + "</title></head>");
    });
    // The callback does nothing, since only the number of rebuilds matters.
    RefreshCoalescer refresh([] {});
    QObject::connect(&m_downloader, &Downloader::pageHandled, &refresh, &RefreshCoalescer::request);
    // All the downloads are started before the wait below, so those beyond the client's four
    // parallel transfers have to queue.
    for (int i = 0; i < count; ++i)
        download(m_server.url(u"/%1"_s.arg(i)));
    ASSERT_TRUE(waitUntil([&] { return m_ended.size() == count; }, 300'000));

    EXPECT_TRUE(m_failed.isEmpty());
    EXPECT_LE(m_server.maxOpenConnections(), m_client.options().maxParallel);
    // 5000 / 4 is 1250, so fewer than one rebuild for every four pages may happen.
    EXPECT_LT(refresh.rebuilds(), count / 4);
    RecordSet all = m_database.selectAll(m_table, { u"fTitle"_s, u"fDomain"_s });
    EXPECT_EQ(all.recordCount(), count);
    int handled = 0;
    // Each comparison adds 0 or 1. A row still showing the placeholder or its address does not
    // begin with "Page " and so is not counted.
    for (; !all.atEnd(); all.next())
        handled += all.field(0).stringValue().startsWith(u"Page "_s) && !all.field(1).stringValue().isEmpty();
    EXPECT_EQ(handled, count);
}

TEST(RefreshCoalescer, MergesRequestsOfOneTurnAndSpacesBursts)
{
    int rebuilds = 0;
    RefreshCoalescer refresh([&] { ++rebuilds; }, 200);
    for (int i = 0; i < 100; ++i)
        refresh.request();
    EXPECT_TRUE(refresh.isPending());
    // request() only schedules: the callback waits for the event loop, and so a hundred requests
    // cost one rebuild.
    EXPECT_EQ(rebuilds, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(rebuilds, 1);

    // Soon after a rebuild the next waits for the interval; the requests meanwhile join it.
    refresh.request();
    // A rebuild that was due at once would run in this turn; the count staying at 1 shows that it
    // waits.
    QCoreApplication::processEvents();
    refresh.request();
    EXPECT_EQ(rebuilds, 1);
    EXPECT_TRUE(waitUntil([&] { return rebuilds == 2; }, 5000));
    // One rebuild served both late requests, and nothing is left pending that could bring a third.
    EXPECT_EQ(refresh.rebuilds(), 2);
    EXPECT_FALSE(refresh.isPending());
}
