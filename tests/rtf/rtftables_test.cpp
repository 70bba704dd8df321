/*
 * Feeds small pieces of RTF to the readers of the font table, the colour table and a style sheet
 * entry, then checks the lists they fill, the lookups over them and, for fonts and colours, the
 * RTF they write back. Each input starts inside its group, so a closing brace without a partner
 * ends the table or entry, and reading on from the stream shows where the reader stopped. Fonts
 * and colours hold an entry 0 that count leaves out.
 */
#include "printers.h"
#include "rtf/rtfbytestream.h"
#include "rtf/rtfcolor.h"
#include "rtf/rtffont.h"
#include "rtf/rtfstylesheet.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The text is what follows the table's opening, and its unpaired brace closes the table; closed,
// when given, receives what parse returned.
RtfFont fontTable(const char *text, bool *closed = nullptr)
{
    RtfByteStream stream { QByteArray(text) };
    RtfFont font;
    const bool ok = font.parse(stream);
    if (closed)
        *closed = ok;
    return font;
}

// The expected font depends on the machine that runs the test. Nested calls spell out the order of
// choice: the named font, then the substitute, then System. The list is searched in lower case.
QString installedOr(const QString &name, const QString &fallback)
{
    return RtfFont::installedFonts().contains(name.toLower()) ? name : fallback;
}

} // namespace

TEST(RtfFont, ReadsEntriesWithAndWithoutBraces)
{
    bool closed = false;
    const RtfFont braced = fontTable(R"({\f0\froman\fcharset0 Times;}{\f1\fnil Zzz;}}after)", &closed);
    EXPECT_TRUE(closed);
    ASSERT_EQ(braced.count(), 2);
    // Index 0 is the placeholder, so \f0 sits at index 1 and \f1 at index 2, and the parallel
    // lists are one longer than count.
    EXPECT_EQ(braced.id, (QList<qint32> { 0, 0, 1 }));
    EXPECT_EQ(braced.name, (QStringList { {}, u"Times"_s, u"Zzz"_s }));
    EXPECT_EQ(braced.family, (QStringList { {}, u"froman"_s, u"fnil"_s }));
    EXPECT_EQ(braced.charset, (QList<qint32> { 0, 0, -1 }));
    // An entry without \fcharset reports -1, while an id that is not in the table reports 0.
    EXPECT_EQ(braced.getcharset(1), -1);
    EXPECT_EQ(braced.getcharset(9), 0);
    EXPECT_EQ(braced.getid(u"zzz"_s), 1);
    // An unknown name gives 0, which is also the id of Times here, so 0 alone does not prove a
    // match.
    EXPECT_EQ(braced.getid(u"Nowhere"_s), 0);

    const RtfFont bare = fontTable("\\f0\\fswiss\\fcharset0 Helvetica;\\f1\\FROMAN Times-Roman;}");
    ASSERT_EQ(bare.count(), 2);
    EXPECT_EQ(bare.name.at(2), u"Times-Roman"_s);
    EXPECT_EQ(bare.family.at(2), u"FROMAN"_s);
}

TEST(RtfFont, OddEntries)
{
    // A blank between two braced entries is a label: it renames the entry before it.
    EXPECT_EQ(fontTable("{\\f0 A;} {\\f1 B;}}").name, (QStringList { {}, u" "_s, u"B"_s }));
    // Groups inside an entry (alternative names, panose) are skipped whole.
    EXPECT_EQ(fontTable("{\\f0{\\*\\falt Other;}{\\*\\panose 020b}Real;}}").name.at(1), u"Real"_s);
    // A label before any entry goes to the placeholder.
    EXPECT_EQ(fontTable("Stray;{\\f3 X;}}").name.at(0), u"Stray"_s);

    // Starts as true so that the false must come from parse: the one brace closes the entry and
    // leaves the table open.
    bool closed = true;
    fontTable("{\\f0 Open;}", &closed);
    EXPECT_FALSE(closed);
}

TEST(RtfFont, ChoosesAnInstalledFontOrASubstitute)
{
    const RtfFont font = fontTable("{\\f0\\fswiss DejaVu Sans;}{\\f1\\fnil Zzz;}{\\f2\\froman Nope;}"
                                   "{\\f3 dejavu serif;}}");
    // The family picks the substitute: Helvetica for fswiss, Geneva for fnil or no family, Times
    // for froman. An unknown id goes straight to System.
    EXPECT_EQ(font.getfont(0), installedOr(u"DejaVu Sans"_s, installedOr(u"Helvetica"_s, u"System"_s)));
    EXPECT_EQ(font.getfont(1), installedOr(u"Geneva"_s, u"System"_s));
    EXPECT_EQ(font.getfont(2), installedOr(u"Times"_s, u"System"_s));
    EXPECT_EQ(font.getfont(3), installedOr(u"dejavu serif"_s, installedOr(u"Geneva"_s, u"System"_s)));
    EXPECT_EQ(font.getfont(7), u"System"_s);
}

TEST(RtfFont, WritesItselfBack)
{
    // Character set 0 is left out when writing, as is a missing family; 204 below is kept.
    EXPECT_EQ(
        fontTable("{\\f0\\fswiss\\fcharset0 Helvetica;}}").getstring(), u"{\\fonttbl{\\f0\\fswiss Helvetica;}}"_s);
    EXPECT_EQ(fontTable("{\\f2\\fcharset204 Cyr;}}").getstring(), u"{\\fonttbl{\\f2\\fcharset204 Cyr;}}"_s);

    // Added fonts are numbered from 1. Courier is given its family, fmodern, while Frutiger gets
    // fnil.
    RtfFont added;
    added.addfont(u"Courier"_s);
    added.addfont(u"Frutiger"_s);
    EXPECT_EQ(added.getstring(), u"{\\fonttbl{\\f1\\fmodern Courier;}{\\f2\\fnil Frutiger;}}"_s);
    EXPECT_EQ(added.getid(u"courier"_s), 1);
}

TEST(RtfColor, ReadsLooksUpAndWritesTheTable)
{
    RtfByteStream stream { QByteArray(";\\red255\\green0\\blue0;{\\*\\ignored 1;}\\blue255;}after") };
    RtfColor table;
    EXPECT_TRUE(table.parse(stream));
    // The reader took the closing brace and nothing behind it.
    EXPECT_EQ(stream.read(5), QByteArray("after"));
    const QColor black(0, 0, 0), red(255, 0, 0), magenta(255, 0, 255);
    ASSERT_EQ(table.count(), 3);
    EXPECT_EQ(table.c.at(0), black);
    EXPECT_EQ(table.getcolor(1), red);
    EXPECT_EQ(table.getcolor(2), magenta); // a missing component repeats the entry before
    EXPECT_EQ(table.getcolor(3), magenta); // added by the closing brace
    EXPECT_EQ(table.getcolor(0), black);
    EXPECT_EQ(table.getcolor(9), black);
    // Entries 2 and 3 are both magenta, and the lookup answers with the first; an unknown colour
    // gives 0.
    EXPECT_EQ(table.getid(magenta), 2);
    EXPECT_EQ(table.getid(QColor(1, 2, 3)), 0);
    EXPECT_EQ(table.getstring(),
        u"{\\colortbl;\\red255\\green0\\blue0;\\red255\\green0\\blue255;"
        u"\\red255\\green0\\blue255;}"_s);

    // Components are held within 0 to 255, so 300 becomes 255 and -4 becomes 0. Without a closing
    // brace no extra entry is added.
    RtfByteStream wild { QByteArray("\\red300\\green-4;") };
    RtfColor clamped;
    EXPECT_TRUE(clamped.parse(wild)); // the end of the input is no failure
    EXPECT_EQ(clamped.c, (QList<QColor> { QColor(255, 0, 0) }));
}

TEST(RtfStylesheet, ReadsOneEntry)
{
    RtfByteStream stream { QByteArray("\\s2\\sbasedon0\\snext2\\ql\\b\\fs28 Heading 2;}next") };
    RtfStylesheet style;
    style.Parse(stream);
    EXPECT_EQ(style.id, 2);
    EXPECT_EQ(style.sbasedon, 0);
    EXPECT_EQ(style.snext, 2);
    // Words that are not \s, \sbasedon or \snext go into two parallel lists, where a word without
    // a number, such as \ql, counts as 1.
    EXPECT_EQ(style.commands, (QByteArrayList { "ql", "b", "fs" }));
    EXPECT_EQ(style.parameters, (QList<qint32> { 1, 1, 28 }));
    EXPECT_EQ(style.label, u"Heading 2"_s);
    EXPECT_EQ(stream.read(4), QByteArray("next"));

    RtfByteStream unnumbered { QByteArray("\\ql Normal;}") };
    RtfStylesheet normal;
    normal.Parse(unnumbered);
    // Without \s the id stays None, but the label is still read.
    EXPECT_EQ(normal.id, RtfStylesheet::None);
    EXPECT_EQ(normal.label, u"Normal"_s);

    // A "\*" entry (a character style) is skipped to its closing brace.
    RtfByteStream starred { QByteArray("\\*\\cs10 \\additive Default;}next") };
    RtfStylesheet skipped;
    skipped.Parse(starred);
    EXPECT_EQ(skipped.id, RtfStylesheet::None);
    EXPECT_TRUE(skipped.commands.isEmpty());
    EXPECT_EQ(starred.read(4), QByteArray("next"));
}
