/*
 * Takes a backup of the database while a large import is still downloading, and checks that the
 * copy is whole. A loopback server answers for the pages, the import creates a bookmark for each
 * and starts its download, and waitFor runs the event loop on which that work proceeds. The backup
 * must fall between the first finished downloads and the last.
 */
#include "import/netscapeimport.h"
#include "store/bookmarkstore.h"
#include "store/categorylist.h"
#include "store/database.h"
#include "support/loopbackserver.h"
#include "retrieval/retrieval.h"

#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Error output is part of the result, so a failed query shows its message in the comparison, and
// toInt makes it 0.
QString sqlite3(const QString &file, const QString &sql)
{
    QProcess shell;
    shell.start(u"sqlite3"_s, { file, sql });
    if (!shell.waitForFinished(60000))
        return u"sqlite3 did not finish"_s;
    return QString::fromUtf8(shell.readAllStandardOutput() + shell.readAllStandardError()).trimmed();
}

// Runs the event loop until the condition holds or a minute has passed.
bool waitFor(const std::function<bool()> &condition)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    poll.start(5);
    loop.exec();
    return condition();
}

} // namespace

TEST(ImportWhileDownloading, BackupOfTheDatabaseIsConsistent)
{
    constexpr int Bookmarks = 1000;
    LoopbackServer server;
    server.setHandler([](const LoopbackServer::Request &request) {
        if (request.path.endsWith("favicon.ico"))
            return LoopbackServer::Reply { .status = 404 };
        return LoopbackServer::html("<html><head><title>Page " + request.path + "</title></head></html>");
    });
    QByteArray html = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><H3>Many</H3>\n<DL><p>\n";
    for (int i = 0; i < Bookmarks; ++i)
        html += "<DT><A HREF=\"" + server.url(u"/page%1"_s.arg(i)).toUtf8() + "\">x</A>\n";
    html += "</DL><p>\n</DL><p>\n";

    QTemporaryDir dir;
    Database db;
    db.setFile(dir.filePath(u"Bookmarks.rsd"_s));
    ASSERT_TRUE(db.createFile() && db.connect());
    CategoryList categories(db);
    BookmarkStore store(db, {});
    Retrieval retrieval(store);

    NetscapeImport import = NetscapeImport::fromHtml(html);
    // Returns once all downloads are requested, not when they are done.
    ASSERT_EQ(import.Import({ true }, [&](const QString &title) { return categories.Initialize(title); },
                  [&](const ImportedBookmark &bookmark, const QString &category) {
                      retrieval.Download(bookmark.address, category);
                  }),
        Bookmarks);

    // At least 50 downloads are over by now, so the backup meets both finished and unfinished
    // bookmarks.
    ASSERT_TRUE(waitFor([&] { return retrieval.unfinished() <= Bookmarks - 50; }));
    ASSERT_GT(retrieval.unfinished(), 0) << "the backup must be taken while downloads run";
    const QString backup = dir.filePath(u"backup.rsd"_s);
    ASSERT_TRUE(db.backup(backup)) << db.errorMessage().toStdString();
    // The live database must come to rest before it is compared with the copy.
    ASSERT_TRUE(waitFor([&] { return retrieval.unfinished() == 0; }));

    EXPECT_EQ(sqlite3(backup, u"PRAGMA integrity_check"_s), u"ok"_s);
    // All rows are there and no handle occurs twice.
    EXPECT_EQ(sqlite3(backup, u"SELECT count(*), count(DISTINCT fHandle) FROM Many"_s), u"1000|1000"_s);
    // The copy holds the moment it was taken: some icon steps had not run yet.
    const QString waiting = u"SELECT count(*) FROM Many WHERE fProcessed = 'False'"_s;
    EXPECT_GT(sqlite3(backup, waiting).toInt(), 0);
    EXPECT_EQ(sqlite3(db.file(), waiting), u"0"_s);
}
