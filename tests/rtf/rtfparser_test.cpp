/*
 * Feeds short RTF fragments, and a few corpus documents, through the parser into a recording
 * target, then checks the text, the states, the order of calls and the parser's tables. Most tests
 * go through parse(), which hands back target and parser together so that both can be examined
 * after the run. The refusal and progress tests build the parser by hand, because they must set
 * something up before Parse starts. The last two tests use the state type alone.
 */
#include "printers.h"
#include "recorder.h"
#include "rtf/rtfbytestream.h"
#include "rtf/rtffont.h"
#include "rtf/rtfparser.h"
#include "support/corpus.h"

#include <QDate>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The parser can still write to its target after Parse has returned, as Test() does, so the two
// live and die together. The parser is declared last and is therefore destroyed first.
struct Parsed {
    Recorder target;
    RtfParser parser;
};

// The result is on the heap so that the target keeps the address given to the parser. The stream
// ends with this function, so callers may use the parser's tables afterwards but must not make it
// read on.
std::unique_ptr<Parsed> parse(const QByteArray &rtf)
{
    auto parsed = std::make_unique<Parsed>();
    RtfByteStream stream(rtf);
    parsed->parser.Parse(stream, &parsed->target);
    return parsed;
}

QString parsedText(const QByteArray &rtf)
{
    return parse(rtf)->target.text();
}

// A file that cannot be opened gives an empty string, which then fails a check for any text the
// document should show.
QString documentText(const char *file)
{
    QFile document(corpusDir(u"rtf/"_s + QLatin1String(file)));
    return document.open(QIODevice::ReadOnly) ? parsedText(document.readAll()) : QString();
}

// Expected font names depend on the machine. The lookup is in lower case, while the name is
// returned as it was spelled, which is how the state is expected to hold it.
QString installedOr(const QString &name, const QString &fallback)
{
    return RtfFont::installedFonts().contains(name.toLower()) ? name : fallback;
}

} // namespace

TEST(RtfParser, WritesTextAndCharacters)
{
    const struct {
        const char *rtf;
        QString text;
    } cases[] = {
        { R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Helvetica;}}\f0\fs24 Hello\par})", u"Hello\r"_s },
        { "a\\tab b\\~c", u"a bc"_s },
        { "\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote", u"—–•‘’“”"_s },
        { "\\{\\}\\\\", u"{}\\"_s },
        { "a\\par b\\line c\\\rd\\\ne", u"a\rb\rc\rd\re"_s },
        { "a\r\nb\x03"
          "c",
            u"abc"_s },
        { "x\\sect y\\page z\\column", u"xyz"_s }, // no breaks for these
        { "{\\*\\generator Word;}y", u"y"_s },
        { "{\\info{\\title T}{\\author A}}y", u"y"_s },
        { "{\\header H}{\\footerl F}y", u"y"_s },
        { "{\\wmetafile8 0100ff}y", u"y"_s },
        { "\\bin3 {}}x", u"x"_s },
        { "\\bin-2 ab", u"ab"_s },
        { "\\unknownword12 x\\B y", u"xy"_s },
        // Escapes: Mac OS Roman by default, then the document's code page.
        { "\\'e9", u"È"_s },
        { "\\mac\\'e9\\'d1", u"È—"_s },
        { "\\ansi\\'e9", u"é"_s },
        { "\\ansi caf\xE9", u"café"_s }, // raw bytes decode like escapes
        { "\\ansi\\ansicpg1251\\'e0\\'ff", u"ая"_s },
        { "\\ansi\\ansicpg437\\'e9", u"é"_s }, // unknown code page: unchanged
        { "\\ansi\\ansicpg936 \\'c4\\'e3\\'ba\\'c3", u"你好"_s }, // two-byte characters
        { "\\ansi\\ansicpg936 \\'c4", u"\uFFFD"_s },
        { "\\ansi\\ansicpg1361\\'41", u""_s }, // no converter for Johab
        { "{\\fonttbl{\\f0\\fcharset77 M;}}\\ansi\\f0\\'e9", u"È"_s }, // the font's charset switches
        // Unicode escapes and their substitutes.
        { "\\u8212\\'d1", u"—"_s },
        { "\\u8212?", u"—"_s },
        { "\\u8212 x", u"—"_s },
        { "\\u8212\\endash x", u"—x"_s }, // a control word is one substitute
        { "{\\uc3\\u8212 a}b", u"—b"_s }, // substitutes end with their group
        { "\\uc0\\u8804\\u8805 ", u"≤≥"_s },
        { "\\uc2\\u12354\\'82\\'a0x", u"あx"_s },
        { "{\\uc0\\u8804}\\u8805\\'3fx", u"≤≥x"_s }, // the skip count ends with its group
        { "\\u-4064\\'3f", u"\uF020"_s }, // negative means above U+7FFF
        { "\\u-10179\\'3f\\u-9047\\'3f", u"\U0001F4A9"_s }, // a pair of halves
        { "\\u-10179\\'3f x", u"\uFFFD x"_s },
        { "\\u-10179\\'3f", u"\uFFFD"_s },
        { "\\u-9047\\'3f", u"\uFFFD"_s },
        { "\\u1114112\\'3f\\u-40000?", u"\uFFFD\uFFFD"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rtf);
        EXPECT_EQ(parsedText(c.rtf), c.text);
    }
}

// Cases where reading the document as written gives text that no reader of it would see, each with a
// real document that shows it.
TEST(RtfParser, GivesTheTextAReaderSees)
{
    const struct {
        const char *rtf;
        QString text;
        const char *document; // or nullptr when no real document shows the case
        QString documentShows;
        QString documentNeverShows;
    } cases[] = {
        { "{\\rtf1{\\*\\generator x;}Hi}X", u"Hi"_s, "richedit-surrogate-pair.rtf", u"Iñtërnâtiônàlizætiøn"_s,
            QString(QChar(0)) },
        { "See {\\field{\\*\\fldinst HYPERLINK \"http://x/\"}{\\fldrslt github}} now", u"See github now"_s,
            "credits-textedit-cocoartf2578-links.rtf", u"Developed by Charlie Stigler, Steve Lambert, and you?"_s,
            u"HYPERLINK"_s },
        { "{\\field{\\fldinst PAGE}{\\fldrslt 7}}", u"7"_s, "credits-textedit-cocoartf1038-links.rtf", u"Dag Ågren"_s,
            u"http"_s },
        { "{\\pict\\pngblip 89504e47}{\\*\\shppict{\\pict 00}}{\\nonshppict{\\pict\\wmetafile8 01}}x", u"x"_s,
            "pict-png-hex.rtf", QString(), u"89504e47"_s },
        { "\\uc1 Ma\\u382?vydo", u"Mažvydo"_s, "pict-jpeg-unicode.rtf", u"M. Mažvydo g. 49A"_s, u"ž?"_s },
        { "\\uc2 \\u12458\r\n\\'83\\'49", u"オ"_s, "wordmac-japanese-cr-only.rtf", u"オープンソース"_s, u"É"_s },
        { "\\u-10179?\\u-9047?", u"\U0001F4A9"_s, "richedit-surrogate-pair.rtf", u"\u2603\U0001F4A9\r"_s, u"?"_s },
        { "{\\stylesheet{\\s1\\b Nag\\'b3\\'f3wek 1;}{\\s2\\u322?\\par\\field x;}}\\s1 Title\\s2 !", u"Title!"_s,
            nullptr, {}, {} },
        { "\\intbl One\\cell Two\\cell\\row \\cell\\cell Three\\cell\\row", u"One\tTwo\r\t\tThree\r"_s,
            "textedit-pages-table.rtf", u"A1\tB1\tC1\r"_s, u"A1B1"_s },
        { "\\ansi\\ansicpg874\\'a1\\'80{\\fonttbl{\\f1\\fcharset222 Thonburi;}}\\f1\\'e0", u"ก€เ"_s,
            "textedit-thai-fcharset222.rtf", u"เ"_s, u"à"_s },
        { "\\mac\\ansicpg10001\\'83\\'49{\\fonttbl{\\f1\\fcharset78 Osaka;}}\\ansi\\f1\\'82\\'a0", u"オあ"_s,
            "textedit-2003-mac-japanese.rtf", u"SuperCollider 3 シンセサーバー構造"_s, u"É"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rtf);
        EXPECT_EQ(parsedText(c.rtf), c.text);
        if (!c.document)
            continue;
        const QString document = documentText(c.document);
        EXPECT_TRUE(document.contains(c.documentShows)) << c.document;
        EXPECT_FALSE(document.contains(c.documentNeverShows)) << c.document;
    }
}

TEST(RtfParser, DatesFollowTheLocale)
{
    const QString date = QLocale().toString(QDate::currentDate(), QLocale::LongFormat);
    EXPECT_EQ(parsedText("\\chdate|\\chdpl"), date + u'|' + date);
    EXPECT_EQ(parsedText("\\chdpa"), QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    // The clock moves on between the parse and the check, so no exact time can be expected.
    EXPECT_FALSE(parsedText("\\chtime").isEmpty());
}

TEST(RtfParser, SendsTheStateAfterEveryControlWord)
{
    auto parsed = parse("{\\b\\i x}y\\nothing");
    using E = Recorder::Event;
    // A word the parser does not know still sends a state, hence the one after the second write.
    // The closing brace sends none, but it does end the run of text, so x and y arrive as two
    // writes.
    EXPECT_EQ(
        parsed->target.kinds(), (QList<E::Kind> { E::Pre, E::State, E::State, E::Write, E::Write, E::State, E::Post }));

    Recorder refusing;
    refusing.accept = false;
    RtfByteStream stream { QByteArray("\\b text") };
    RtfParser parser;
    parser.Parse(stream, &refusing);
    // After a refusal nothing more is sent, not even the closing Postprocess call.
    EXPECT_EQ(refusing.kinds(), QList<E::Kind> { E::Pre });
}

TEST(RtfParser, Formatting)
{
    auto bold = parse("{\\b Bold} plain \\b0 x");
    EXPECT_TRUE(bold->target.stateOf(u"Bold"_s).bold);
    // Closing a group sends nothing: the text after it keeps the state last sent.
    EXPECT_TRUE(bold->target.stateOf(u" plain "_s).bold);
    EXPECT_FALSE(bold->target.stateOf(u"x"_s).bold);

    auto hello = parse(R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Helvetica;}}\f0\fs24 Hello\par})");
    EXPECT_EQ(hello->target.stateOf(u"Hello"_s).font, installedOr(u"Helvetica"_s, u"System"_s));
    // \fs counts half points, so 24 gives 12 and the 23 further down gives 11.5.
    EXPECT_EQ(hello->target.stateOf(u"Hello"_s).textsize, 12);
    EXPECT_EQ(hello->parser.rtfversion(), 1);

    // A group gives back the state it found, also when it held a group that was skipped.
    auto skipped = parse("{\\b x{\\*\\g y}} \\i z");
    EXPECT_FALSE(skipped->target.stateOf(u"z"_s).bold);
    EXPECT_TRUE(skipped->target.stateOf(u"z"_s).italic);
    auto tables
        = parse("{\\rtf1{\\fonttbl{\\f0 A;}}{\\colortbl;}{\\stylesheet{\\s1 B;}}{\\info x}{\\*\\g}{\\header h}x");
    // The outermost group is left open, so one level remains above the base. Each table, skipped
    // group and header inside it must give back exactly the level it took, or the depth would not
    // end at 2.
    EXPECT_EQ(tables->parser.depth(), 2);

    // Each letter marks the state at its place, so the letters must differ: stateOf stops at the
    // first match. There are no groups here, so settings carry over from letter to letter until a
    // word changes them. \expnd counts quarter points, which turns -8 into -2.
    auto words = parse("\\fs23 a\\expnd-8 b\\qc c\\qr d\\qj e\\pard f\\ul\\outl\\shad\\caps\\smcaps g\\plain h"
                       "\\uld i\\ulnone j\\b2 k");
    const Recorder &t = words->target;
    EXPECT_EQ(t.stateOf(u"a"_s).textsize, 11.5);
    EXPECT_EQ(t.stateOf(u"b"_s).expanded, -2);
    EXPECT_EQ(t.stateOf(u"c"_s).alignment, 2);
    EXPECT_EQ(t.stateOf(u"d"_s).alignment, 3);
    EXPECT_EQ(t.stateOf(u"e"_s).alignment, 4);
    EXPECT_EQ(t.stateOf(u"f"_s).alignment, 1);
    const RtfState g = t.stateOf(u"g"_s);
    EXPECT_TRUE(g.underline && g.outline && g.shadow && g.capitals && g.smallcapitals);
    const RtfState h = t.stateOf(u"h"_s);
    EXPECT_FALSE(h.underline || h.outline || h.shadow || h.capitals || h.smallcapitals);
    EXPECT_EQ(h.textsize, 11.5); // plain keeps the size
    EXPECT_TRUE(t.stateOf(u"i"_s).underline);
    EXPECT_FALSE(t.stateOf(u"j"_s).underline);
    EXPECT_FALSE(t.stateOf(u"k"_s).bold); // a flag is on only for 1
}

TEST(RtfParser, FontsColoursAndEncodings)
{
    // The lone semicolon that opens the table is entry 0, so \cf1 means 10, 20, 30 and \cb2 means
    // 1, 2, 3. An index used before the table exists, or one past its end such as 9, gives black.
    auto colours = parse("\\cf2 a{\\colortbl;\\red10\\green20\\blue30;\\red1\\green2\\blue3;}\\cf1\\cb2 b\\cf9 c");
    EXPECT_EQ(colours->target.stateOf(u"a"_s).foregroundcolor, QColor(0, 0, 0));
    EXPECT_EQ(colours->target.stateOf(u"b"_s).foregroundcolor, QColor(10, 20, 30));
    EXPECT_EQ(colours->target.stateOf(u"b"_s).backgroundcolor, QColor(1, 2, 3));
    EXPECT_EQ(colours->target.stateOf(u"c"_s).foregroundcolor, QColor(0, 0, 0));

    // Before the table is read, font 1 is unknown and System is used. The b has no font word after
    // the table, yet it already takes font 1. The family decides the replacement for these names:
    // fmodern leads to Courier and fnil to Geneva, or to System where those are not installed.
    auto fonts = parse("\\f1 a\\deff1{\\fonttbl{\\f0\\fnil X;}{\\f1\\fmodern Y;}}b\\f0 c");
    EXPECT_EQ(fonts->target.stateOf(u"a"_s).font, u"System"_s);
    EXPECT_EQ(fonts->target.stateOf(u"b"_s).font, installedOr(u"Courier"_s, u"System"_s));
    EXPECT_EQ(fonts->target.stateOf(u"c"_s).font, installedOr(u"Geneva"_s, u"System"_s));

    // A font table cut short by the end of the input is dropped.
    EXPECT_EQ(parse("{\\fonttbl{\\f0 A;}")->parser.fonttable(), nullptr);

    // An unsupported code page such as 437 leaves the encoding set before it, here 1251, and
    // \deflang does not touch the encoding at all.
    auto encodings = parse("\\ansi a\\ansicpg1251 b\\ansicpg437 c\\mac d\\pca e\\deflang1033 f");
    EXPECT_EQ(encodings->target.stateOf(u"a"_s).encoding, RtfState::Windows1252);
    EXPECT_EQ(encodings->target.stateOf(u"b"_s).encoding, RtfState::Windows1251);
    EXPECT_EQ(encodings->target.stateOf(u"c"_s).encoding, RtfState::Windows1251);
    EXPECT_EQ(encodings->target.stateOf(u"d"_s).encoding, RtfState::MacRoman);
    EXPECT_EQ(encodings->target.stateOf(u"e"_s).encoding, RtfState::Windows1252);
    EXPECT_EQ(encodings->target.stateOf(u"f"_s).encoding, RtfState::Windows1252);
    // This name does not tell how bytes are decoded. It also reads ansi for a document without any
    // character set word, as the table dump below shows, although such a document starts out in
    // Mac OS Roman.
    EXPECT_EQ(encodings->parser.encoding(), u"ansi"_s);
}

TEST(RtfParser, AppliesStylesAfterTheirBaseStyles)
{
    // The base style goes first, so \fs30 overrides its \fs20 and gives 15, while the italic that
    // only the base sets remains. The reverse order would end at 10.
    auto chain = parse("{\\stylesheet{\\s0\\fs20\\i Normal;}{\\s1\\sbasedon0\\fs30 Heading;}}\\s1 x");
    EXPECT_EQ(chain->target.stateOf(u"x"_s).textsize, 15);
    EXPECT_TRUE(chain->target.stateOf(u"x"_s).italic);
    ASSERT_EQ(chain->parser.stylesheets().size(), 2);

    // A style based on itself is applied once, and the undefined \s9 must do no harm.
    auto self = parse("{\\stylesheet{\\s1\\sbasedon1\\b Self;}}\\s1 x\\s9 y");
    EXPECT_TRUE(self->target.stateOf(u"x"_s).bold);

    // A cycle of base styles stops at the first style already being applied.
    auto cycle = parse("{\\stylesheet{\\s1\\sbasedon2\\b A;}{\\s2\\sbasedon3\\i B;}{\\s3\\sbasedon1\\ul C;}}\\s1 x");
    const RtfState x = cycle->target.stateOf(u"x"_s);
    EXPECT_TRUE(x.bold && x.italic && x.underline);

    // A long chain costs no recursion (numbered from 1000: 222 means "no style").
    QByteArray sheet = "{\\stylesheet{\\s1000\\b Base;}";
    // This makes 20001 styles, each based on the one before. Only the first sets bold, so the
    // check holds only if the whole chain was followed.
    for (int i = 1001; i <= 21000; ++i)
        sheet += "{\\s" + QByteArray::number(i) + "\\sbasedon" + QByteArray::number(i - 1) + " S;}";
    auto deep = parse(sheet + "}\\s21000 x");
    EXPECT_TRUE(deep->target.stateOf(u"x"_s).bold);
}

TEST(RtfParser, DumpsItsTables)
{
    auto parsed = parse("{\\fonttbl{\\f0\\fswiss Helvetica;}}{\\colortbl;\\red255\\green0\\blue0;}"
                        "{\\stylesheet{\\s2\\ql\\b\\fs28 Heading 2;}{Empty;}}");
    // Test() writes to the same target as the parse did, so the earlier events are removed to
    // leave the dump alone.
    parsed->target.events.clear();
    parsed->parser.Test();
    // In a style's line the number, the name and a final figure run together; the figure is one
    // less than the count of its words. Heading 2 has three words and ends in 2, Empty has none
    // and ends in -1. A style without \s is listed as 222.
    EXPECT_EQ(parsed->target.text(),
        u"\r\rFonttable\r0 fswiss Helvetica\r"
        u"\r\rColortable\rFF0000\rFF0000\r"
        u"\r\rStylesheets\r2 Heading 22\rql\rb\rfs\r222 Empty-1\r"
        u"\r\rEncoding ansi"_s);
}

TEST(RtfParser, ReportsProgressAndStopsOnCancel)
{
    struct Bar : RtfProgress {
        void setMaximum(int m) override { maximum = m; }
        void setValue(int v) override { values.append(v); }
        int maximum = 0;
        QList<int> values;
    } bar;
    RtfByteStream stream { QByteArray(1000, 'a') };
    Recorder target;
    RtfParser parser;
    parser.SetProgressBar(&bar);
    int calls = 0;
    // The check is asked once for each of these bytes, and call 501 is the first to say stop, so
    // 500 letters are delivered. That is half of the 1000 bytes: the bar gets one value per whole
    // percent, 50 in all, and the target is still closed with Postprocess.
    parser.SetCancelCheck([&calls] { return ++calls > 500; });
    parser.Parse(stream, &target);
    EXPECT_EQ(bar.maximum, 100);
    EXPECT_EQ(bar.values.size(), 50);
    EXPECT_EQ(bar.values.last(), 50);
    EXPECT_EQ(target.text().size(), 500);
    EXPECT_EQ(target.kinds().last(), Recorder::Event::Post);
}

// Broken documents: whatever was read is delivered and the target is always finished.
TEST(RtfParser, SurvivesBadInput)
{
    // At this depth a parser that called itself for each group would risk running out of stack.
    const QByteArray deep = QByteArray(100000, '{') + "deep" + QByteArray(100000, '}');
    const QByteArray deepOpen = QByteArray(100000, '{') + "open";
    const QByteArray deepSkipped = QByteArray("{\\*").repeated(100000) + "gone";
    const struct {
        QByteArray rtf;
        QString text;
    } cases[] = {
        { "{{{a", u"a"_s },
        { "a}b", u"a"_s },
        { "}}}", u""_s },
        { "{a\\", u"a"_s },
        { "{a\\bin999 xyz}", u"a"_s },
        { "{a\\'", u"a\u0000"_s },
        { "{a\\u", u"a\u0001"_s },
        { "{\\fs123456789012345678901234567890 a}", u"a"_s },
        { "{\\uc2147483647\\u65\\'41\\'42", u"A"_s },
        { deep, u"deep"_s },
        { deepOpen, u"open"_s },
        { deepSkipped, u""_s },
        { "{\\fonttbl{\\f0{{{", u""_s },
        { "{\\stylesheet{\\s1{{", u""_s },
        { "{\\colortbl\\red", u""_s },
    };
    for (const auto &c : cases) {
        // Some inputs run to hundreds of thousands of bytes, so the trace shows only their start.
        SCOPED_TRACE(c.rtf.left(40).toStdString());
        auto parsed = parse(c.rtf);
        EXPECT_EQ(parsed->target.text(), c.text);
        EXPECT_EQ(parsed->target.kinds().last(), Recorder::Event::Post);
    }
}

TEST(RtfState, PlainClearsOnlyTheCharacterStyles)
{
    RtfState state;
    state.bold = state.italic = state.underline = state.outline = state.shadow = true;
    state.capitals = state.smallcapitals = true;
    state.expanded = 2;
    state.font = u"Serif"_s;
    state.textsize = 9;
    state.foregroundcolor = Qt::red;
    state.encoding = RtfState::Windows1251;
    state.alignment = 3;
    // The copy is taken before SetPlain and then only the cleared fields are changed in it, so the
    // comparison also notices a font, size, colour or alignment that should have been kept.
    RtfState expected = state;
    state.SetPlain();
    expected.bold = expected.italic = expected.underline = expected.outline = expected.shadow = false;
    expected.capitals = expected.smallcapitals = false;
    expected.expanded = 0;
    EXPECT_TRUE(state == expected);
    EXPECT_TRUE(state.Clone() == state);
}

TEST(RtfState, DecodesCodePointsAndBytes)
{
    const std::pair<qint32, QString> points[] = {
        { 0x41, u"A"_s },
        { 0x2014, u"—"_s },
        { 0x1F4A9, u"\U0001F4A9"_s },
        { -1, u"\uFFFD"_s },
        { 0xD800, u"\uFFFD"_s },
        { 0x110000, u"\uFFFD"_s },
    };
    for (const auto &[code, text] : points)
        EXPECT_EQ(RtfState::DecodeUnicode(code), text) << code;

    RtfState state;
    EXPECT_EQ(state.Decode(0xA5), u"•"_s); // Mac OS Roman
    // The name is recognised in capitals too, and byte 80 then decodes as Windows-1252.
    state.SetEncoding("ANSI", 0);
    EXPECT_EQ(state.Decode(0x80), u"€"_s);
    state.SetEncoding("fcharset", 136);
    EXPECT_EQ(state.encoding, RtfState::Big5);
    state.SetEncoding("fcharset", 2); // a symbol font keeps the encoding
    EXPECT_EQ(state.encoding, RtfState::Big5);
}
