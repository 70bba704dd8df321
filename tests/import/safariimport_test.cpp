/*
 * Checks the import of Safari's property lists, in XML and in the binary format. The parameterised
 * tests run once for each: safariXml() turns Folder and Bookmark values into XML, and for the
 * binary run writeBinary() converts that file with python3, which must be installed. The result is
 * read through Collection() and run through Import() with a Recorder, whose lists are compared.
 * Along the way the source file must keep its bytes, and no " temp" copy may outlive the import
 * object.
 */
#include "import/safariimport.h"
#include "importrecorder.h"
#include "support/corpus.h"
#include "support/messagesink.h"
#include "support/temphome.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Bookmark {
    QString address; // empty: a folder entry without "URLString"
};

struct Folder {
    QString title;
    // False leaves out the Children key altogether, which is not the same as an empty array.
    bool hasChildren = true;
    QList<Bookmark> bookmarks;
};

// A Safari-style bookmark file in the one-element-per-line layout.
QString safariXml(const QList<Folder> &folders)
{
    QString xml = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                  "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                  "<plist version=\"1.0\">\n<dict>\n\t<key>Children</key>\n\t<array>\n"_s;
    for (const Folder &folder : folders) {
        // Escaping keeps the XML well formed: "a=1&b=2" is written as "a=1&amp;b=2", and the
        // import has to undo it.
        xml += u"\t\t<dict>\n\t\t\t<key>Title</key>\n\t\t\t<string>"_s + folder.title.toHtmlEscaped()
            + u"</string>\n"_s;
        if (folder.hasChildren) {
            xml += u"\t\t\t<key>Children</key>\n\t\t\t<array>\n"_s;
            for (const Bookmark &bookmark : folder.bookmarks) {
                xml += u"\t\t\t\t<dict>\n"_s;
                // An entry with neither address nor children, which the import is expected to pass
                // over.
                if (bookmark.address.isEmpty())
                    xml += u"\t\t\t\t\t<key>Title</key>\n\t\t\t\t\t<string>Nested</string>\n"_s;
                else
                    xml += u"\t\t\t\t\t<key>URLString</key>\n\t\t\t\t\t<string>"_s + bookmark.address.toHtmlEscaped()
                        + u"</string>\n"_s;
                xml += u"\t\t\t\t</dict>\n"_s;
            }
            xml += u"\t\t\t</array>\n"_s;
        }
        xml += u"\t\t</dict>\n"_s;
    }
    return xml + u"\t</array>\n</dict>\n</plist>\n"_s;
}

// A failed ASSERT leaves only this helper, and the test goes on. The file is closed on return, so
// the bytes are on disk for whoever opens it next.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The same file in the binary format, written by an independent writer.
void writeBinary(const QString &xmlPath, const QString &binaryPath)
{
    QProcess python;
    python.start(u"python3"_s, {u"-c"_s,
                                u"import plistlib,sys; plistlib.dump(plistlib.load(open(sys.argv[1],'rb')),"
                                "open(sys.argv[2],'wb'), fmt=plistlib.FMT_BINARY)"_s,
                                xmlPath, binaryPath});
    // Also false if python3 cannot be started.
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

// Three bookmarks are to be imported: two from the first collection, where the feed and the entry
// without address drop out, and one from the last, whose feed is recognised in capitals too.
// "History" has no children and gives none.
const QList<Folder> threeCollections = {
    {u"Bookmarks Bar"_s, true, {{u"http://a.example/"_s}, {u"feed://news.example/rss"_s}, {}, {u"b.example"_s}}},
    {u"History"_s, false, {}},
    {u"Tools And Stuff"_s, true, {{u"https://c.example/x?a=1&b=2"_s}, {u"FEED://d.example/"_s}}},
};

} // namespace

class SafariImportTest : public testing::TestWithParam<bool> // binary file or not
{
protected:
    // The XML is written in both runs, as the source of the conversion. Writing it also makes its
    // folder.
    QString makeFile(const QList<Folder> &folders)
    {
        const QString xml = home.path() + u"/Library/Safari/Bookmarks.xml"_s;
        writeFile(xml, safariXml(folders).toUtf8());
        if (!GetParam())
            return xml;
        writeBinary(xml, SafariImport::defaultFile());
        return SafariImport::defaultFile();
    }

    TempHome home;
    MessageSink sink;
};

TEST_P(SafariImportTest, ImportsCheckedCollectionsWithBookmarksInFileOrder)
{
    const QString file = makeFile(threeCollections);
    const QByteArray before = readFile(file);
    Recorder recorder;
    recorder.suffix = u" (1)"_s;
    {
        // The block ends the import object's life, so that the check for the temporary copy below
        // sees what its destructor left behind.
        SafariImport import(file);
        ASSERT_TRUE(import.readable());
        EXPECT_EQ(import.Collection(), QStringList({u"Bookmarks Bar"_s, u"History"_s, u"Tools And Stuff"_s}));
        EXPECT_EQ(import.Import({true, true, true}, recorder.initializer(), recorder.downloader()), 3);
        // Imported collections take the name the initializer returned; "History" had nothing to
        // import, so it was not asked for and keeps its own.
        EXPECT_EQ(import.Collection(),
                  QStringList({u"Bookmarks Bar (1)"_s, u"History"_s, u"Tools And Stuff (1)"_s}));
    }
    EXPECT_EQ(recorder.categories, QStringList({u"Bookmarks Bar"_s, u"Tools And Stuff"_s}));
    const QList<Recorder::Queued> expected = {
        {u"Bookmarks Bar (1)"_s, {}, u"http://a.example/"_s},
        {u"Bookmarks Bar (1)"_s, {}, u"b.example"_s},
        {u"Tools And Stuff (1)"_s, {}, u"https://c.example/x?a=1&b=2"_s},
    };
    EXPECT_EQ(recorder.downloads, expected);
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(u'\n').toStdString();
    EXPECT_EQ(readFile(file), before) << "the Safari file is never written";
    EXPECT_FALSE(QFileInfo::exists(file + u" temp"_s)) << "the XML copy goes with the import";
}

TEST_P(SafariImportTest, ImportsOnlyWhatIsChecked)
{
    const QString file = makeFile(threeCollections);
    Recorder none;
    SafariImport import(file);
    // Unchecked collections do not even get a category. The same object is used again below, so
    // this call must leave its collections in place.
    EXPECT_EQ(import.Import({false, false, false}, none.initializer(), none.downloader()), 0);
    EXPECT_TRUE(none.categories.isEmpty());

    Recorder last;
    // Flags go by position: only the third collection is taken, and its feed is not counted.
    EXPECT_EQ(import.Import({false, false, true}, last.initializer(), last.downloader()), 1);
    EXPECT_EQ(last.categories, QStringList({u"Tools And Stuff"_s}));
}

TEST_P(SafariImportTest, HandlesALargeCollection)
{
    Folder big{u"Everything"_s, true, {}};
    for (int i = 0; i < 20000; ++i)
        big.bookmarks.append({u"http://site%1.example/é"_s.arg(i)});
    SafariImport import(makeFile({big}));
    Recorder recorder;
    EXPECT_EQ(import.Import({true}, recorder.initializer(), recorder.downloader()), 20000);
    // The last of the 20000, numbered from 0. Its "é" also shows that text beyond ASCII survives
    // both formats.
    EXPECT_EQ(recorder.downloads.last().address, u"http://site19999.example/é"_s);
}

TEST_P(SafariImportTest, ImportsBookmarksOfFoldersAtAnyDepthWithTheirPath)
{
    const QString fixture = testDataDir(u"import/safari-folders.plist"_s);
    // The XML run reads the fixture where it lies; the binary run needs a converted copy.
    QString file = fixture;
    if (GetParam()) {
        file = SafariImport::defaultFile();
        // Nothing has been written to the home yet, and python's open() does not make folders.
        QDir().mkpath(QFileInfo(file).absolutePath());
        writeBinary(fixture, file);
    }
    Recorder recorder;
    SafariImport import(file);
    ASSERT_TRUE(import.readable()) << import.errorMessage().toStdString();
    EXPECT_EQ(import.Collection(), QStringList({u"BookmarksBar"_s, u"BookmarksMenu"_s, u"History"_s}));
    // A collection that holds only folders has bookmarks too.
    EXPECT_EQ(import.bookmarks(1), QList<ImportedBookmark>({{u"work.example"_s, u"Work"_s}}));

    // Six bookmarks from the first collection and one from the second; "History" adds none.
    EXPECT_EQ(import.Import({true, true, true}, recorder.initializer(), recorder.downloader()), 7);
    EXPECT_EQ(recorder.categories, QStringList({u"BookmarksBar"_s, u"BookmarksMenu"_s}));
    // Each folder's bookmarks come in place, so after.example follows them with an empty path
    // again. Without a suffix in the recorder, the categories equal the titles.
    const QList<Recorder::Queued> expected = {
        {u"BookmarksBar"_s, {}, u"http://top.example/"_s},
        {u"BookmarksBar"_s, u"News & Weather"_s, u"http://news.example/"_s},
        {u"BookmarksBar"_s, u"News & Weather/Local/Town"_s, u"https://town.example/?a=1&b=2"_s},
        {u"BookmarksBar"_s, u"News & Weather/Local"_s, u"http://local.example/"_s},
        {u"BookmarksBar"_s, u"Untitled"_s, u"http://untitled.example/"_s},
        {u"BookmarksBar"_s, {}, u"http://after.example/"_s},
        {u"BookmarksMenu"_s, u"Work"_s, u"work.example"_s},
    };
    EXPECT_EQ(recorder.downloads, expected);
}

// The second argument names the runs, so a failure shows its format instead of a number.
INSTANTIATE_TEST_SUITE_P(SafariImport, SafariImportTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "Binary" : "Xml"; });

TEST(SafariImport, UnreadableFilesHaveNoCollections)
{
    // Neither is a usable list: plain text, and the header of a binary file with only seven bytes
    // after it.
    const QByteArray cases[] = {
        "not a property list at all",
        QByteArray("bplist00\xd1\x01\x02\x58\x43\x68\x69", 15), // cut off in the middle
    };
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        TempHome home;
        MessageSink sink;
        writeFile(SafariImport::defaultFile(), bytes);
        {
            SafariImport import(SafariImport::defaultFile());
            EXPECT_TRUE(import.Collection().isEmpty());
            // With no collections even index 0 is out of range, and the answer must still be
            // false.
            EXPECT_FALSE(import.hasBookmarks(0));
        }
        // A file that cannot be read is left as it was, with no temporary copy beside it once the
        // import is gone.
        EXPECT_EQ(readFile(SafariImport::defaultFile()), bytes);
        EXPECT_FALSE(QFileInfo::exists(SafariImport::defaultFile() + u" temp"_s));
    }
}

TEST(SafariImport, MissingFileHasNoCollections)
{
    TempHome home;
    SafariImport import(SafariImport::defaultFile());
    EXPECT_FALSE(import.readable());
    EXPECT_TRUE(import.Collection().isEmpty());
    // Looking for the file must not create it.
    EXPECT_FALSE(QFileInfo::exists(SafariImport::defaultFile()));
}
