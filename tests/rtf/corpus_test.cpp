#include "printers.h"
#include "recorder.h"
#include "rtf/rtfbytestream.h"
#include "rtf/rtfparser.h"
#include "support/corpus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Recorder parseFile(const QString &path)
{
    RtfByteStream stream(readFile(path));
    Recorder target;
    RtfParser parser;
    parser.Parse(stream, &target);
    return target;
}

QString normalised(const QString &text)
{
    static const QRegularExpression space(u"\\s+"_s);
    return QString(text).replace(space, u" "_s).trimmed();
}

// The plain text another converter extracts. Besides the text it writes a banner that ends in a line
// of dashes, remarks from "###" to the end of a line, and the name of each picture it saves; it saves
// them in its working folder, which is therefore a temporary one. It writes Latin-1.
QString referenceText(const QString &path)
{
    QTemporaryDir folder;
    QProcess unrtf;
    unrtf.setWorkingDirectory(folder.path());
    unrtf.start(u"/usr/bin/unrtf"_s, { u"--text"_s, path });
    if (!unrtf.waitForFinished(30000))
        return {};
    QString out = QString::fromLatin1(unrtf.readAllStandardOutput());
    const qsizetype banner = out.indexOf(u"-----------------\n"_s);
    if (banner >= 0)
        out.remove(0, banner + 18);
    static const QRegularExpression remarks(u"###[^\n]*|^pict\\d+\\.[a-z]+\\b"_s, QRegularExpression::MultilineOption);
    return out.remove(remarks);
}

QStringList filesIn(const QString &folder)
{
    QStringList paths;
    const QDir dir(corpusDir(folder));
    for (const QString &name : dir.entryList({ u"*.rtf"_s }, QDir::Files, QDir::Name))
        paths.append(dir.filePath(name));
    return paths;
}

} // namespace

TEST(RtfCorpus, EveryDocumentDeliversText)
{
    const QStringList files = filesIn(u"rtf"_s);
    ASSERT_FALSE(files.isEmpty()) << "no corpus under " << corpusDir().toStdString();
    // A document that holds nothing but a picture has no text to give.
    const QStringList pictureOnly = { u"pict-png-bin.rtf"_s, u"pict-png-hex.rtf"_s };
    for (const QString &path : files) {
        SCOPED_TRACE(path.toStdString());
        const Recorder target = parseFile(path);
        EXPECT_EQ(target.kinds().first(), Recorder::Event::Pre);
        EXPECT_EQ(target.kinds().last(), Recorder::Event::Post);
        EXPECT_NE(normalised(target.text()).isEmpty(), !pictureOnly.contains(QFileInfo(path).fileName()));
    }
}

TEST(RtfCorpus, BrokenDocumentsStillFinish)
{
    const QStringList files = filesIn(u"rtf-bad"_s);
    ASSERT_FALSE(files.isEmpty());
    for (const QString &path : files) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(parseFile(path).kinds().last(), Recorder::Event::Post);
    }
}

// Every real document gives the text its reader sees. Where another converter gets that text right the
// two agree; where it does not, the table says why, with a piece of our text where they differ.
TEST(RtfCorpus, DocumentsGiveTheTextTheirReaderSees)
{
    if (!QFile::exists(u"/usr/bin/unrtf"_s))
        GTEST_SKIP() << "unrtf is not installed";
    const char *const latin1 = "the other converter writes Latin-1, and drops or mangles every other character";
    const char *const links = "the other converter prints each link's address, not its text";
    const struct {
        const char *file;
        const char *differs; // why the texts differ, or nullptr when they agree
        QString shows;
    } documents[] = {
        { "aspose-hyperlinks.rtf", nullptr, {} },
        { "cp1251-cyrillic-bytes.rtf", latin1, u"УХВАЛА"_s },
        { "cp1251-table.rtf", latin1, u"У Х В А Л А"_s },
        { "cp950-deep-nesting.rtf",
            "as above, and the other converter loses text nested thousands of groups deep and prints link addresses",
            u"Re: Chinese Patent Application No. 999999999999.9"_s },
        { "credits-japanese-lproj.rtf", nullptr, {} },
        { "credits-textedit-cocoartf1038-links.rtf", links, u"Programming Ben Trask"_s },
        { "credits-textedit-cocoartf2578-links.rtf", links,
            u"Developed by Charlie Stigler, Steve Lambert, and you?"_s },
        { "credits-textedit-cocoartf824-macroman.rtf", "as above, and its list bullets come out as quotation marks",
            u"Programming: • Grayson Hansard From Concentrate Software"_s },
        { "formfields.rtf", nullptr, {} },
        { "libreoffice-unicode.rtf", latin1, u"柔道"_s },
        { "msftedit-small.rtf", nullptr, {} },
        { "pict-jpeg-unicode.rtf", latin1, u"M. Mažvydo g. 49A"_s },
        { "pict-mixed-phprtflite.rtf", nullptr, {} },
        { "pict-png-bin.rtf", nullptr, {} },
        { "pict-png-hex.rtf", nullptr, {} },
        { "pict-wmf-table-cp1252.rtf", nullptr, {} },
        { "richedit-surrogate-pair.rtf", latin1, u"Iñtërnâtiônàlizætiøn☃\U0001F4A9"_s },
        { "textedit-2003-mac-japanese.rtf", latin1, u"SuperCollider 3 シンセサーバー構造 copyright © 2002"_s },
        { "textedit-2003-mac-roman.rtf", nullptr, {} },
        { "textedit-cocoartf1504.rtf", nullptr, {} },
        { "textedit-cocoartf2709-uc0.rtf", latin1, u"≤ ≤"_s },
        { "textedit-cp936-chinese.rtf", latin1, u"印刷情况反映："_s },
        { "textedit-hyperlink.rtf", links, u"Second one is: github (real)"_s },
        { "textedit-pages-table.rtf", nullptr, {} },
        { "textedit-super-subscript.rtf", nullptr, {} },
        { "textedit-thai-fcharset222.rtf", latin1, u"ü เ ü ü เ"_s },
        { "txtextcontrol.rtf", latin1, u"<= ≤ 8804 >= ≥ 8805 Beta β 946"_s },
        { "word-cp1250-unbalanced.rtf", latin1, u"Proszę o zapoznanie się z poniższą klauzulą informacyjną."_s },
        { "word-cp932-japanese.rtf", latin1, u"これはテストです。"_s },
        { "word-cp936-uc2.rtf", latin1, u"测试"_s },
        { "word2002-small.rtf", latin1, u"Hello world in {RTF}…"_s },
        // The bullets are the Symbol font's \'b7: we give the code page's middle dot, where the Symbol
        // font draws a bullet.
        { "word2003-sample.rtf", "as above, and our list bullets are middle dots", u"list: · Item 1"_s },
        { "wordmac-japanese-cr-only.rtf", latin1, u"オープンソース・ソフトウエア"_s },
        // Symbol-font characters are private-use code points that only the Symbol font draws as letters.
        { "wordmac-symbol-font.rtf", "as above, and ours are the Symbol font's private-use code points",
            u"\uF041:A:GREEK"_s },
        { "wordmac-table-cr-only.rtf", nullptr, {} },
    };
    QStringList listed;
    for (const auto &document : documents) {
        SCOPED_TRACE(document.file);
        listed.append(QLatin1String(document.file));
        const QString path = corpusDir(u"rtf/"_s + QLatin1String(document.file));
        const QString ours = normalised(parseFile(path).text());
        const QString reference = normalised(referenceText(path));
        if (!document.differs) {
            EXPECT_EQ(ours, reference);
            continue;
        }
        EXPECT_NE(ours, reference) << "the texts agree now: compare them";
        EXPECT_TRUE(ours.contains(document.shows)) << ours.left(2000).toStdString();
    }
    // Every document of the corpus is listed, so that a new one is compared or explained.
    QStringList files;
    for (const QString &path : filesIn(u"rtf"_s))
        files.append(QFileInfo(path).fileName());
    EXPECT_EQ(listed, files);
}
