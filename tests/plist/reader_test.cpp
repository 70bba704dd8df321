/*
 * Writes small property lists to temporary files, loads them with plist and checks the resulting
 * tree, header lines, paths and error state. TextFile puts the bytes on disk and flat folds the
 * loaded tree into one line, so most expectations are plain strings. The tests also fix what a
 * document looks like after a failed load: an error message and a root without entries, whose
 * rootClass tells a file that does not exist from one that is no property list.
 */
#include "plisttree.h"

#include "plist/plist.h"
#include "support/messagesink.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The tree in one line: key=type:value for scalars, key={...} and key=[...] for containers.
QString flat(plistDict &node)
{
    QStringList parts;
    for (const QString &key : node.keys()) {
        const QString type = node.GetType(key);
        // Array elements go without their key, since their position in the line already tells it:
        // [string:a;string:b].
        QString part = node.isArray ? QString() : key + u'=';
        if (type == u"dict"_s)
            part += u'{' + flat(*node.child(key)) + u'}';
        else if (type == u"array"_s)
            part += u'[' + flat(*node.child(key)) + u']';
        else
            part += type + u':' + node.GetValue(key);
        parts << part;
    }
    return parts.join(u';');
}

// The root dictionary is left open here, so a body starts with its first key. Several bodies never
// close it, which the reader must accept.
const QByteArray header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";

struct TextFile {
    explicit TextFile(const QByteArray &bytes)
    {
        // The QFile is local, so it is flushed and closed when the constructor ends, before a
        // plist opens the path.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    // Must stay ahead of path, whose initializer calls it; members are initialized in the order of
    // their declaration. The directory and the file in it are removed with this object, so it has
    // to outlive the use of the path.
    QTemporaryDir dir;
    QString path = dir.filePath(u"Test.plist"_s);
};

} // namespace

TEST(PlistReader, Cases)
{
    // Each body follows the header above, and the tree is what flat gives for it. A line break
    // inside a text is held as CR whatever the file uses: "first\nsecond" becomes "first\rsecond".
    // Keys match without regard to case, so the key A after a leaves one entry, spelled A and
    // holding the later value. Tag names match in any case too, but an unknown type keeps its
    // spelling, as String does. When the stream ends early, the entries read so far remain and no
    // error is set.
    const struct {
        const char *name;
        QByteArray body;
        QString tree;
    } cases[] = {
        { "tabs, LF", "\t<key>a</key>\n\t<dict>\n\t\t<key>b</key>\n\t\t<integer>5</integer>\n\t</dict>\n</dict>\n",
            u"a={b=integer:5}"_s },
        { "CR", "\t<key>a</key>\r\t<dict>\r\t\t<key>b</key>\r\t\t<integer>5</integer>\r\t</dict>\r</dict>\r",
            u"a={b=integer:5}"_s },
        { "CR LF", "\t<key>a</key>\r\n\t<dict>\r\n\t\t<key>b</key>\r\n\t\t<integer>5</integer>\r\n\t</dict>\r\n</dict>",
            u"a={b=integer:5}"_s },
        { "key and value on one line", "\t<key>Location</key><string>/Users/me/Bookmarks.rsd</string>\n</dict>\n",
            u"Location=string:/Users/me/Bookmarks.rsd"_s },
        { "empty string", "\t<key>e</key>\n\t<string></string>\n</dict>\n", u"e=string:"_s },
        { "tags on consecutive lines hold one CR", "\t<key>e</key>\n\t<string>\n</string>\n</dict>\n",
            u"e=string:\r"_s },
        { "value over two lines", "\t<key>s</key>\n\t<string>first\nsecond</string>\n</dict>\n",
            u"s=string:first\rsecond"_s },
        { "entities", "\t<key>a&amp;b</key>\n\t<string>a &lt;b&gt; &amp; c &quot;&#x20AC;&#8364; AT&T</string>\n",
            u"a&b=string:a <b> & c \"€€ AT&T"_s },
        { "data over three lines",
            "\t<key>d</key>\n\t<data>\n\tAAAA\n\tBBBB\n\t</data>\n\t<key>n</key>\n\t<integer>1</integer>\n",
            u"d=data:AAAABBBB;n=integer:1"_s },
        { "empty dict goes on", "\t<key>w</key>\n\t<dict/>\n\t<key>n</key>\n\t<true/>\n\t<key>f</key>\n\t<false/>\n",
            u"w={};n=boolean:true;f=boolean:false"_s },
        { "array of mixed elements",
            "\t<key>l</key>\n\t<array>\n\t\t<string>a</string>\n\t\t<dict>\n\t\t\t<key>k</key>\n\t\t\t<true/>\n"
            "\t\t</dict>\n\t\t<string>b</string>\n\t</array>\n</dict>\n",
            u"l=[string:a;{k=boolean:true};string:b]"_s },
        { "blank line and long value in an array",
            "\t<key>l</key>\n\t<array>\n\t\t<string>a</string>\n\n\t\t<string>x\ny</string>\n\t\t<array/"
            ">\n\t\t<string>b</string>\n\t</array>\n",
            u"l=[string:a;string:x\ry;[];string:b]"_s },
        { "self-closing scalar", "\t<key>s</key>\n\t<string/>\n\t<key>n</key>\n\t<integer>2</integer>\n",
            u"s=string:;n=integer:2"_s },
        { "unknown element and letter case", "\t<key>u</key>\n\t<uid>7</uid>\n\t<KEY>c</KEY>\n\t<String>x</String>\n",
            u"u=uid:7;c=String:x"_s },
        { "comments change nothing", "\t<key>a</key>\n\t<!-- note -->\n\t<string>1</string>\n</dict>\n",
            u"a=string:1"_s },
        { "a repeated key replaces the entry", "\t<key>a</key>\n\t<dict/>\n\t<key>A</key>\n\t<string>2</string>\n",
            u"A=string:2"_s },
        { "compact lines", "\t<key>a</key><array><string>1</string><string>2</string></array><key>b</key><false/>\n",
            u"a=[string:1;string:2];b=boolean:false"_s },
        { "stream ends inside a dictionary",
            "\t<key>a</key>\n\t<string>1</string>\n\t<key>b</key>\n\t<dict>\n\t\t<key>c</key>\n",
            u"a=string:1;b={}"_s },
        { "stream ends inside a value", "\t<key>a</key>\n\t<string>open\nmore", u"a=string:open\rmore"_s },
        // Spaces indent as tabs do, but a text's further lines keep every character.
        { "two spaces", "  <key>a</key>\n  <dict>\n    <key>b</key>\n    <integer>5</integer>\n  </dict>\n</dict>\n",
            u"a={b=integer:5}"_s },
        { "spaces and tabs mixed", " \t <key>a</key>\n\t  <array>\n  \t<true/>\n\t  </array>\n",
            u"a=[boolean:true]"_s },
        { "a text's further lines keep their spaces and tabs",
            "  <key>s</key>\n  <string>first\n    second\n\tthird\n  </string>\n  <key>n</key>\n  "
            "<integer>1</integer>\n",
            u"s=string:first\r    second\r\tthird\r  ;n=integer:1"_s },
        { "a data value's lines are indented", "  <key>d</key>\n  <data>\n    AAAA\n    BBBB\n  </data>\n",
            u"d=data:AAAABBBB"_s },
    };
    // Created before the loop and checked after it, so one check covers the messages of all cases.
    MessageSink sink;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TextFile file(header + c.body);
        plist doc(file.path);
        EXPECT_FALSE(doc.error) << qPrintable(doc.errorMessage);
        EXPECT_EQ(flat(*doc.root), c.tree);
        // The root is named by the reader; no element in the file carries that name.
        EXPECT_EQ(doc.root->name, u"root"_s);
    }
    EXPECT_TRUE(sink.messages().isEmpty());
}

TEST(PlistReader, HeaderLinesEndWithTheRootLine)
{
    TextFile file(header + "\t<key>a</key>\n\t<integer>1</integer>\n</dict>\n</plist>\n");
    plist doc(file.path);
    // The line that opens the root counts as the last header line, while the key lines after it
    // belong to the tree.
    EXPECT_EQ(doc.headers,
        (QStringList { u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"_s, u"<plist version=\"1.0\">"_s, u"<dict>"_s }));
    EXPECT_EQ(doc.savePath, file.path);
    EXPECT_FALSE(doc.isBinary);
}

TEST(PlistReader, RootWithoutContentIsNotAPlist)
{
    // None of the three texts has a line that is exactly <dict>: the first closes the element at
    // once, the second puts everything on one line and the third indents it.
    for (const QByteArray &text : { QByteArray("<plist version=\"1.0\">\n<dict/>\n</plist>\n"),
             QByteArray("<plist><dict><key>a</key></dict></plist>\n"), QByteArray("\t<dict>\n</dict>\n") }) {
        SCOPED_TRACE(text.constData());
        TextFile file(text);
        plist doc(file.path);
        EXPECT_TRUE(doc.error);
        EXPECT_EQ(doc.errorMessage, u"Not a plist file"_s);
        EXPECT_EQ(doc.root->count(), 0);
        // A null rootClass sets this state apart from a file that does not exist, where the root
        // still points to its document.
        EXPECT_EQ(doc.root->rootClass, nullptr);
        // With no root found, all lines end up in the headers, so joining them gives the whole
        // text back.
        EXPECT_EQ(doc.headers.join(u'\n') + u'\n', QString::fromUtf8(text));
    }
}

TEST(PlistReader, MissingFileGivesAnEmptyRootAndTheStandardHeader)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"none.plist"_s);
    plist doc(path);
    // The error is set although the document is usable: it has a root and the standard headers, so
    // it can be filled and saved as a new file.
    EXPECT_TRUE(doc.error);
    EXPECT_EQ(doc.errorMessage, path + u" does not exist"_s);
    EXPECT_EQ(doc.root->name, u"root"_s);
    EXPECT_EQ(doc.root->count(), 0);
    EXPECT_EQ(doc.root->rootClass, &doc);
    EXPECT_EQ(doc.headers, plist::standardHeaders());
    EXPECT_EQ(doc.headers.size(), 4);
    EXPECT_EQ(doc.savePath, path);
}

TEST(PlistReader, FallbackIsReadWhenTheFileIsMissing)
{
    TextFile fallback(header + "\t<key>a</key>\n\t<string>from fallback</string>\n</dict>\n");
    // The target lies in the fallback's directory but is never created, which is what makes the
    // reader turn to the second path.
    const QString target = fallback.dir.filePath(u"target.plist"_s);
    plist doc(target, fallback.path);
    EXPECT_FALSE(doc.error);
    EXPECT_EQ(doc.root->GetString(u"a"_s), u"from fallback"_s);
    // Content comes from the fallback, yet a save goes to the target and leaves the fallback as it
    // was.
    EXPECT_EQ(doc.savePath, target);
}

TEST(PlistReader, NestingDeeperThanTheBoundIsRefused)
{
    // 512 levels below the root are read; one more refuses the whole file, however it goes on.
    for (const int levels : { 512, 513, 5000 }) {
        SCOPED_TRACE(levels);
        QByteArray text = header;
        // Each round opens one dictionary named k inside the one before, so the innermost lies
        // exactly "levels" below the root.
        for (int i = 0; i < levels; ++i)
            text += "<key>k</key>\n<dict>\n";
        // An entry in the innermost dictionary, so that the deepest level has content to read.
        text += "<key>end</key>\n<true/>\n";
        for (int i = 0; i < levels; ++i)
            text += "</dict>\n";
        TextFile file(text + "</dict>\n</plist>\n");
        plist doc(file.path);
        if (levels <= 512) {
            EXPECT_FALSE(doc.error) << qPrintable(doc.errorMessage);
            int depth = 0;
            // Exists has to be asked first: child creates an entry that is not there, so following
            // it alone would never come to an end.
            for (plistDict *node = doc.root.get(); node->Exists(u"k"_s); node = node->child(u"k"_s))
                ++depth;
            EXPECT_EQ(depth, levels);
        } else {
            EXPECT_TRUE(doc.error);
            // The message names the bound and not the depth met, so 513 and 5000 levels give the
            // same text.
            EXPECT_EQ(doc.errorMessage, u"Not a plist file: nested deeper than 512 levels"_s);
            // Nothing of the levels read before the bound is kept.
            EXPECT_EQ(doc.root->count(), 0);
        }
    }
}
