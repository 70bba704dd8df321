/*
 * Builds or loads documents, saves them and looks at the bytes on disk. The PlistWriter tests fix
 * the exact XML layout, the escaping and the clipboard dump, and confirm that a file once saved is
 * saved the same way again. The PlistSave tests deal with failures and with binary documents,
 * which pass through an XML copy at savePath on their way back to the binary file at org. The
 * files are read directly or through plistlib as well as by plist, so an error shared by its
 * reader and writer would show.
 */
#include "plisttree.h"

#include "plist/plist.h"
#include "support/corpus.h"
#include "support/messagesink.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QString fileText(const QString &path)
{
    return QString::fromUtf8(fileBytes(path));
}

// The standard headers end with the <dict> that opens the root, so an expected text goes on with
// the first key and ends with both closing tags.
const QString standardHead = plist::standardHeaders().join(u'\n') + u'\n';

} // namespace

TEST(PlistWriter, NewDocumentIsSavedWithTheStandardHeader)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Pellux.plist"_s);
    plist doc(path);
    // child creates the dictionary on first use, so no AddChild is needed.
    doc.root->child(u"Database"_s)->SetString(u"Location"_s, u"/home/me/Bookmarks.rsd"_s);
    doc.Save();
    EXPECT_EQ(fileText(path),
        standardHead
            + u"\t<key>Database</key>\n\t<dict>\n\t\t<key>Location</key>\n"
              "\t\t<string>/home/me/Bookmarks.rsd</string>\n\t</dict>\n</dict>\n</plist>\n"_s);
    // standardHead comes from the same function the writer uses, so the comparison above would not
    // notice a wrong DTD line; this literal does.
    EXPECT_TRUE(fileText(path).contains(u"\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"_s));
}

TEST(PlistWriter, ElementForms)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"forms.plist"_s);
    plist doc(path);
    plistDict &root = *doc.root;
    root.AddChild(u"EmptyDict"_s);
    root.AddArray(u"EmptyArray"_s);
    root.SetString(u"s"_s, u"a<b>&c"_s);
    root.SetData(u"d"_s, u"AAAA"_s);
    root.SetBoolean(u"t"_s, true);
    root.AddArray(u"l"_s);
    root.child(u"l"_s)->AppendString(u"x"_s);
    root.child(u"l"_s)->AppendString(u"y"_s);
    doc.Save();
    // The indentation in the raw string is real tabs, which an editor must not turn into spaces.
    // Empty containers close themselves, and the content of data stands on its own line at the
    // indent of its tags.
    EXPECT_EQ(fileText(path), standardHead + uR"(	<key>EmptyDict</key>
	<dict/>
	<key>EmptyArray</key>
	<array/>
	<key>s</key>
	<string>a&lt;b&gt;&amp;c</string>
	<key>d</key>
	<data>
	AAAA
	</data>
	<key>t</key>
	<true/>
	<key>l</key>
	<array>
		<string>x</string>
		<string>y</string>
	</array>
</dict>
</plist>
)"_s);
}

TEST(PlistWriter, BooleansAndUnknownTypesAsRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"b.plist"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The content of <boolean> counts as true when it spells "true" in any case; "yes"
        // therefore turns into <false/>. A type the writer does not know, such as uid, goes out
        // under its own name.
        file.write("<plist>\n<dict>\n\t<key>a</key>\n\t<boolean>TRUE</boolean>\n\t<key>b</key>\n"
                   "\t<boolean>yes</boolean>\n\t<key>u</key>\n\t<uid>7</uid>\n</dict>\n</plist>\n");
    }
    plist doc(path);
    doc.Save();
    // The headers stay as they were read: no XML declaration or version is added to a file that
    // had none.
    EXPECT_EQ(fileText(path),
        u"<plist>\n<dict>\n\t<key>a</key>\n\t<true/>\n\t<key>b</key>\n\t<false/>\n"
        "\t<key>u</key>\n\t<uid>7</uid>\n</dict>\n</plist>\n"_s);
}

TEST(PlistWriter, SavingAgainChangesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"copy.plist"_s);
    ASSERT_TRUE(QFile::copy(corpusDir(u"plist"_s) + u"/libplist-2-entities-unicode.plist"_s, path));
    // QFile::copy carries the permissions over, and a copy of a read-only corpus file could not be
    // saved.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    plist first(path);
    first.Save();
    // The reference is the first save and not the corpus file, whose layout may differ from the
    // writer's.
    const QByteArray once = fileBytes(path);
    plist second(path);
    // Checked before the second save, so both documents are compared as they were loaded.
    EXPECT_EQ(second.headers, first.headers);
    EXPECT_EQ(canonicalTree(*second.root), canonicalTree(*first.root));
    second.Save();
    EXPECT_EQ(fileBytes(path), once);
}

TEST(PlistWriter, ControlCharactersOfADamagedFileSurviveASave)
{
    // Raw NUL and other control characters in a key and a value, as a damaged file holds them.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"damaged.plist"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The _ba literal knows its length and keeps the NULs; from a plain char pointer, QByteArray
    // would stop at the first one.
    file.write(standardHead.toUtf8() + "<key>Pro\x01\0g</key>\n<string>a\0\0b</string>\n</dict>\n</plist>\n"_ba);
    // Closing flushes the bytes, which the reader would otherwise not find on disk yet.
    file.close();

    plist first(path);
    ASSERT_FALSE(first.error);
    // The NULs are added as QChar(0), so the expected key is Pro, U+0001, NUL, g.
    EXPECT_EQ(first.root->GetString(u"Pro\x01"_s + QChar(0) + u"g"_s), u"a"_s + QChar(0) + QChar(0) + u"b"_s);
    first.Save();
    const QByteArray once = fileBytes(path);
    plist second(path);
    EXPECT_EQ(canonicalTree(*second.root), canonicalTree(*first.root));
    second.Save();
    // What the writer puts in place of the control characters must read back as the same
    // characters, or the second save would differ from the first.
    EXPECT_EQ(fileBytes(path), once);
}

TEST(PlistWriter, ControlCharactersAreWrittenSoThatEveryReaderTakesTheFile)
{
    // XML 1.0 has no form for these; tab, line feed and carriage return it has (their round trip
    // is the random trees' test).
    const QString texts[] = {
        u"a"_s + QChar(0) + u"\tb"_s,
        u"\x01\x08\x0B\x0C\x0E\x1F"_s,
        // Noncharacters of the range the writer uses, as a text may hold them itself.
        QString(QChar(0xFDD0)) + QChar(0xFDD9) + QChar(0xFDEF) + QChar(1) + QChar(0xFDD9),
    };
    MessageSink sink;
    QTemporaryDir dir;
    const QString binary = dir.filePath(u"binary.plist"_s);
    ASSERT_TRUE(QFile::copy(corpusDir(u"plist"_s) + u"/ddplist-test1-binary.bplist.plist"_s, binary));
    QFile::setPermissions(binary, QFile::ReadOwner | QFile::WriteOwner);
    // The first path has no file and becomes a new XML document; the second is a binary one. Both
    // must keep the same texts.
    for (const QString &path : { dir.filePath(u"text.plist"_s), binary }) {
        SCOPED_TRACE(path.toStdString());
        plist doc(path);
        for (int i = 0; i < int(std::size(texts)); ++i) {
            doc.root->SetString(u"k%1"_s.arg(i), texts[i]);
            // The same text as part of a key, since keys are written and read back as well as
            // values.
            doc.root->SetString(u"key"_s + texts[i], u"v%1"_s.arg(i));
        }
        // With true, Save also removes the XML copy that a binary document keeps beside it.
        doc.Save(true);
        EXPECT_FALSE(doc.error) << qPrintable(doc.errorMessage);
        EXPECT_TRUE(plistlibTree(path).has_value());
        // Only the XML form needs a replacement character. The bytes EF B7 90 are U+FDD0 in UTF-8,
        // so the text a, NUL, tab, b is written as a, U+FDD0, &#9;, b.
        if (!doc.isBinary) {
            EXPECT_TRUE(fileBytes(path).contains("a\xEF\xB7\x90&#9;b")); // a NUL stands as U+FDD0
        }

        plist read(path);
        for (int i = 0; i < int(std::size(texts)); ++i) {
            // The third text is the hard one: its own U+FDD0, U+FDD9 and U+FDEF must come back as
            // themselves, while the U+0001 between them comes back as a control character.
            EXPECT_EQ(read.root->GetString(u"k%1"_s.arg(i)), texts[i]);
            EXPECT_EQ(read.root->GetString(u"key"_s + texts[i]), u"v%1"_s.arg(i));
        }
        // Loading the binary file made an XML copy again, which this removes.
        read.Cleanup();
    }
    EXPECT_TRUE(sink.messages().isEmpty()) << qPrintable(sink.messages().join(u'\n'));
}

TEST(PlistWriter, AFileReadAsUtf16IsSavedUnderADeclarationThatMatchesItsBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"wide.plist"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The byte order mark goes in front of the first line, so the file starts with it and not
        // with <?xml.
        QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        file.write(utf16.encode(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<plist version=\"1.0\">\n<dict>\n"
                                "\t<key>Name</key>\n\t<string>Zürich €</string>\n</dict>\n</plist>\n"_s));
    }
    plist doc(path);
    ASSERT_FALSE(doc.error) << qPrintable(doc.errorMessage);
    doc.root->SetString(u"Added"_s, u"Genève"_s);
    doc.Save();
    EXPECT_FALSE(doc.error) << qPrintable(doc.errorMessage);
    // The bytes are now UTF-8, and a declaration that still said UTF-16 would contradict them.
    // Only the encoding changes; the plist line stays.
    EXPECT_TRUE(fileBytes(path).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"));
    EXPECT_TRUE(plistlibTree(path).has_value());
    plist again(path);
    EXPECT_EQ(again.root->GetString(u"Name"_s), u"Zürich €"_s);
    EXPECT_EQ(again.root->GetString(u"Added"_s), u"Genève"_s);
}

TEST(PlistWriter, ArraysAreWrittenInIndexOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"arrays.plist"_s);
    plist doc(path);
    doc.root->AddArray(u"set"_s);
    plistDict &set = *doc.root->child(u"set"_s);
    // With one element present, at 3, the append goes to index 1, the number of elements. Setting
    // 0 and 2 afterwards fills the rest.
    set.SetString(u"3"_s, u"three"_s);
    set.AppendString(u"one"_s);
    set.SetString(u"0"_s, u"zero"_s);
    set.SetString(u"2"_s, u"two"_s);
    // keys gives the order of the indexes, not the order in which the elements were stored.
    EXPECT_EQ(set.keys(), QStringList({ u"0"_s, u"1"_s, u"2"_s, u"3"_s }));
    // An append never takes the place of an element that is there.
    doc.root->AddArray(u"gap"_s);
    plistDict &gap = *doc.root->child(u"gap"_s);
    gap.SetString(u"2"_s, u"kept"_s);
    gap.AppendString(u"first"_s);
    // Two elements are there now, but index 2 is taken, so this one goes behind "kept".
    gap.AppendString(u"last"_s);
    doc.Save();
    // The index left free in gap gets no placeholder: the file simply has three elements, which
    // are numbered anew when it is read.
    EXPECT_EQ(fileText(path),
        standardHead
            + u"\t<key>set</key>\n\t<array>\n\t\t<string>zero</string>\n\t\t<string>one</string>\n"
              "\t\t<string>two</string>\n\t\t<string>three</string>\n\t</array>\n"
              "\t<key>gap</key>\n\t<array>\n\t\t<string>first</string>\n\t\t<string>kept</string>\n"
              "\t\t<string>last</string>\n\t</array>\n</dict>\n</plist>\n"_s);
}

TEST(PlistWriter, DumpShowsSearchMarks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"dump.plist"_s);
    plist doc(path);
    doc.root->SetString(u"a"_s, u"1"_s);
    doc.root->child(u"c"_s)->SetInteger(u"n"_s, 2);
    doc.Dump();
    // The dump uses CR between lines and puts a mark between each key and its value. Entries made
    // through setters or child show <search/>, those loaded from a file, further down,
    // <nosearch/>.
    EXPECT_EQ(plist::clipboardText(),
        plist::standardHeaders().join(u'\r') + u'\r'
            + u"\t<key>a</key>\r\t<search/>\r\t<string>1</string>\r"
              "\t<key>c</key>\r\t<search/>\r\t<dict>\r"
              "\t\t<key>n</key>\r\t\t<search/>\r\t\t<integer>2</integer>\r"
              "\t</dict>\r</dict>\r</plist>\r"_s);
    doc.Save();
    plist read(path);
    // Dump on a node adds to the text already on the clipboard, which the prefix proves. The
    // argument 1 gives the indent of one tab, and neither headers nor closing root tags are
    // written.
    plist::setClipboardText(u"before:"_s);
    read.root->Dump(1);
    EXPECT_EQ(plist::clipboardText(),
        u"before:\t<key>a</key>\r\t<nosearch/>\r\t<string>1</string>\r"
        "\t<key>c</key>\r\t<nosearch/>\r\t<dict>\r"
        "\t\t<key>n</key>\r\t\t<nosearch/>\r\t\t<integer>2</integer>\r\t</dict>\r"_s);
}

TEST(PlistSave, FailureLeavesTheOldFilesAlone)
{
    MessageSink sink;
    QTemporaryDir dir;
    const QString blocker = dir.filePath(u"blocker"_s);
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a regular file");
    }

    // The parent of this path is a regular file, so no file can be created under it, whatever
    // rights the user has.
    plist underFile(blocker + u"/Pellux.plist"_s);
    underFile.root->SetString(u"a"_s, u"b"_s);
    underFile.Save();
    EXPECT_TRUE(underFile.error);
    EXPECT_EQ(underFile.errorMessage, u"Could not open file for saving"_s);
    EXPECT_EQ(fileBytes(blocker), QByteArray("a regular file"));

    const QString folder = dir.filePath(u"folder.plist"_s);
    // The folder is not empty, so it can neither be opened as a file nor be replaced by one.
    ASSERT_TRUE(QDir().mkpath(folder + u"/inside"_s));
    plist onFolder(dir.filePath(u"missing"_s));
    // Redirected after loading, so that the document itself starts as an ordinary new one and only
    // the save meets the folder.
    onFolder.savePath = folder;
    onFolder.Save();
    EXPECT_EQ(onFolder.errorMessage, u"Could not open file for saving"_s);
    EXPECT_TRUE(QFileInfo(folder + u"/inside"_s).isDir());

    // A binary document whose XML copy cannot be written keeps its original.
    const QString binary = dir.filePath(u"Bookmarks.plist"_s);
    ASSERT_TRUE(QFile::copy(corpusDir(u"plist"_s) + u"/ddplist-test1-binary.bplist.plist"_s, binary));
    const QByteArray original = fileBytes(binary);
    plist doc(binary);
    ASSERT_TRUE(doc.isBinary);
    doc.root->SetString(u"keyA"_s, u"changed"_s);
    // savePath is the XML copy that loading made. A folder in its place makes the first step of
    // the save fail, before the binary original is touched.
    ASSERT_TRUE(QFile::remove(doc.savePath));
    ASSERT_TRUE(QDir().mkpath(doc.savePath + u"/inside"_s));
    doc.Save();
    EXPECT_EQ(doc.errorMessage, u"Could not open file for saving"_s);
    EXPECT_EQ(fileBytes(binary), original);

    // ... and one whose original cannot be replaced reports it.
    ASSERT_TRUE(QDir(doc.savePath).removeRecursively());
    doc.org = blocker + u"/Bookmarks.plist"_s;
    doc.Save();
    EXPECT_EQ(doc.errorMessage, u"Could not open file for saving"_s);
    EXPECT_EQ(fileBytes(blocker), QByteArray("a regular file"));
    // Failures are told through error and errorMessage alone.
    EXPECT_TRUE(sink.messages().isEmpty());

    // A save that succeeds reports no error.
    doc.org = binary;
    doc.Save();
    // The earlier failures on this same document must not linger in its error state.
    EXPECT_FALSE(doc.error);
    EXPECT_EQ(doc.errorMessage, QString());
    EXPECT_TRUE(fileBytes(binary).startsWith("bplist00"));

    // A folder given as the file to read is no property list.
    plist folderDoc(folder);
    EXPECT_EQ(folderDoc.errorMessage, u"Not a plist file"_s);
}

TEST(PlistSave, ADocumentThatFailedToLoadRefusesToSave)
{
    MessageSink sink;
    QTemporaryDir dir;
    // Forty bytes keep the signature at the start, so the file is still taken for binary, but its
    // end is lost.
    const QByteArray truncatedBinary
        = fileBytes(corpusDir(u"plist"_s) + u"/ddplist-test1-binary.bplist.plist"_s).left(40);
    // The error is compared as a beginning only, because the message about nesting goes on with
    // the bound. The 600 arrays lie beyond the 512 levels that are read.
    const struct {
        const char *name;
        QByteArray bytes;
        QString error;
    } cases[] = {
        { "no root", "Database=/home/me/Bookmarks.rsd\n", u"Not a plist file"_s },
        { "binary cut short", truncatedBinary, u"Not a plist file"_s },
        { "nested past the bound", "<plist>\n<dict>\n" + QByteArray("<array>").repeated(600) + "\n</dict>\n</plist>\n",
            u"Not a plist file: nested deeper than"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + u".plist"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();

        plist doc(path);
        ASSERT_TRUE(doc.error);
        // Kept because the refused save must leave the load error standing and not replace it with
        // one of its own.
        const QString loadError = doc.errorMessage;
        EXPECT_TRUE(loadError.startsWith(c.error)) << qPrintable(loadError);
        // An entry in the root would make the save worthwhile, yet the file on disk has to keep
        // its bytes.
        doc.root->SetString(u"a"_s, u"b"_s);
        doc.Save(true);
        EXPECT_TRUE(doc.error);
        EXPECT_EQ(doc.errorMessage, loadError);
        EXPECT_EQ(fileBytes(path), c.bytes);
    }
    // A file that does not exist yet is no file that failed: saving makes it.
    plist fresh(dir.filePath(u"new.plist"_s));
    // A new document has its error set as well, so the flag by itself cannot be what forbids
    // saving.
    ASSERT_TRUE(fresh.error);
    fresh.Save();
    EXPECT_FALSE(fresh.error) << qPrintable(fresh.errorMessage);
    EXPECT_TRUE(QFile::exists(dir.filePath(u"new.plist"_s)));
}

TEST(PlistSave, BinaryDocumentIsWrittenBackAsBinary)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Bookmarks.plist"_s);
    ASSERT_TRUE(QFile::copy(corpusDir(u"plist"_s) + u"/ddplist-test1-binary.bplist.plist"_s, path));
    plist doc(path);
    ASSERT_FALSE(doc.error);
    EXPECT_TRUE(doc.isBinary);
    EXPECT_EQ(doc.org, path);
    // The XML copy lies next to the original, with " temp" added to its name, and org remembers
    // where the binary goes.
    EXPECT_EQ(doc.savePath, path + u" temp"_s);
    EXPECT_TRUE(fileBytes(doc.savePath).startsWith("<?xml"));
    EXPECT_EQ(doc.root->GetString(u"key&B"_s), u"value&B"_s);

    // Characters that XML must escape, to show that the detour through the XML copy leaves no
    // entities in the binary file.
    doc.root->SetString(u"keyA"_s, u"new <value> & more"_s);
    doc.root->child(u"array"_s)->AppendString(u"appended"_s);
    doc.Save();
    EXPECT_FALSE(doc.error) << qPrintable(doc.errorMessage);
    EXPECT_TRUE(fileBytes(path).startsWith("bplist00"));
    // A plain Save keeps the XML copy for further saves; it goes with Cleanup or with Save(true).
    EXPECT_TRUE(QFile::exists(doc.savePath));
    const auto reference = plistlibTree(path);
    ASSERT_TRUE(reference.has_value());
    // plistlib reads the binary file itself, so this check does not depend on the conversion plist
    // uses for loading.
    expectSameTree(canonicalTree(*doc.root), *reference);

    doc.Cleanup();
    EXPECT_FALSE(QFile::exists(doc.savePath));
    // Loaded after the cleanup, so the value can come only from the binary file.
    plist again(path);
    EXPECT_EQ(again.root->GetString(u"keyA"_s), u"new <value> & more"_s);
    again.Save(true);
    EXPECT_FALSE(QFile::exists(again.savePath));
    EXPECT_TRUE(fileBytes(path).startsWith("bplist00"));
}
