/*
 * Checks the import of Chromium's JSON bookmark files, from finding the right profile to handing
 * the bookmarks on. The tests parse a file or a literal text, then compare Collection(), the
 * titles of the roots, and bookmarks(i), the entries of the title at the same index. Import()
 * takes one flag per root, asks the Recorder for a category and passes the name it gets back on
 * with the bookmarks. The last test is about file times alone: it ages bookmark files in a
 * temporary home and asks defaultFile() which is newest.
 */
#include "import/chromiumimport.h"
#include "importrecorder.h"
#include "support/corpus.h"
#include "support/temphome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray fixture()
{
    // A file that cannot be opened gives an empty array, which the caller has to check for.
    QFile file(testDataDir(u"import/chromium-bookmarks.json"_s));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(ChromiumImport, ImportsEveryWebBookmarkOfEachRootWithItsFolderPath)
{
    const QString file = testDataDir(u"import/chromium-bookmarks.json"_s);
    ChromiumImport import(file);
    ASSERT_TRUE(import.readable()) << import.errorMessage().toStdString();
    EXPECT_EQ(import.Collection(), QStringList({ u"Bookmarks bar"_s, u"Other bookmarks"_s, u"Mobile bookmarks"_s }));
    // The third root is listed although it is empty, so the three flags given to Import() line up
    // with three titles.
    EXPECT_TRUE(import.bookmarks(2).isEmpty());

    Recorder recorder;
    recorder.suffix = u" (1)"_s;
    EXPECT_EQ(import.Import({ true, true, true }, recorder.initializer(), recorder.downloader()), 6);
    // The empty root gets no category; scripts, browser pages and mail addresses are left out.
    EXPECT_EQ(recorder.categories, QStringList({ u"Bookmarks bar"_s, u"Other bookmarks"_s }));
    // Compared in order: after.example must follow the folder's bookmarks and have an empty path
    // again. Folder names are joined with "/", and the root's own title is not part of the path.
    const QList<Recorder::Queued> expected = {
        { u"Bookmarks bar (1)"_s, {}, u"http://top.example/"_s },
        { u"Bookmarks bar (1)"_s, u"News & Weather"_s, u"https://news.example/?a=1&b=2"_s },
        { u"Bookmarks bar (1)"_s, u"News & Weather/Local/Town"_s, u"http://town.example/"_s },
        { u"Bookmarks bar (1)"_s, u"News & Weather/Local"_s, u"http://local.example/"_s },
        { u"Bookmarks bar (1)"_s, {}, u"http://after.example/"_s },
        { u"Other bookmarks (1)"_s, u"Untitled"_s, u"http://work.example/"_s },
    };
    EXPECT_EQ(recorder.downloads, expected);
    // Collection() now shows the names the initializer returned, here with the suffix. The third
    // root was not passed to it and keeps its title.
    EXPECT_EQ(
        import.Collection(), QStringList({ u"Bookmarks bar (1)"_s, u"Other bookmarks (1)"_s, u"Mobile bookmarks"_s }));
}

TEST(ChromiumImport, RootsMissingOrUnknownAndOddEntries)
{
    const ChromiumImport import = ChromiumImport::fromJson(R"({"roots": {
        "sync_transaction_version": "7",
        "other": {"children": [1, "text", null, {"url": 5}, {"type": "url", "url": "http://kept.example/"}]},
        "workspace": {"name": "Shared", "children": [{"children": [{"url": "http://shared.example/"}]}]},
        "unnamed": {"children": []}
    }})");
    ASSERT_TRUE(import.readable());
    // The key "other" has a fixed title, "workspace" brings its own name and "unnamed" falls back
    // to its key. The order is that of the keys, not of the text: "unnamed" sorts before
    // "workspace". The version is a string, not an object, and yields no collection.
    EXPECT_EQ(import.Collection(), QStringList({ u"Other bookmarks"_s, u"unnamed"_s, u"Shared"_s }));
    // The number, the text, the null and the entry whose url is a number are passed over, so one
    // of the five entries is left.
    EXPECT_EQ(import.bookmarks(0), QList<ImportedBookmark>({ { u"http://kept.example/"_s, {} } }));
    // An entry with children is a folder even without a type, and without a name it becomes
    // "Untitled".
    EXPECT_EQ(import.bookmarks(2), QList<ImportedBookmark>({ { u"http://shared.example/"_s, u"Untitled"_s } }));
}

TEST(ChromiumImport, CarriesEachBookmarksNameAndDateAdded)
{
    // date_added counts microseconds since 1601, 11,644,473,600 s before 1970.
    const ChromiumImport import = ChromiumImport::fromJson(R"({"roots": {"bookmark_bar": {"children": [
        {"type": "url", "name": " Home
 page ", "url": "http://a.example/", "date_added": "12644474400000000"},
        {"type": "url", "url": "http://b.example/", "date_added": "soon"}]}}})");
    // 12,644,474,400 s less 11,644,473,600 s leaves 1,000,000,800 s since 1970. The line break and
    // space inside the name shrink to one space, and its ends are trimmed. "soon" is no number, so
    // the second bookmark equals one made without title or date.
    const QList<ImportedBookmark> expected = {
        { u"http://a.example/"_s, {}, u"Home page"_s, QDateTime::fromSecsSinceEpoch(1'000'000'800, Qt::UTC) },
        { u"http://b.example/"_s, {} },
    };
    EXPECT_EQ(import.bookmarks(0), expected);
}

TEST(ChromiumImport, DamagedFilesImportNothingAndSayWhy)
{
    const QByteArray whole = fixture();
    // Without this, a fixture that cannot be read would turn the cut-short cases into empty input,
    // and they would pass for the wrong reason.
    ASSERT_FALSE(whole.isEmpty());
    const struct {
        const char *name;
        QByteArray json;
    } cases[] = {
        { "cut short before the last brace", whole.left(whole.lastIndexOf('}')) },
        { "cut short inside an address", whole.left(whole.indexOf("town.example")) },
        { "cut short after the first root", whole.left(whole.indexOf("\"other\"")) },
        { "empty", {} },
        { "not JSON", "<!DOCTYPE NETSCAPE-Bookmark-file-1>" },
        { "JSON without roots", R"({"version": 1})" },
        { "roots of the wrong kind", R"({"roots": {"bookmark_bar": "x", "other": [1, 2]}})" },
        { "an array", "[]" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChromiumImport import = ChromiumImport::fromJson(c.json);
        EXPECT_FALSE(import.readable());
        EXPECT_FALSE(import.errorMessage().isEmpty());
        EXPECT_TRUE(import.Collection().isEmpty());
        Recorder recorder;
        // Three flags against no collections must do no harm: no category is asked for and the
        // count is 0.
        EXPECT_EQ(import.Import({ true, true, true }, recorder.initializer(), recorder.downloader()), 0);
        EXPECT_TRUE(recorder.categories.isEmpty());
    }
    const ChromiumImport cut = ChromiumImport::fromJson(whole.left(whole.size() / 2));
    EXPECT_TRUE(cut.errorMessage().contains(u"cut short"_s)) << cut.errorMessage().toStdString();

    const ChromiumImport missing(u"/nonexistent/Bookmarks"_s);
    EXPECT_FALSE(missing.readable());
    EXPECT_FALSE(missing.errorMessage().isEmpty());
}

TEST(ChromiumImport, FindsTheProfileUsedLast)
{
    TempHome home;
    EXPECT_TRUE(ChromiumImport::defaultFile().isEmpty());
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QDateTime now = QDateTime::currentDateTime();
    // Makes a bookmark file last changed the given number of minutes ago. Its contents are the
    // same for each profile, so the choice cannot rest on them.
    const auto profile = [&](const QString &path, int minutesAgo) {
        const QString file = config + path + u"/Bookmarks"_s;
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile bookmarks(file);
        EXPECT_TRUE(bookmarks.open(QIODevice::WriteOnly));
        bookmarks.write("{}");
        bookmarks.flush(); // before the time is set: a later write would set it to now
        EXPECT_TRUE(bookmarks.setFileTime(now.addSecs(-60 * minutesAgo), QFileDevice::FileModificationTime));
        return file;
    };
    const QString chromiumDefault = profile(u"/chromium/Default"_s, 30);
    EXPECT_EQ(ChromiumImport::defaultFile(), chromiumDefault);
    const QString chromiumSecond = profile(u"/chromium/Profile 1"_s, 10);
    const QString chrome = profile(u"/google-chrome/Default"_s, 1);
    QDir().mkpath(config + u"/chromium/System Profile"_s); // a profile without bookmarks

    // Changed 1 minute ago, the Chrome file beats Chromium's at 10 and 30. The profile folder made
    // last has no Bookmarks file and must not win.
    EXPECT_EQ(ChromiumImport::defaultFile(), chrome);
    // Among Chromium's own profiles, Profile 1 (10 minutes) wins over Default (30).
    EXPECT_EQ(ChromiumImport::defaultFile({ ChromiumImport::Browser::Chromium }), chromiumSecond);
    EXPECT_EQ(ChromiumImport::defaultFile({ ChromiumImport::Browser::GoogleChrome }), chrome);
}
