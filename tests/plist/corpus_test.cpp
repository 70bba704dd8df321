/*
 * Loads sample property lists through plist and compares the resulting tree with plistlib's
 * reading of the same file. The corpus tests work on copies in a temporary folder, so the samples
 * themselves are not written to. Good files are found by walking the folder; those in the
 * exclusion table skip the comparison and are tested for the state they leave instead. Other tests
 * save and read again, or load damaged input, which must leave the file's bytes as they were
 * whether or not an error is set.
 */
#include "plisttree.h"

#include "plist/plist.h"
#include "support/corpus.h"
#include "support/messagesink.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Corpus files the line reader is not meant for, or that plistlib cannot read, and what reading
// them gives. An empty error means the file reads without an error but is not compared.
struct Excluded {
    const char16_t *file;
    const char16_t *error;
};

// An entry here takes a file out of the comparison and puts it into the test of left out files, so
// it moves between tests and is not dropped.
const Excluded excluded[] = {
    // Reals written "+infinity", kept as the file's text, which plistlib reads as a number.
    { u"ddplist-infinity.plist", u"" },
    // CDATA sections, which the line reader does not take apart.
    { u"libplist-cdata.plist", u"" },
    // plistlib rejects a date in year 0.
    { u"plaso-com.apple.security.KCN.plist", u"" },
    // The root is not a dictionary written over several lines.
    { u"ddplist-root-string-entities.plist", u"Not a plist file" },
    { u"libplist-hex-integer.plist", u"Not a plist file" },
    { u"plaso-empty.plist", u"Not a plist file" },
    { u"plaso-org.cups.printers.plist", u"Not a plist file" },
    { u"plaso-InstallHistory.plist", u"Not a plist file" },
    { u"plaso-uuidcache-tiny.bplist.plist", u"Not a plist file" },
    // A blank line before the XML declaration, which plistlib refuses; compared without it below.
    { u"plaso-leading-whitespace.plist", u"" },
};

// Null means that the file is to be compared. The whole file name must match, and the result
// points into the static table, so it stays valid.
const Excluded *exclusion(const QString &file)
{
    for (const Excluded &entry : excluded) {
        if (file == QStringView(entry.file))
            return &entry;
    }
    return nullptr;
}

// Loads a copy, so that the " temp" file of a binary list is made beside the copy.
struct LoadedCopy {
    explicit LoadedCopy(const QString &original)
    {
        path = dir.filePath(QFileInfo(original).fileName());
        QFile::copy(original, path);
        doc = std::make_unique<plist>(path);
    }
    // Declared first and therefore destroyed last: the folder with the copy is deleted only after
    // the document is gone.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<plist> doc;
};

} // namespace

TEST(PlistCorpus, ReadsLikePlistlib)
{
    MessageSink sink;
    const QStringList files = QDir(corpusDir(u"plist"_s)).entryList(QDir::Files, QDir::Name);
    // With an empty folder the loop would pass without reading anything. The minimum of 15 at the
    // end guards in the same way against too many exclusions.
    ASSERT_FALSE(files.isEmpty());
    int compared = 0;
    for (const QString &file : files) {
        if (exclusion(file))
            continue;
        SCOPED_TRACE(file.toStdString());
        const QString original = corpusDir(u"plist"_s) + u'/' + file;
        LoadedCopy copy(original);
        EXPECT_FALSE(copy.doc->error) << qPrintable(copy.doc->errorMessage);
        // The reference comes from the original and the tree from the copy. The ASSERT below stops
        // the test before an empty optional is dereferenced.
        const auto reference = plistlibTree(original);
        ASSERT_TRUE(reference.has_value());
        expectSameTree(canonicalTree(*copy.doc->root), *reference);
        ++compared;
    }
    EXPECT_GE(compared, 15);
    EXPECT_TRUE(sink.messages().isEmpty()) << qPrintable(sink.messages().join(u'\n'));
}

TEST(PlistCorpus, SpaceIndentedFilesAreSavedAsTheyRead)
{
    MessageSink sink;
    for (const char16_t *file :
        { u"ddplist-utf16le-bom.plist", u"libplist-empty-keys.plist", u"libplist-numeric-entities.plist",
            u"plaso-com.apple.iPod.plist", u"plaso-launchd.plist", u"safari-readinglist-sample.plist" }) {
        SCOPED_TRACE(QString::fromUtf16(file).toStdString());
        const QString original = corpusDir(u"plist"_s) + u'/' + QString::fromUtf16(file);
        LoadedCopy copy(original);
        ASSERT_FALSE(copy.doc->error) << qPrintable(copy.doc->errorMessage);
        // Writes over the copy. Both trees compared below come from plistlib, so a mistake shared
        // by the reader and the writer of plist cannot hide.
        copy.doc->Save();
        ASSERT_FALSE(copy.doc->error) << qPrintable(copy.doc->errorMessage);
        const auto saved = plistlibTree(copy.path);
        ASSERT_TRUE(saved.has_value()) << "plistlib rejects the saved file";
        expectSameTree(*saved, *plistlibTree(original));
    }
    EXPECT_TRUE(sink.messages().isEmpty()) << qPrintable(sink.messages().join(u'\n'));
}

TEST(PlistCorpus, LeftOutFilesGiveTheirStateAndStayUnchanged)
{
    MessageSink sink;
    for (const Excluded &entry : excluded) {
        const QString file = QString::fromUtf16(entry.file);
        SCOPED_TRACE(file.toStdString());
        const QString original = corpusDir(u"plist"_s) + u'/' + file;
        const QByteArray before = fileBytes(original);
        // Were the sample missing, both byte arrays would be empty and the comparison at the end
        // would prove nothing.
        ASSERT_FALSE(before.isEmpty());
        LoadedCopy copy(original);
        const QString error = QString::fromUtf16(entry.error);
        if (!error.isEmpty()) {
            EXPECT_TRUE(copy.doc->error);
            EXPECT_EQ(copy.doc->errorMessage, error);
            // After a failed load root still exists and is empty, so callers can use it without a
            // null check.
            EXPECT_EQ(copy.doc->root->count(), 0);
        }
        EXPECT_EQ(fileBytes(copy.path), before);
    }
}

TEST(PlistCorpus, LeadingBlankLineIsPartOfTheHeader)
{
    LoadedCopy copy(corpusDir(u"plist"_s) + u"/plaso-leading-whitespace.plist"_s);
    ASSERT_FALSE(copy.doc->error);
    EXPECT_EQ(copy.doc->headers.value(0), QString());
    const QString trimmed = copy.dir.filePath(u"trimmed.plist"_s);
    QFile out(trimmed);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(fileBytes(copy.path).trimmed());
    // Closed here so that the bytes are in the file before plistlib reads it.
    out.close();
    const auto reference = plistlibTree(trimmed);
    ASSERT_TRUE(reference.has_value());
    expectSameTree(canonicalTree(*copy.doc->root), *reference);
}

TEST(PlistCorpus, BadFilesGiveAnErrorStateNotACrash)
{
    MessageSink sink;
    const struct {
        const char16_t *file;
        const char16_t *error;
    } cases[] = {
        { u"ddplist-openstep-ascii.plist", u"Not a plist file" },
        { u"libplist-malformed-dict.bplist", u"Not a plist file" },
        { u"libplist-recursion.bplist", u"Not a plist file" },
        { u"plaso-truncated.bplist.plist", u"Not a plist file" },
        // Malformed values are read as text; their readers decide (GetInteger of "42xy" is 42).
        { u"ddplist-bad-integer.plist", u"" },
        { u"libplist-bare-ampersand.plist", u"" },
    };
    const QStringList files = QDir(corpusDir(u"plist-bad"_s)).entryList(QDir::Files);
    // Ties the table to the folder: a sample added to one without the other fails here instead of
    // going untested.
    EXPECT_EQ(files.size(), qsizetype(std::size(cases)));
    for (const auto &c : cases) {
        const QString file = QString::fromUtf16(c.file);
        SCOPED_TRACE(file.toStdString());
        const QString original = corpusDir(u"plist-bad"_s) + u'/' + file;
        const QByteArray before = fileBytes(original);
        LoadedCopy copy(original);
        // The first character of an empty text is its terminating 0, so an entry with u"" expects
        // no error.
        EXPECT_EQ(copy.doc->error, *c.error != 0);
        EXPECT_EQ(copy.doc->errorMessage, QString::fromUtf16(c.error));
        EXPECT_EQ(fileBytes(copy.path), before);
    }
    // A failed load sets error and errorMessage but sends out no message.
    EXPECT_TRUE(sink.messages().isEmpty());
}

TEST(PlistCorpus, BadSettingsFilesAreReportedAndLeftAlone)
{
    QTemporaryDir dir;
    const QByteArray binary = fileBytes(corpusDir(u"plist"_s) + u"/plaso-safari-History.bplist.plist"_s);
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        { "text", "Database=/home/me/Bookmarks.rsd\n" },
        { "empty", "" },
        { "truncated binary", binary.left(binary.size() / 2) },
        { "binary magic only", "bplist00" },
        { "unterminated root", "<?xml version=\"1.0\"?>\n<plist>\n<dict>\n\t<key>a</key>\n\t<string>open" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, so Truncate has to clear what the case before left.
        const QString path = dir.filePath(u"Pellux.plist"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        plist doc(path);
        EXPECT_EQ(fileBytes(path), c.bytes);
        // A list cut off inside a value still loads: "open" has no closing tag, yet it becomes the
        // value of a. The other four cases are refused. Wrapping the name in QByteArray compares
        // the text and not the pointer.
        if (QByteArray(c.name) == "unterminated root") {
            EXPECT_FALSE(doc.error);
            EXPECT_EQ(doc.root->GetString(u"a"_s), u"open"_s);
        } else {
            EXPECT_TRUE(doc.error);
            EXPECT_EQ(doc.errorMessage, u"Not a plist file"_s);
        }
    }
}
