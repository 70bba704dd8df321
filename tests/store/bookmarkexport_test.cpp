/*
 * Exports a small library as CSV and as an HTML bookmark file, reads the results back with
 * Python's own parsers, and compares every field collected there with what was stored. Exported
 * fills a temporary database with difficult texts and fixed times, and its save runs one export
 * into the same temporary folder. The later tests cover targets that cannot be written and copy
 * the database with backup, checking the copy through the sqlite3 shell. The tests therefore need
 * python3 and sqlite3 on the search path.
 */
#include "store/bookmarkexport.h"
#include "store/bookmarkstore.h"
#include "store/categorylist.h"
#include "tempdatabase.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// What an independent reader makes of a file: the JSON a Python script prints for it.
QJsonArray readWithPython(const QString &script, const QString &file)
{
    QProcess python;
    // The file name travels as sys.argv[1], so it needs no quoting inside the script.
    python.start(u"python3"_s, { u"-c"_s, script, file });
    // A missing interpreter, a timeout and a script error all end here. The failure is recorded
    // without stopping the test, and the empty array then fails the caller's comparison too.
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// Each field becomes a JSON string, a null QString an empty one, which matches the readers: both
// scripts hand back times and counts as text.
QJsonArray row(const QStringList &fields)
{
    return QJsonArray::fromStringList(fields);
}

// Two categories whose texts hold everything the two formats must escape.
struct Exported {
    Exported()
    {
        CategoryList categories(temp.db);
        // The table is named without the blanks, which is why the calls below say Fish&Chips.
        categories.Initialize(u"Fish & Chips"_s);
        categories.Initialize(u"Empty"_s);
        add(u"1"_s, u"Cod, \"fresh\"\r\nand <b>fried</b>"_s, u"http://a.example/?x=1&y=\"2\""_s, u"fish, sea"_s,
            u"Line one\nline two"_s, u"note, with \"quotes\""_s);
        add(u"2"_s, u"Ça & ünïcode ✓"_s, u"https://b.example/é"_s, {}, {}, {});
        // The first has a life of known times; the second none, as a row of an earlier version.
        const QDateTime created = QDateTime::fromSecsSinceEpoch(Created, QTimeZone::utc());
        // Written straight into the row, so the exported times are fixed and do not depend on when
        // the test runs.
        EXPECT_TRUE(temp.db.updateWhere(u"Fish&Chips"_s, u"fHandle"_s, u"1"_s, { { u"fCreated"_s, Created } }));
        // One hour after creation, 23:13:20Z or 1700003600; the check an hour later falls on the
        // next day, 00:13:20Z.
        EXPECT_TRUE(store.recordVisit(u"Fish&Chips"_s, u"1"_s, created.addSecs(3600)));
        EXPECT_TRUE(store.setFavourite(u"Fish&Chips"_s, { u"1"_s }, true));
        EXPECT_TRUE(store.recordCheck(u"Fish&Chips"_s, u"1"_s, created.addSecs(7200), u"Gone (410)"_s));
        EXPECT_TRUE(temp.db.updateWhere(u"Fish&Chips"_s, u"fHandle"_s, u"2"_s, { { u"fCreated"_s, QVariant() } }));
    }

    static constexpr qint64 Created = 1'700'000'000; // 2023-11-14T22:13:20Z

    // The placeholder comes first because the two later calls write to an existing row.
    // ASSERT_TRUE needs a void function and leaves just this one, so the constructor goes on after
    // a failure here.
    void add(const QString &handle, const QString &title, const QString &address, const QString &keywords,
        const QString &description, const QString &note)
    {
        ASSERT_TRUE(store.insertPlaceholder(u"Fish&Chips"_s, handle, address));
        ASSERT_TRUE(store.updatePage(u"Fish&Chips"_s, handle, { title, keywords, description, u"d.example"_s }));
        ASSERT_TRUE(store.SaveMark(u"Fish&Chips"_s, handle, title, address, note));
    }

    // Returns the path even when the export failed, so the reader then reports a second failure.
    // The file lies in the folder of temp and must be read while this object lives.
    QString save(BookmarkExport::Format format)
    {
        const QString file = temp.dir.filePath(format == BookmarkExport::Format::Html ? u"out.html"_s : u"out.csv"_s);
        BookmarkExport exporter(temp.db);
        EXPECT_TRUE(exporter.save(format, file)) << exporter.errorMessage().toStdString();
        return file;
    }

    // Must stay above store, whose initializer uses temp.db: members are built in the order they
    // are declared.
    TempDatabase temp;
    BookmarkStore store { temp.db, {} };
};

} // namespace

TEST(BookmarkExport, CsvReadsBackIntoTheSameFields)
{
    Exported library;
    // With newline='' Python leaves the \r\n inside the quoted title alone, and strict=True turns
    // malformed quoting into an error instead of a guess.
    const QJsonArray rows = readWithPython(
        u"import csv, json, sys\n"
        "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8'), strict=True))))"_s,
        library.save(BookmarkExport::Format::Csv));
    // The column names come first, then one row for each bookmark; the category Empty leaves no
    // trace. The second bookmark shows unknown times as empty fields, but its visit count as 0 and
    // its favourite mark as false.
    const QJsonArray expected = {
        row(BookmarkExport::CsvColumns),
        row({ u"Fish&Chips"_s, u"Cod, \"fresh\"\r\nand <b>fried</b>"_s, u"http://a.example/?x=1&y=\"2\""_s,
            u"d.example"_s, u"fish, sea"_s, u"Line one\nline two"_s, u"note, with \"quotes\""_s,
            u"2023-11-14T22:13:20Z"_s, u"2023-11-14T23:13:20Z"_s, u"1"_s, u"true"_s, u"2023-11-15T00:13:20Z"_s,
            u"Gone (410)"_s }),
        row({ u"Fish&Chips"_s, u"Ça & ünïcode ✓"_s, u"https://b.example/é"_s, u"d.example"_s, {}, {}, {}, {}, {},
            u"0"_s, u"false"_s, {}, {} }),
    };
    EXPECT_EQ(rows, expected) << QJsonDocument(rows).toJson().toStdString();
}

TEST(BookmarkExport, HtmlIsABookmarkFileThatParsesCleanly)
{
    Exported library;
    const QString file = library.save(BookmarkExport::Format::Html);
    QFile html(file);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    EXPECT_TRUE(html.readAll().startsWith("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"));

    // The folders and links as a browser's parser sees them, entities decoded.
    const QJsonArray items = readWithPython(
        u"import html.parser, json, sys\n"
        "class P(html.parser.HTMLParser):\n"
        "    def __init__(self):\n"
        "        super().__init__(convert_charrefs=True); self.items = []; self.open = None\n"
        "    def handle_starttag(self, tag, attrs):\n"
        "        a = dict(attrs)\n"
        "        if tag in ('h3', 'a'): self.open = [tag, a.get('href', ''), a.get('add_date', ''),\n"
        "            a.get('last_visit', ''), a.get('last_modified', ''), '']\n"
        "    def handle_endtag(self, tag):\n"
        "        if self.open and tag == self.open[0]: self.items.append(self.open); self.open = None\n"
        "    def handle_data(self, data):\n"
        "        if self.open: self.open[-1] += data\n"
        "p = P(); p.feed(open(sys.argv[1], encoding='utf-8', newline='').read()); p.close()\n"
        "print(json.dumps(p.items))"_s,
        file);
    // Each row holds the tag, href, add_date, last_visit, last_modified and the text. The time of
    // the check, 1700007200, comes out as last_modified. Unlike the CSV file, this one keeps the
    // folder of the empty category.
    const QJsonArray expected = {
        row({ u"h3"_s, {}, {}, {}, {}, u"Fish&Chips"_s }),
        row({ u"a"_s, u"http://a.example/?x=1&y=\"2\""_s, u"1700000000"_s, u"1700003600"_s, u"1700007200"_s,
            u"Cod, \"fresh\"\r\nand <b>fried</b>"_s }),
        row({ u"a"_s, u"https://b.example/é"_s, {}, {}, {}, u"Ça & ünïcode ✓"_s }), // times never known
        row({ u"h3"_s, {}, {}, {}, {}, u"Empty"_s }),
    };
    EXPECT_EQ(items, expected) << QJsonDocument(items).toJson().toStdString();
}

TEST(BookmarkExport, AFailedSaveLeavesTheOldFile)
{
    Exported library;
    BookmarkExport exporter(library.temp.db);
    // The folder "missing" does not exist, and save reports that through errorMessage instead of
    // creating it.
    EXPECT_FALSE(exporter.save(BookmarkExport::Format::Csv, library.temp.dir.filePath(u"missing/out.csv"_s)));
    EXPECT_FALSE(exporter.errorMessage().isEmpty());

    // A directory in the way: nothing can be written there.
    const QString directory = library.temp.dir.filePath(u"folder"_s);
    ASSERT_TRUE(QDir().mkpath(directory));
    EXPECT_FALSE(exporter.save(BookmarkExport::Format::Html, directory));
    EXPECT_TRUE(QFileInfo(directory).isDir());
}

namespace {

// Error output is joined to the result, so a failed query shows its message in the comparison.
// Trimming removes the newline the shell prints last.
QString sqlite3(const QString &file, const QString &sql)
{
    QProcess shell;
    shell.start(u"sqlite3"_s, { file, sql });
    if (!shell.waitForFinished(30000))
        return u"sqlite3 did not finish"_s;
    return QString::fromUtf8(shell.readAllStandardOutput() + shell.readAllStandardError()).trimmed();
}

} // namespace

TEST(DatabaseBackup, CopiesTheCommittedStateIntoAnyFile)
{
    Exported library;
    Database &db = library.temp.db;
    const QString target = library.temp.dir.filePath(u"backup.rsd"_s);
    {
        // The inner block closes this file before the backup replaces it.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older file in the way");
    }
    // A change not yet committed is not part of the copy.
    ASSERT_TRUE(db.transaction());
    // This row is still pending when backup runs, so the count for Empty in the copy must be 0.
    ASSERT_TRUE(db.insertRecord(u"Empty"_s, { { u"fHandle"_s, u"9"_s } }));
    ASSERT_TRUE(db.backup(target)) << db.errorMessage().toStdString();
    ASSERT_TRUE(db.rollback());

    EXPECT_EQ(sqlite3(target, u"PRAGMA integrity_check"_s), u"ok"_s);
    EXPECT_EQ(sqlite3(target, u"SELECT name FROM sqlite_master WHERE type = 'table'"_s), u"Fish&Chips\nEmpty"_s);
    EXPECT_EQ(sqlite3(target, u"SELECT fHandle FROM \"Fish&Chips\"; SELECT count(*) FROM Empty"_s), u"1\n2\n0"_s);
    // The schema version has to travel with the tables, or the copy would not say which layout it
    // has.
    EXPECT_EQ(sqlite3(target, u"PRAGMA user_version"_s), QString::number(Database::SchemaVersion));
    // Hidden files are listed as well, and the finished backup.rsd does not match the filter
    // because it lacks the hyphen.
    EXPECT_EQ(QDir(library.temp.dir.path()).entryList(QDir::Hidden | QDir::Files).filter(u"backup-"_s),
        QStringList()) << "no temporary file is left";
}

TEST(DatabaseBackup, RefusesImpossibleTargets)
{
    TempDatabase temp;
    // Backing up onto the database's own file is refused, and the connection stays open
    // afterwards.
    EXPECT_FALSE(temp.db.backup(temp.db.file()));
    EXPECT_FALSE(temp.db.errorMessage().isEmpty());
    EXPECT_TRUE(temp.db.isConnected());
    EXPECT_FALSE(temp.db.backup(temp.dir.filePath(u"no/such/folder/backup.rsd"_s)));
    EXPECT_FALSE(temp.db.errorMessage().isEmpty());

    // Without a file set there is nothing to copy, and the refusal must not leave an empty target
    // behind.
    Database unset;
    EXPECT_FALSE(unset.backup(temp.dir.filePath(u"backup.rsd"_s)));
    EXPECT_FALSE(QFileInfo::exists(temp.dir.filePath(u"backup.rsd"_s)));
}
