/*
 * Checks the import of HTML bookmark files and of Firefox's places database, which share one class
 * and one form of result: collection titles, each with a list of bookmarks at the same index.
 * Texts go in through fromHtml(), files through the constructor. One test goes full circle with
 * the store: it fills a library, exports it as HTML, imports that into a second library and
 * compares the two. The database test builds a places file whose writer stays connected and checks
 * that reading it changes neither the file nor its journal.
 */
#include "import/netscapeimport.h"
#include "importrecorder.h"
#include "store/bookmarkexport.h"
#include "store/bookmarkstore.h"
#include "store/categorylist.h"
#include "store/database.h"
#include "support/temphome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Collections = QList<QPair<QString, QList<ImportedBookmark>>>;

// The collections with each bookmark's address and folder alone.
Collections collectionsOf(const NetscapeImport &import)
{
    Collections result;
    for (int i = 0; i < import.Collection().size(); ++i) {
        QList<ImportedBookmark> bookmarks;
        // Title, date, tags and comment stay at their defaults, so the expected lists need only
        // state address and folder.
        for (const ImportedBookmark &bookmark : import.bookmarks(i))
            bookmarks.append({ bookmark.address, bookmark.folder });
        result.append({ import.Collection()[i], bookmarks });
    }
    return result;
}

QDateTime secondsSince1970(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

} // namespace

TEST(NetscapeImport, ReadsBookmarkFilesTolerantly)
{
    // In the first case the links outside a folder, before and after "Tools & Toys", share one
    // collection that takes its name from the H1 and stands first. A folder at the top level
    // starts a collection of its own, and those below it form a path: "Deepest" inside "Deeper"
    // gives "Deeper/Deepest", and the link after its closing DL is back in "Deeper". The link in
    // the HTML comment, the place: query and the script are left out.
    const struct {
        const char *name;
        // Bytes, not text, because the file names its own charset: the single byte E9 is "é" only
        // when read as windows-1252. An address in single quotes may hold a double quote, and one
        // without quotes ends at the next space. Where the closing quote is missing, the address
        // still ends before ">Open", and the link on the next line is not swallowed.
        QByteArray html;
        // A folder without links is still listed, with an empty list, as "Café – Bar" shows; an
        // empty H3 becomes "Untitled". A collection for loose links is expected only in the first
        // case, the only one that has such links. In the last case "Empty" has no DL of its own,
        // so its name must not stick to next.example, and one </DL> more than was opened is
        // harmless.
        Collections expected;
    } cases[] = {
        { "a browser's export: loose links, folders, subfolders, entities",
            "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<!-- <A HREF=\"http://comment.example/\">no</A> -->\n"
            "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
            "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks Menu</H1>\n<DL><p>\n"
            "  <DT><A HREF=\"http://loose.example/\" ADD_DATE=\"1\">Loose</A>\n"
            "  <DT><H3 ADD_DATE=\"2\" PERSONAL_TOOLBAR_FOLDER=\"true\">Tools &amp; Toys</H3>\n"
            "  <DL><p>\n"
            "    <DT><A HREF=\"https://a.example/?x=1&amp;y=2\">A</A>\n"
            "    <DT><H3>Deeper</H3>\n    <DL><p>\n      <DT><A HREF=\"http://deep.example/\">D</A>\n"
            "      <DT><H3>Deepest</H3>\n      <DD>A folder's description\n      <DL><p>\n"
            "        <DT><A HREF=\"http://deepest.example/\">E</A>\n      </DL><p>\n"
            "      <DT><A HREF=\"http://deep2.example/\">D2</A>\n    </DL><p>\n"
            "    <DT><A HREF=\"place:sort=8&maxResults=10\">Recent</A>\n"
            "    <DT><A HREF=\"javascript:alert(1)\">Script</A>\n"
            "    <HR>\n    <DT><A HREF=\"http://after.example/\">After</A>\n"
            "  </DL><p>\n"
            "  <DT><A HREF=\"http://loose2.example/\">Loose again</A>\n"
            "  <DT><H3>Caf&eacute; &#8211; Bar</H3>\n  <DL><p>\n  </DL><p>\n"
            "</DL><p>\n",
            { { u"Bookmarks Menu"_s, { { u"http://loose.example/"_s, {} }, { u"http://loose2.example/"_s, {} } } },
                { u"Tools & Toys"_s,
                    { { u"https://a.example/?x=1&y=2"_s, {} }, { u"http://deep.example/"_s, u"Deeper"_s },
                        { u"http://deepest.example/"_s, u"Deeper/Deepest"_s },
                        { u"http://deep2.example/"_s, u"Deeper"_s }, { u"http://after.example/"_s, {} } } },
                { u"Café – Bar"_s, {} } } },
        { "lower case, other quotes, tags never closed",
            "<dl><dt><h3>One<dl><dt><a href='http://single.example/it\"s'>x<dt><a href=http://bare.example/?a=b "
            "add_date=3>y</dl><dt><h3></h3><dl><dt><A HREF=\"http://untitled.example/\"></dl></dl>",
            { { u"One"_s, { { u"http://single.example/it\"s"_s, {} }, { u"http://bare.example/?a=b"_s, {} } } },
                { u"Untitled"_s, { { u"http://untitled.example/"_s, {} } } } } },
        { "an attribute quote left open ends at the line's end",
            "<DL><DT><H3>Q</H3><DL><DT><A HREF=\"http://open.example/>Open</A>\n<DT><A HREF=\"http://next.example/\">"
            "</DL></DL>",
            { { u"Q"_s, { { u"http://open.example/"_s, {} }, { u"http://next.example/"_s, {} } } } } },
        { "a < in a title is text", "<DL><DT><H3>a < b</H3><DL><DT><A HREF=\"http://lt.example/\">x</A></DL></DL>",
            { { u"a < b"_s, { { u"http://lt.example/"_s, {} } } } } },
        { "a windows-1252 file",
            "<META CONTENT=\"text/html; charset=windows-1252\"><DL><DT><H3>Caf\xe9</H3><DL>"
            "<DT><A HREF=\"http://cafe.example/\">x</A></DL></DL>",
            { { u"Café"_s, { { u"http://cafe.example/"_s, {} } } } } },
        { "cut off in the middle of a tag", "<DL><DT><H3>Cut</H3><DL><DT><A HREF=\"http://cut.example/\"><DT><A HR",
            { { u"Cut"_s, { { u"http://cut.example/"_s, {} } } } } },
        { "a subfolder's name holds for its own list only",
            "<DL><DT><H3>A</H3><DL><DT><H3>Sub</H3><DL><DT><A HREF=\"http://sub.example/\">s</A></DL>"
            "<DT><A HREF=\"http://back.example/\">b</A><DT><H3>Empty</H3><DT><A HREF=\"http://next.example/\">n</A>"
            "</DL></DL></DL>",
            { { u"A"_s,
                { { u"http://sub.example/"_s, u"Sub"_s }, { u"http://back.example/"_s, {} },
                    { u"http://next.example/"_s, {} } } } } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const NetscapeImport import = NetscapeImport::fromHtml(c.html);
        // Lists left open or a tag cut in half do not make the file unreadable: what came before
        // still counts.
        EXPECT_TRUE(import.readable());
        EXPECT_EQ(collectionsOf(import), c.expected);
    }
}

TEST(NetscapeImport, CarriesEachLinksTitleDateTagsAndComment)
{
    // The texts after DD are the point here. The one behind a folder heading belongs to no
    // bookmark, and the one behind the script link must vanish with that link and not move on to
    // b.example. The last link has no closing tag, so its title ends with the list.
    const NetscapeImport import = NetscapeImport::fromHtml(
        "<DL><p>\n<DT><H3>Saved</H3>\n<DD>A folder's own comment\n<DL><p>\n"
        "<DT><A HREF=\"http://a.example/\" ADD_DATE=\"1000000000\" TAGS=\"news,daily\">Caf&eacute; <b>A</b></A>\n"
        "<DD>Read it &amp; weep\n  on two lines\n"
        "<DT><A HREF=\"javascript:x()\">Script</A>\n<DD>Not for the next one\n"
        "<DT><A HREF=\"http://b.example/\" ADD_DATE=\"0\" TAGS=\"\"></A>\n"
        "<DT><H3>Sub</H3>\n<DD>Sub's comment\n<DL><p>\n<DT><A HREF=\"http://c.example/\" ADD_DATE=\"junk\">C\n"
        "</DL><p>\n</DL><p>\n</DL><p>\n");
    // Stops here on a mismatch, since the next comparison relies on index 0.
    ASSERT_EQ(import.Collection(), QStringList({ u"Saved"_s }));
    // Markup inside a title is dropped and its text kept, so "<b>A</b>" leaves "A". The comment's
    // line break and indentation become one space. Fields not given here must be at their
    // defaults: a date of "0" or "junk" and empty TAGS count as absent.
    const QList<ImportedBookmark> expected = {
        { u"http://a.example/"_s, {}, u"Café A"_s, secondsSince1970(1'000'000'000), u"news,daily"_s,
            u"Read it & weep on two lines"_s },
        { u"http://b.example/"_s, {} },
        { u"http://c.example/"_s, u"Sub"_s, u"C"_s },
    };
    EXPECT_EQ(import.bookmarks(0), expected);
}

TEST(NetscapeImport, FilesWithoutBookmarksAreNotReadable)
{
    // Well-formed HTML is not enough: without bookmarks in it, the third text is refused like the
    // empty one.
    for (const QByteArray &bytes : { QByteArray(), QByteArray("just text"), QByteArray("<html><p>Hi</p></html>") }) {
        SCOPED_TRACE(bytes.toStdString());
        const NetscapeImport import = NetscapeImport::fromHtml(bytes);
        EXPECT_FALSE(import.readable());
        EXPECT_FALSE(import.errorMessage().isEmpty());
        EXPECT_TRUE(import.Collection().isEmpty());
    }
    const NetscapeImport missing(u"/nonexistent/bookmarks.html"_s);
    EXPECT_FALSE(missing.readable());
    EXPECT_FALSE(missing.errorMessage().isEmpty());
}

namespace {

// A connected database in a file of a temporary folder.
struct Library {
    Library()
    {
        db.setFile(dir.filePath(u"Bookmarks.rsd"_s));
        // EXPECT and not ASSERT, because ASSERT returns from the function it stands in, which a
        // constructor does not allow. If createFile() fails, connect() is not tried.
        EXPECT_TRUE(db.createFile() && db.connect()) << db.errorMessage().toStdString();
    }

    // Maps each category's table name to its addresses. The map sorts its keys, so two libraries
    // compare equal whatever the order of their categories, while the order of the addresses
    // within one still counts.
    QMap<QString, QStringList> contents()
    {
        QMap<QString, QStringList> result;
        BookmarkStore store(db, {});
        for (const QString &table : categories.names()) {
            // Indexing makes the entry even if the table has no records, so an empty category
            // shows up with an empty list.
            QStringList &addresses = result[table];
            for (const BookmarkDetails &bookmark : store.records(table))
                addresses << bookmark.address;
        }
        return result;
    }

    // The order of these members matters: the list refers to the database, whose file lies in the
    // folder. They are destroyed in reverse, so the folder goes last.
    QTemporaryDir dir;
    Database db;
    // Made before the constructor's body runs, so at this point the database has neither a file
    // nor a connection.
    CategoryList categories { db };
};

} // namespace

TEST(NetscapeImport, ReadsBackWhatTheExportWrote)
{
    Library source;
    source.categories.Initialize(u"Fish And Chips"_s);
    source.categories.Initialize(u"Quotes \"&\" <Tags>"_s);
    source.categories.Initialize(u"Empty"_s);
    BookmarkStore store(source.db, {});
    // The store goes by table names, not titles: "Fish And Chips" is kept as "FishChips", without
    // its spaces and the "And". These spellings must match what Initialize() made of the titles
    // above.
    const QString tables[] = { u"FishChips"_s, u"Quotes\"&\"<Tags>"_s };
    // Quotes, an ampersand, letters beyond ASCII, a space, a missing scheme and a tag: each has to
    // come back from the HTML unchanged.
    const QStringList addresses[] = {
        { u"http://a.example/?x=1&y=\"2\""_s, u"https://b.example/é ü"_s, u"c.example"_s },
        { u"http://d.example/<script>"_s },
    };
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < addresses[t].size(); ++i) {
            // The handles are 0, 1 and 2 for the first table and 10 for the second. They stay
            // distinct while a table has at most ten addresses.
            ASSERT_TRUE(store.insertPlaceholder(tables[t], QString::number(t * 10 + i), addresses[t][i]));
            // Goes by the same handle, so it has to follow the insert. The text is full of markup
            // characters to make the export escape it.
            ASSERT_TRUE(store.updatePage(tables[t], QString::number(t * 10 + i), { u"T <&> \"q\""_s, {}, {}, {} }));
        }
    const QString file = source.dir.filePath(u"export.html"_s);
    ASSERT_TRUE(BookmarkExport(source.db).save(BookmarkExport::Format::Html, file));

    NetscapeImport import(file);
    ASSERT_TRUE(import.readable());
    Library target;
    BookmarkStore targetStore(target.db, {});
    int handle = 0;
    // One true for each collection found, so all are imported. The name that Initialize() returns
    // comes back as the category of the bookmarks, and is therefore the table to insert into.
    const int queued = import.Import(
        QList<bool>(import.Collection().size(), true),
        [&](const QString &title) { return target.categories.Initialize(title); },
        [&](const ImportedBookmark &bookmark, const QString &category) {
            // The result is not checked here; a bookmark that failed to go in would be missing
            // from the comparison at the end.
            targetStore.insertPlaceholder(category, QString::number(++handle), bookmark.address);
        });
    // Three addresses from the first table and one from the second.
    EXPECT_EQ(queued, 4);
    // The empty category has no bookmarks to bring, so it is not made again.
    QMap<QString, QStringList> expected = source.contents();
    expected.remove(u"Empty"_s);
    EXPECT_EQ(target.contents(), expected);
}

namespace {

// A places database of the browser's layout, in WAL mode; the connection stays open, so the last
// changes are still in the journal beside the file.
struct PlacesFile {
    explicit PlacesFile(const QString &path)
        : file(path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // A named connection leaves the default one alone. The name is fixed, so only one
        // PlacesFile can exist at a time.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"places-writer"_s);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        // Run in this order. The rows are inserted without naming columns, seven values for seven
        // columns, so dateAdded can only be added after them; rows that the UPDATE does not touch
        // keep NULL there. A bookmark's fk is the id of its row in moz_places, and parent is the
        // id of the folder it is in.
        const char *statements[] = {
            "PRAGMA journal_mode = WAL",
            "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR)",
            "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER, parent INTEGER, "
            "position INTEGER, title LONGVARCHAR, guid TEXT)",
            "INSERT INTO moz_bookmarks VALUES (1, 2, NULL, 0, 0, '', 'root________'), "
            "(2, 2, NULL, 1, 0, 'menu', 'menu________'), (3, 2, NULL, 1, 1, 'toolbar', 'toolbar_____'), "
            "(4, 2, NULL, 1, 2, 'tags', 'tags________'), (5, 2, NULL, 1, 3, 'unfiled', 'unfiled_____'), "
            "(6, 2, NULL, 1, 4, 'mobile', 'mobile______')",
            "INSERT INTO moz_places VALUES (1, 'http://menu.example/', 'M'), (2, 'http://news.example/', 'N'), "
            "(3, 'http://deep.example/', 'D'), (4, 'place:tag=x', 'Q'), (5, 'http://tagged.example/', 'T'), "
            "(6, 'http://other.example/', 'O'), (7, 'http://second.example/', 'S'), (8, 'http://phone.example/', 'P')",
            // menu: a loose bookmark; toolbar: a folder with a separator, a query and a subfolder,
            // listed out of position order; tags: never imported; unfiled and mobile: a loose bookmark.
            "INSERT INTO moz_bookmarks VALUES (10, 1, 1, 2, 0, 'M', 'a'), (11, 2, NULL, 3, 0, 'News', 'b'), "
            "(15, 1, 7, 11, 3, 'S', 'g'), (12, 1, 2, 11, 0, 'N', 'c'), (13, 3, NULL, 11, 1, NULL, 'd'), "
            "(14, 2, NULL, 11, 2, 'Deep', 'e'), (16, 1, 3, 14, 0, 'D', 'f'), (17, 1, 4, 11, 4, 'Q', 'h'), "
            "(18, 2, NULL, 4, 0, 'x', 'i'), (19, 1, 5, 18, 0, 'T', 'j'), (20, 1, 6, 5, 0, 'O', 'k'), "
            "(21, 1, 8, 6, 0, 'P', 'l')",
            "ALTER TABLE moz_bookmarks ADD COLUMN dateAdded INTEGER",
            "UPDATE moz_bookmarks SET dateAdded = 1000000000000000 WHERE id = 10",
        };
        QSqlQuery query(db);
        for (const char *sql : statements)
            EXPECT_TRUE(query.exec(QString::fromLatin1(sql))) << sql;
    }
    ~PlacesFile()
    {
        // Closing the last connection lets SQLite merge the journal into the file, so it waits
        // until the test is over. The handle is a temporary that is gone before removeDatabase(),
        // which expects the connection to be out of use; false keeps it from being opened again.
        QSqlDatabase::database(u"places-writer"_s, false).close();
        QSqlDatabase::removeDatabase(u"places-writer"_s);
    }

    QString file;
};

QByteArray digest(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1)
                                          : QByteArray();
}

} // namespace

TEST(NetscapeImport, ReadsFirefoxPlacesFromACopy)
{
    TempHome home;
    EXPECT_TRUE(NetscapeImport::firefoxPlaces().isEmpty());
    const QString path = home.path() + u"/.mozilla/firefox/x1y2.default-release/places.sqlite"_s;
    PlacesFile places(path);
    EXPECT_EQ(NetscapeImport::firefoxPlaces(), path);

    // Taken with the writer connected, so the journal files are in the list. The import must leave
    // no file of its own beside them.
    const QStringList before = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files);
    const QByteArray fileBefore = digest(path), journalBefore = digest(path + u"-wal"_s);
    NetscapeImport import(path);
    ASSERT_TRUE(import.readable()) << import.errorMessage().toStdString();
    // "News" lies in the toolbar and becomes a collection itself, while loose bookmarks of the
    // menu, unfiled and mobile roots are gathered under the browser's names for these. The toolbar
    // has no loose ones and gets no collection. Within "News" position decides, not row order:
    // second.example was inserted first but has position 3, after news.example (0) and the folder
    // "Deep" (2).
    const Collections expected = {
        { u"News"_s,
            { { u"http://news.example/"_s, {} }, { u"http://deep.example/"_s, u"Deep"_s },
                { u"http://second.example/"_s, {} } } },
        { u"Bookmarks Menu"_s, { { u"http://menu.example/"_s, {} } } },
        { u"Other Bookmarks"_s, { { u"http://other.example/"_s, {} } } },
        { u"Mobile Bookmarks"_s, { { u"http://phone.example/"_s, {} } } },
    };
    EXPECT_EQ(collectionsOf(import), expected);
    const ImportedBookmark menu = import.bookmarks(1).value(0);
    EXPECT_EQ(menu.title, u"M"_s);
    // dateAdded counts microseconds since 1970: 1,000,000,000,000,000 of them are 1,000,000,000 s.
    EXPECT_EQ(menu.added, secondsSince1970(1'000'000'000));
    // This row's dateAdded is NULL, which gives an invalid date and not 1970.
    EXPECT_FALSE(import.bookmarks(0).value(0).added.isValid());
    EXPECT_EQ(digest(path), fileBefore);
    EXPECT_EQ(digest(path + u"-wal"_s), journalBefore);
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), before);

    QFile notPlaces(home.path() + u"/other.sqlite"_s);
    {
        // The block ends the life of the handle before removeDatabase() is called for its
        // connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"other"_s);
        db.setDatabaseName(notPlaces.fileName());
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(u"CREATE TABLE t (x)"_s);
        db.close();
    }
    QSqlDatabase::removeDatabase(u"other"_s);
    // A sound SQLite file, but without the bookmark tables, so it has to be refused.
    EXPECT_FALSE(NetscapeImport(notPlaces.fileName()).readable());
}
