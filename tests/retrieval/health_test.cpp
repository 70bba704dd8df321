/*
 * Runs Retrieval against a loopback server and checks what downloads, refreshes and link checks
 * leave in a stored bookmark: its texts, its icon and the health of its link. A bookmark is known
 * by its handle for as long as a test lasts, while each run on it gets a tag of its own that is
 * reported once the run has ended. Tests replace a route between two runs, so that one address
 * answers differently the second time, and compare the stored details before and after. The runs
 * move on only while a wait turns the event loop, which is why a test can examine one that is
 * still under way.
 */
#include "retrieval/retrieval.h"
#include "store/bookmarksearch.h"
#include "store/bookmarkstore.h"
#include "support/eventwait.h"
#include "support/loopbackserver.h"
#include "support/tempcategory.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Title and keywords go into the markup as they are, so a quote in the keywords would end the
// attribute early. There is no description, and the keywords are "k" unless a test passes others.
QByteArray page(const QByteArray &title, const QByteArray &keywords = "k")
{
    return "<html><head><title>" + title + "</title><meta name=\"keywords\" content=\"" + keywords
        + "\"></head></html>";
}


// A category in a fresh database and a retrieval whose time-out a silent server reaches soon.
class HealthTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.ready);
        // Downloads, refreshes and checks all end with this signal, so one set serves the three.
        // It comes after the icon step, so a test may look at the stored icon once settle()
        // returns.
        QObject::connect(&m_retrieval, &Retrieval::finished, [this](int tag) { m_ended.insert(tag); });
    }

    // An empty list counts as settled at once. When Refresh() returns no tags, this does not fail,
    // and only the checks on the row that follow can show that nothing was fetched.
    bool settle(const QList<int> &tags)
    {
        return waitUntil([&] {
            return std::all_of(tags.begin(), tags.end(), [&](int tag) { return m_ended.contains(tag); });
        });
    }

    // Adds a bookmark and waits for its road to end; returns its handle.
    QString add(const QString &address)
    {
        const int tag = m_retrieval.Download(address, m_table);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so fits only functions
        // that return void.
        EXPECT_TRUE(settle({ tag }));
        return m_retrieval.downloader().Dropped().at(tag).handle;
    }

    BookmarkDetails stored(const QString &handle) { return m_store.details(m_table, handle); }

    // Checks a stored bookmark and waits for the check to end; returns why its page could not be
    // fetched, empty when it could.
    QString check(const QString &handle)
    {
        QString failure;
        // Connected before the check starts, so that no reason can be missed. The lambda writes to
        // a local variable.
        const auto connection = QObject::connect(
            &m_retrieval, &Retrieval::pageFailed, [&](int, const QString &reason) { failure = reason; });
        // For a bookmark already under way Check() gives -1, a tag that does not end, so this wait
        // would fail.
        EXPECT_TRUE(settle({ m_retrieval.Check(m_table, handle, stored(handle).address) }));
        // Without this the connection would outlive the local variable that its lambda refers to,
        // and the next failure would write to it.
        QObject::disconnect(connection);
        return failure;
    }

    // Gives an address whose port has just been released. The port is read while the probe still
    // listens; the probe's destructor then closes it on return.
    QString refused()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return u"http://127.0.0.1:%1/"_s.arg(probe.serverPort());
    }

    // Must stay the first member: the two references below are bound to its parts, and the store
    // is built on its database.
    TempCategory m_temp { u"Web Pages"_s };
    Database &m_database = m_temp.database;
    const QString &m_table = m_temp.table;
    BookmarkStore m_store { m_database, {} };
    Retrieval m_retrieval { m_store, { .timeoutMs = 1000, .maxParallel = 4 } };
    LoopbackServer m_server;
    QSet<int> m_ended;
};

// An environment variable set for a scope; libcurl reads the proxy variables for each transfer.
class ScopedVariable {
public:
    // The old state is read in the initializers, before the body overwrites the variable. The name
    // is kept as a pointer, so it must outlive the object, as a string literal does.
    ScopedVariable(const char *name, const QByteArray &value)
        : m_name(name)
        , m_old(qgetenv(name))
        , m_wasSet(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        // qgetenv() gives an empty array both for an unset variable and for an empty one, so the
        // flag decides between putting a value back and removing the variable.
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    QByteArray m_old;
    bool m_wasSet;
};

} // namespace

TEST_F(HealthTest, EveryFetchRecordsWhetherTheLinkIsDead)
{
    m_server.route("/alive", LoopbackServer::html(page("Alive")));
    m_server.route("/error", { .status = 500, .body = page("Oops") });
    m_server.route("/missing", { .status = 404, .body = page("Not here") });
    m_server.route("/gone", { .status = 410 });
    m_server.route("/silent", { .silent = true });
    m_server.redirect("/loop", 302, "/loop");
    // Only a page served gives its title: an error page's names the error, so the address stands.
    // Every answer tells the address of the server that gave it.
    const struct {
        QString address;
        QString deadReason;
        bool titled = false;
        bool answered = false;
    } cases[] = {
        { m_server.url(u"/alive"_s), {}, true, true },
        { m_server.url(u"/error"_s), {}, false, true }, // a server that answers keeps the link alive
        { m_server.url(u"/missing"_s), u"Not found (404)"_s, false, true },
        { m_server.url(u"/gone"_s), u"Gone (410)"_s, false, true },
        { m_server.url(u"/silent"_s), u"Timed out"_s },
        { m_server.url(u"/loop"_s), u"Too many redirects"_s },
        { refused(), u"Connection refused"_s },
        { u"ftp://127.0.0.1/file"_s, u"Not a web address"_s },
    };
    // One second back leaves room for a stored time with less precision than the clock. If it kept
    // whole seconds, a check at 5.7 s would read as 5 s and seem to lie before the start.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    QStringList dead;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        const BookmarkDetails bookmark = stored(add(c.address));
        EXPECT_EQ(bookmark.life.deadReason, c.deadReason);
        // Even the ftp address gets a check time, though it is turned down for its scheme.
        EXPECT_GE(bookmark.life.checked, before);
        EXPECT_EQ(bookmark.title, c.titled ? u"Alive"_s : c.address);
        EXPECT_EQ(bookmark.keywords, c.titled ? u"k"_s : QString());
        // The redirect loop leaves this field empty too, although a server sent the redirects.
        EXPECT_EQ(bookmark.ipAddress, c.answered ? u"127.0.0.1"_s : QString());
        if (!c.deadReason.isEmpty())
            dead << bookmark.address;
    }

    BookmarkSearch search(m_database, m_temp.dir.filePath(u"search.db"_s));
    QStringList found;
    for (const SearchHit &hit : search.find(u"is:dead"_s))
        found << hit.details.address;
    // The lists are compared in order, so the search must return the six dead bookmarks in the
    // order they were added, and the one that answered 500 must not be among them.
    EXPECT_EQ(found, dead);
}

TEST_F(HealthTest, AnImportedBookmarkKeepsWhatItsFileHeldUntilAPageIsServed)
{
    // The empty keywords replace the helper's default "k", which would otherwise count as the
    // page's own and push out the file's tags.
    m_server.route("/alive", LoopbackServer::html(page("From the page", "")));
    m_server.route("/missing", { .status = 404, .body = page("Not Found") });
    // A time far in the past, so a creation time taken from the clock would be noticed.
    const QDateTime added = QDateTime::fromSecsSinceEpoch(1'000'000'000, Qt::UTC);
    const IntakeFields known { u"Folder"_s, u"From the file"_s, u"tag1,tag2"_s, u"A comment"_s, added };
    const struct {
        QString address;
        QString title;
    } cases[] = {
        { m_server.url(u"/missing"_s), u"From the file"_s },
        { refused(), u"From the file"_s },
        // A page without keywords or description leaves the file's.
        { m_server.url(u"/alive"_s), u"From the page"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        const int tag = m_retrieval.Download(c.address, m_table, known);
        const QString handle = m_retrieval.downloader().Dropped().at(tag).handle;
        // Read before the event loop runs: the file's title stands from the start, where a plain
        // download would show the placeholder.
        EXPECT_EQ(stored(handle).title, u"From the file"_s) << "at once";
        ASSERT_TRUE(settle({ tag }));
        const BookmarkDetails bookmark = stored(handle);
        EXPECT_EQ(bookmark.title, c.title);
        // The folder from the file is stored as the bookmark's note, and its comment as the
        // description.
        EXPECT_EQ(bookmark.note, u"Folder"_s);
        EXPECT_EQ(bookmark.keywords, u"tag1,tag2"_s);
        EXPECT_EQ(bookmark.description, u"A comment"_s);
        EXPECT_EQ(bookmark.life.created, added);
    }
}

TEST_F(HealthTest, RefreshTakesTheNewPageButKeepsAnEditedTitle)
{
    m_server.route("/a", LoopbackServer::html(page("Old A", "old")));
    m_server.route("/b", LoopbackServer::html(page("Old B", "old")));
    m_server.route("/favicon.ico", LoopbackServer::pngIcon(Qt::red));
    const QString a = add(m_server.url(u"/a"_s));
    const QString b = add(m_server.url(u"/b"_s));
    // Only b gets a title by hand, so the two rows show both sides of the rule after the same
    // refresh.
    ASSERT_TRUE(m_store.SaveMark(m_table, b, u"My own title"_s, m_server.url(u"/b"_s), {}));

    // The delay keeps this bookmark under way while the second Refresh() is tried.
    m_server.route("/a", { .body = page("New A", "new"), .delayMs = 200 });
    m_server.route("/b", LoopbackServer::html(page("New B", "new")));
    // Three handles give two tags: the unknown one is skipped and does not spoil the rest.
    const QList<int> tags = m_retrieval.Refresh(m_table, { a, b, u"no-such-handle"_s });
    ASSERT_EQ(tags.size(), 2);
    EXPECT_TRUE(m_retrieval.isUnderWay(m_table, a));
    EXPECT_TRUE(m_retrieval.Refresh(m_table, { a }).isEmpty()) << "a bookmark under way is not fetched twice";
    ASSERT_TRUE(settle(tags));
    EXPECT_FALSE(m_retrieval.isUnderWay(m_table, a));
    // One request came from add() and one from the refresh, as counts go on when a route is
    // replaced. A duplicate fetch would make it three.
    EXPECT_EQ(m_server.requestCount("/a"), 2);

    EXPECT_EQ(stored(a).title, u"New A"_s);
    EXPECT_EQ(stored(a).keywords, u"new"_s);
    EXPECT_EQ(stored(b).title, u"My own title"_s);
    // The edit protects the title alone; the keywords still come from the new page.
    EXPECT_EQ(stored(b).keywords, u"new"_s);
    EXPECT_FALSE(m_store.storedIcon(m_table, a).isNull());
}

TEST_F(HealthTest, AFailedRefreshKeepsWhatTheBookmarkHeld)
{
    m_server.route("/page", LoopbackServer::html(page("Kept", "kept")));
    m_server.route("/favicon.ico", LoopbackServer::pngIcon(Qt::red));
    const QString handle = add(m_server.url(u"/page"_s));
    const BookmarkDetails before = stored(handle);
    ASSERT_FALSE(m_store.storedIcon(m_table, handle).isNull());

    // The page is missing now; then it answers, but the site's icon is gone.
    m_server.route("/page", { .status = 404, .body = page("Not Found") });
    // This refresh must end before the routes change again, or it could meet the later answers.
    ASSERT_TRUE(settle(m_retrieval.Refresh(m_table, { handle })));
    EXPECT_EQ(stored(handle).life.deadReason, u"Not found (404)"_s);
    m_server.route("/page", LoopbackServer::html(page("Kept", "kept")));
    m_server.route("/favicon.ico", { .status = 404 });
    ASSERT_TRUE(settle(m_retrieval.Refresh(m_table, { handle })));

    const BookmarkDetails after = stored(handle);
    EXPECT_EQ(after.title, before.title);
    EXPECT_EQ(after.keywords, before.keywords);
    // The health does follow each fetch: the 404 marked the link dead, and the page served
    // afterwards clears that.
    EXPECT_FALSE(after.life.dead());
    // The icon request was answered with 404, and the earlier icon must survive it.
    EXPECT_FALSE(m_store.storedIcon(m_table, handle).isNull());
}

TEST_F(HealthTest, ACheckWritesTheLinkHealthAlone)
{
    m_server.route("/page", LoopbackServer::html(page("First")));
    // A redirect with a body, as servers send them: a check stops at its first byte all the same.
    m_server.route(
        "/moved", { .status = 301, .headers = { { "Location", "page" } }, .body = "<a href=page>Moved</a>" });
    const QString handle = add(m_server.url(u"/moved"_s));
    // Taken after add(), whose own icon request is thereby left out. The same count at the end
    // shows that a check asks for no icon.
    const int iconRequests = m_server.requestCount("/favicon.ico");

    m_server.route("/page", { .status = 410, .body = QByteArray(1 << 20, 'x') });
    // Clears the address that add() stored, so that the value found later can only come from the
    // check.
    ASSERT_TRUE(m_database.execute(u"UPDATE %1 SET fIPAddress = NULL"_s.arg(Database::quoted(m_table))));
    const int tag = m_retrieval.Check(m_table, handle, m_server.url(u"/moved"_s));
    // Has to come before the wait, while the first check still holds the bookmark.
    EXPECT_EQ(m_retrieval.Check(m_table, handle, m_server.url(u"/moved"_s)), -1) << "under way already";
    // A live link is reported with an empty reason, so the start value must be something else to
    // show that the signal came at all.
    QString reported = u"none"_s;
    QObject::connect(&m_retrieval, &Retrieval::checked, [&](int, const QString &reason) { reported = reason; });
    ASSERT_TRUE(settle({ tag }));
    EXPECT_EQ(reported, u"Gone (410)"_s);
    EXPECT_EQ(stored(handle).life.deadReason, u"Gone (410)"_s);
    EXPECT_EQ(stored(handle).title, u"First"_s);
    EXPECT_EQ(stored(handle).ipAddress, u"127.0.0.1"_s);
    EXPECT_EQ(m_server.requestCount("/favicon.ico"), iconRequests);
}

TEST_F(HealthTest, AFailureThatIsNotTheSitesLeavesTheHealthAsItWas)
{
    m_server.route("/alive", LoopbackServer::html(page("Alive")));
    m_server.route("/missing", { .status = 404 });
    // One live and one dead bookmark, to show that neither state is changed by such a failure.
    const QStringList handles = { add(m_server.url(u"/alive"_s)), add(m_server.url(u"/missing"_s)) };
    const QByteArray closedPort = refused().toLatin1();
    // 70 << 10 is 71,680 bytes in a single header.
    const LoopbackServer::Headers hugeHead = { { "X-Filler", QByteArray(70 << 10, 'a') } };
    const struct {
        const char *name;
        const char *variable;
        QByteArray value;
        LoopbackServer::Reply reply;
        QString failure;
    } cases[] = {
        { "a proxy that is not there", "http_proxy", closedPort, LoopbackServer::html(page("Unseen")),
            u"The proxy failed, not the site"_s },
        { "a head past our bound", nullptr, {}, { .headers = hugeHead }, u"The answer's head is larger"_s },
        { "a redirect without a target", nullptr, {}, { .status = 302 }, u"A redirect without a target"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Lives to the end of this round, so it covers both handles and is undone before the next
        // case. It is built in place: the destructor of a temporary copy would already put the old
        // value back.
        const std::optional<ScopedVariable> variable
            = c.variable ? std::make_optional<ScopedVariable>(c.variable, c.value) : std::nullopt;
        for (const QString &handle : handles) {
            const BookmarkDetails before = stored(handle);
            // The route is replaced at the bookmark's own path. In the proxy case its reply should
            // not be reached, and an empty failure below would reveal that it was.
            m_server.route(QUrl(before.address).path().toLatin1(), c.reply);
            EXPECT_TRUE(check(handle).startsWith(c.failure));
            EXPECT_EQ(stored(handle).life.deadReason, before.life.deadReason);
            // The time stays as well: a failure on our side does not count as a check of the site.
            EXPECT_EQ(stored(handle).life.checked, before.life.checked);
        }
    }

    // A host that no_proxy exempts is fetched directly, and its own refusal marks it dead.
    const ScopedVariable proxy("http_proxy", closedPort);
    const ScopedVariable exempt("no_proxy", "localhost, 127.0.0.1");
    // The loop left a redirect without a target on this route, so a good page is needed again.
    m_server.route("/alive", LoopbackServer::html(page("Alive")));
    EXPECT_EQ(check(handles.at(0)), QString());
    EXPECT_FALSE(stored(handles.at(0)).life.dead());
    // The address and the proxy are the same closed port. The reason names a refused connection
    // and not a failed proxy, which shows that the exemption was applied.
    const QString gone = add(QString::fromLatin1(closedPort));
    EXPECT_EQ(stored(gone).life.deadReason, u"Connection refused"_s);
}

TEST_F(HealthTest, ACheckEndsWhenTheFinalHeadIsIn)
{
    m_server.route("/page", LoopbackServer::html(page("First")));
    m_server.redirect("/moved", 301, "page");
    const QString handle = add(m_server.url(u"/moved"_s));
    // The bodies never come: a check that waited for them would time out.
    m_server.route(
        "/moved", { .status = 301, .headers = { { "Location", "page" } }, .body = "Moved", .bodyHeld = true });
    const struct {
        const char *name;
        LoopbackServer::Reply reply;
        QString deadReason;
    } cases[] = {
        { "a page", { .body = page("Held back"), .bodyHeld = true }, {} },
        { "a missing page", { .status = 404, .body = page("Not Found"), .bodyHeld = true }, u"Not found (404)"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_server.route("/page", c.reply);
        // An empty result is right for the 404 as well: the server answered, so the outcome is a
        // verdict on the link and not a failure to fetch.
        EXPECT_EQ(check(handle), QString());
        EXPECT_EQ(stored(handle).life.deadReason, c.deadReason);
        EXPECT_EQ(stored(handle).title, u"First"_s);
    }
}

TEST_F(HealthTest, TheIconComesFromThePagesSiteWhateverItsAddressHolds)
{
    // Answers each path that has no route of its own, so the cases below need none; the icon's
    // route still applies.
    m_server.setHandler([](const LoopbackServer::Request &) { return LoopbackServer::html(page("Found")); });
    m_server.route("/favicon.ico", LoopbackServer::pngIcon(Qt::red));
    // The same server under another name. The stored site must keep the name the bookmark used and
    // not turn it into the numeric address.
    const QString localhost = u"http://localhost:%1/"_s.arg(m_server.port());
    const struct {
        QString address;
        QString site;
    } cases[] = {
        { localhost, localhost }, // a one-word host
        { localhost + u"intranet/page"_s, localhost },
        { m_server.url(u"/p?q=a b"_s), m_server.url(u"/"_s) }, // a space, as an import may bring it
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        // The count runs on through all the cases, so each one compares with its own start. The
        // second shares its site with the first and must still ask for the icon once.
        const int iconRequests = m_server.requestCount("/favicon.ico");
        const QString handle = add(c.address);
        const BookmarkDetails bookmark = stored(handle);
        EXPECT_EQ(bookmark.title, u"Found"_s);
        EXPECT_EQ(bookmark.domain, c.site);
        EXPECT_EQ(m_server.requestCount("/favicon.ico"), iconRequests + 1);
        EXPECT_EQ(bookmark.customIcon, true);
    }
}
