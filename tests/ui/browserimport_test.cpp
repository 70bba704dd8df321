/*
 * Drives a bookmark import from the browser choice to the stored rows and the closing message,
 * using real windows and a local server. A test first calls openLinked(), which opens the main
 * window and ties a settings window to it through callbacks. startImport() then picks a browser
 * and returns the chooser, whose import button sends the bookmarks across. They come either from
 * an HTML file that a callback names or from a JSON profile on disk. Results are read back from
 * the database, the window and m_sink.
 */
#include "openmain.h"

#include "store/bookmarksearch.h"
#include "support/loopbackserver.h"
#include "ui/collectionchooser.h"
#include "ui/settingswindow.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace {

// The settings window's import into a running main window, linked as the application links them.
// Every address is on a loopback server that never answers: each imported bookmark keeps its
// placeholder title, and nothing leaves the machine.
class BrowserImportTest : public OpenMainTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first. The handler answers what no route covers, so a test
        // that needs a real reply adds a route for it afterwards.
        OpenMainTest::SetUp();
        m_server.setHandler([](const LoopbackServer::Request &) { return LoopbackServer::Reply { .silent = true }; });
    }

    void TearDown() override
    {
        // The keeper goes first because its callbacks hold a reference to the window; the other
        // order would leave them referring to a destroyed object.
        m_keeper.reset();
        m_window.reset();
    }

    Main &openLinked()
    {
        Main &window = open();
        // The callbacks are matched by position, so their order counts. They may capture the
        // window by reference because that refers to the Main object itself, which outlives this
        // call. The file callback reads m_chosenFile when it is called, so a test may set the path
        // after the windows are linked.
        m_keeper = std::make_unique<SettingsKeeper>(Settings::Links {
            [&window](const QString &title) { return window.Initialize(title); },
            [&window](const ImportedBookmark &bookmark, const QString &category) {
                window.importBookmark(bookmark, category);
            },
            [&window] { return window.frameGeometry(); },
            [this](const QString &, const QString &) { return m_chosenFile; },
            [&window](int categories) { window.endImport(categories); },
        });
        return window;
    }

    // Chooses the browser in a fresh settings window and presses Import; the chooser when one opened.
    Collections *startImport(const QString &browser)
    {
        // m_keeper is null until openLinked() has run, so that call must come first.
        Settings &settings = m_keeper->Show(Settings::Route::InitialSetup);
        settings.findChild<QComboBox *>(u"PopupMenu1"_s)->setCurrentText(browser);
        settings.findChild<QPushButton *>(u"PushButton4"_s)->click();
        return settings.chooser();
    }

    // A bookmark file as browsers export it, of folders of links on the loopback server.
    QString writeBookmarkFile(const QList<QPair<QString, QStringList>> &folders)
    {
        QString html
            = u"<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n"_s;
        for (const auto &[title, paths] : folders) {
            html += u"<DT><H3>%1</H3>\n<DL><p>\n"_s.arg(title);
            for (const QString &path : paths)
                html += u"<DT><A HREF=\"%1\">%2</A>\n"_s.arg(m_server.url(path), path);
            html += u"</DL><p>\n"_s;
        }
        html += u"</DL><p>\n"_s;
        m_chosenFile = m_home.path() + u"/bookmarks.html"_s;
        // The destructor closes the file on return, which flushes it before the import opens it by
        // path.
        QFile file(m_chosenFile);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(html.toUtf8());
        return m_chosenFile;
    }

    QStringList titles(const QString &table)
    {
        QStringList result;
        for (const BookmarkRow &row : BookmarkStore(db(), {}).list(table))
            result.append(row.title);
        return result;
    }

    LoopbackServer m_server;
    QString m_chosenFile;
    std::unique_ptr<SettingsKeeper> m_keeper;
};

TEST_F(BrowserImportTest, NetscapeFoldersBecomeCategoriesWithQueuedBookmarks)
{
    // A category that exists beforehand shows that the import adds beside it and leaves its
    // bookmark alone.
    addCategory(u"Kept"_s, { u"k"_s });
    Main &window = openLinked();
    writeBookmarkFile({ { u"News"_s, { u"/n1"_s, u"/n2"_s } }, { u"Tools"_s, { u"/t1"_s } } });
    m_server.route("/n1", LoopbackServer::html("<title>One</title>"));
    m_server.route("/t1", LoopbackServer::html("<title>Tool</title>"));
    // This is the one failure in the closing message: of three bookmarks, /n1 and /t1 get a title
    // from their page and /n2 does not.
    m_server.route("/n2", { .status = 404 });
    m_server.route("/favicon.ico", { .status = 404 });

    Collections *chooser = startImport(u"Netscape"_s);
    ASSERT_NE(chooser, nullptr);
    ASSERT_EQ(chooser->Collist()->count(), 2);
    chooser->pImport()->click();
    settle();

    EXPECT_EQ(window.categories().names(), QStringList({ u"Kept"_s, u"News"_s, u"Tools"_s }));
    EXPECT_EQ(column(window.categoryList(), 1), QStringList({ u"Kept"_s, u"News"_s, u"Tools"_s }));
    EXPECT_EQ(addresses(u"News"_s), QStringList({ m_server.url(u"/n1"_s), m_server.url(u"/n2"_s) }));
    EXPECT_EQ(addresses(u"Tools"_s), QStringList({ m_server.url(u"/t1"_s) }));
    // The file's titles are the bookmarks' own at once, before any page comes.
    EXPECT_EQ(titles(u"News"_s), QStringList({ u"/n1"_s, u"/n2"_s }));
    EXPECT_EQ(titles(u"Kept"_s), QStringList({ u"k"_s }));
    // Each bookmark's page is asked for.
    EXPECT_TRUE(QTest::qWaitFor([this] {
        return m_server.requestCount("/n1") && m_server.requestCount("/n2") && m_server.requestCount("/t1");
    }));
    // When the last page has come (or not), a message says what came in.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !m_sink.messages().isEmpty(); }));
    EXPECT_EQ(m_sink.messages(), QStringList { u"Imported 3 bookmarks into 2 categories: 2 titled, 1 failed."_s });
}

TEST_F(BrowserImportTest, ChromiumFoldersKeepTheirPathInTheNote)
{
    Main &window = openLinked();
    const QString profile
        = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/chromium/Default/Bookmarks"_s;
    QDir().mkpath(QFileInfo(profile).absolutePath());
    QFile file(profile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(uR"({"roots": {
        "bookmark_bar": {"name": "Bookmarks bar", "type": "folder", "children": [
            {"type": "url", "name": "Bar", "url": "%1"},
            {"type": "folder", "name": "Reading", "children": [
                {"type": "url", "name": "Soon", "url": "%2"},
                {"type": "folder", "name": "Later", "children": [
                    {"type": "url", "name": "Much later", "url": "%3"}]}]}]},
        "other": {"name": "Other bookmarks", "type": "folder", "children": []}}})"_s
                   .arg(m_server.url(u"/bar"_s), m_server.url(u"/soon"_s), m_server.url(u"/later"_s))
                   .toUtf8());
    file.close();
    // The file callback would hand over this path, so the three bookmarks found below show that
    // the profile was read without it.
    m_chosenFile = u"/never/asked/Bookmarks"_s;

    Collections *chooser = startImport(u"Chromium"_s);
    ASSERT_NE(chooser, nullptr);
    ASSERT_EQ(chooser->Collist()->count(), 2);
    chooser->pImport()->click();
    settle();

    // The root's name loses its space to become the category name, and the empty second root
    // leaves no category.
    ASSERT_EQ(window.categories().names(), QStringList({ u"Bookmarksbar"_s }));
    QList<QPair<QString, QString>> stored;
    for (const BookmarkDetails &record : BookmarkStore(db(), {}).records(u"Bookmarksbar"_s))
        stored.append({ record.address, record.note });
    // The note holds the folders below the root, joined by slashes: nothing for /bar, Reading for
    // /soon and Reading/Later for /later.
    const QList<QPair<QString, QString>> expected = { { m_server.url(u"/bar"_s), {} },
        { m_server.url(u"/soon"_s), u"Reading"_s }, { m_server.url(u"/later"_s), u"Reading/Later"_s } };
    EXPECT_EQ(stored, expected);
    BookmarkSearch search(db());
    const QList<SearchHit> hits = search.find(u"reading/later"_s);
    // Only /later matches: the search ignores case and looks in notes, and the note of /soon stops
    // at Reading.
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].details.address, m_server.url(u"/later"_s));
    // The closing message waits for the pages, and here the server answers none of them.
    EXPECT_TRUE(m_sink.messages().isEmpty());
}

} // namespace
