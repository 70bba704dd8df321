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

// The plain text another converter extracts, without the banner it prints first.
QString referenceText(const QString &path)
{
    QProcess unrtf;
    unrtf.start(u"/usr/bin/unrtf"_s, { u"--text"_s, path });
    if (!unrtf.waitForFinished(30000))
        return {};
    const QString out = QString::fromUtf8(unrtf.readAllStandardOutput());
    const qsizetype banner = out.indexOf(u"-----------------\n"_s);
    return banner < 0 ? out : out.mid(banner + 18);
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

// Plain documents as a text editor writes them give the same text as another converter extracts.
TEST(RtfCorpus, PlainDocumentsMatchAnotherConverter)
{
    if (!QFile::exists(u"/usr/bin/unrtf"_s))
        GTEST_SKIP() << "unrtf is not installed";
    const struct {
        const char *file;
        const char *excluded; // why the texts differ, or nullptr
    } cases[] = {
        { "credits-japanese-lproj.rtf", nullptr },
        { "textedit-2003-mac-roman.rtf", nullptr },
        { "textedit-cocoartf1504.rtf", nullptr },
        { "textedit-pages-table.rtf", "table cells run together: cell and row ends give no break" },
        { "textedit-super-subscript.rtf", nullptr },
        { "textedit-hyperlink.rtf", "fields are skipped whole; the other converter prints their addresses" },
        { "credits-textedit-cocoartf1038-links.rtf", "fields, as above" },
        { "credits-textedit-cocoartf2578-links.rtf", "fields, as above" },
        { "credits-textedit-cocoartf824-macroman.rtf", "fields, as above" },
        { "textedit-cocoartf2709-uc0.rtf", "the other converter drops Unicode escapes without substitutes" },
        { "textedit-cp936-chinese.rtf", "the other converter prints the escaped bytes undecoded" },
        { "textedit-thai-fcharset222.rtf", "the other converter prints the escaped bytes undecoded" },
        { "textedit-2003-mac-japanese.rtf", "the other converter prints the escaped bytes undecoded" },
    };
    for (const auto &c : cases) {
        if (c.excluded)
            continue;
        SCOPED_TRACE(c.file);
        const QString path = corpusDir(u"rtf/"_s + QLatin1String(c.file));
        EXPECT_EQ(normalised(parseFile(path).text()), normalised(referenceText(path)));
    }
}
