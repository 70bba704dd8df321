/*
 * Checks how title, keywords and description are read from page source and from raw page bytes,
 * and how character references in text are decoded. The tests run tables of small inputs and name
 * the current row in a trace, so a failure tells which input broke. Results land in slots of an
 * HTTPTags object, and append() has to create a slot before a reading can fill it. The reading
 * from bytes is held against decoding the whole page and reading that text, so that a shortcut on
 * the first path cannot drift from the second.
 */
#include "web/httptags.h"
#include "web/pagetext.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The table rows fill this by position, so the order of the fields matters. A field given as {} is
// a null QString, which compares equal to an empty one; rows therefore cannot tell null from
// empty.
struct Tags {
    QString title, keywords, description;
};

// Reads into an appended slot rather than slot 0, which a new HTTPTags already has. A reading that
// ignored its index would leave the appended slot empty and fill the wrong one.
Tags scan(const QString &source)
{
    HTTPTags tags;
    const qsizetype index = tags.append();
    GetTags(source, index, tags);
    // Slot 0 must still be blank after the reading. This is an EXPECT because the ASSERT macros
    // return without a value and so do not compile in a function that returns one.
    EXPECT_TRUE(tags.Title.at(0).isEmpty() && tags.Keywords.at(0).isEmpty() && tags.Description.at(0).isEmpty());
    return { tags.Title.at(index), tags.Keywords.at(index), tags.Description.at(index) };
}

} // namespace

// The rows fix the order of preference. A title element wins even when empty, while an empty meta
// tag gives way to a later one with content. Cards named og: beat those named twitter:, and both
// stand in only where the page has no title or description of its own, wherever in the head they
// come.
TEST(GetTags, ReadsTheHeadAsABrowserDoes)
{
    const struct {
        const char *name;
        QString source;
        // A row that ends in a bare {} expects all three fields to be empty, as where an unclosed
        // quote or comment swallows the title behind it.
        Tags expected;
    } cases[] = {
        { "plain head",
            u"<html><head><title> My Page </title><meta name=\"keywords\" content=\" a, b \">"
            "<meta name=\"description\" content=\"About it\"></head><body>x</body></html>"_s,
            { u"My Page"_s, u"a, b"_s, u"About it"_s } },
        { "any letter case", u"<HEAD><TITLE>Loud</TITLE><Meta NAME=\"Keywords\" CONTENT=\"k\">"_s,
            { u"Loud"_s, u"k"_s, {} } },
        { "title with attributes", u"<title lang=\"en\">Hello</title>"_s, { u"Hello"_s, {}, {} } },
        { "title entities decoded", u"<title>Fish &amp; Chips &quot;x&quot;</title>"_s,
            { u"Fish & Chips \"x\""_s, {}, {} } },
        { "description entities decoded, keywords kept",
            u"<meta name=\"keywords\" content=\"a &amp; b\"><meta name=\"description\" content=\"&Uuml;ber &amp; mehr\">"_s,
            { {}, u"a &amp; b"_s, u"\u00DCber & mehr"_s } },
        { "first title wins", u"<title>One</title><title>Two</title>"_s, { u"One"_s, {}, {} } },
        { "an empty first title still wins", u"<title></title><title>Two</title>"_s, {} },
        { "first keywords and description count",
            u"<meta name=\"keywords\" content=\"a\"><meta name=\"description\" content=\"d\">"
            "<meta name=\"keywords\" content=\"b\"><meta name=\"description\" content=\"e\">"_s,
            { {}, u"a"_s, u"d"_s } },
        { "a later empty tag wipes nothing out",
            u"<meta name=\"description\" content=\"About\"><meta name=\"keywords\" content=\"k\">"
            "<meta name=\"description\" content=\"\"><meta name=\"keywords\" content=\" \">"
            "<meta property=\"og:title\" content=\"Card\"><meta property=\"og:title\" content=\"\">"_s,
            { u"Card"_s, u"k"_s, u"About"_s } },
        { "an empty first tag gives way",
            u"<meta name=\"description\" content=\"\"><meta name=\"description\" content=\"Later\">"_s,
            { {}, {}, u"Later"_s } },
        { "single quotes", u"<meta name='keywords' content='k \"q\"'>"_s, { {}, u"k \"q\""_s, {} } },
        { "content before name", u"<meta content=\"d\" name=\"description\" />"_s, { {}, {}, u"d"_s } },
        { "name not first", u"<meta data-x=\"1\" name=\"description\" content=\"d\"/>"_s, { {}, {}, u"d"_s } },
        { "unquoted values", u"<meta name=keywords content=k><title>T</title>"_s, { u"T"_s, u"k"_s, {} } },
        { "line breaks and tabs between attributes",
            u"<meta\nname\t=\r\n\"description\"\n\tcontent = 'd'\n><title\nlang=x>Found</title>"_s,
            { u"Found"_s, {}, u"d"_s } },
        { "a > inside quotes", u"<meta name=\"description\" content=\"a > b\"><title>T</title>"_s,
            { u"T"_s, {}, u"a > b"_s } },
        { "attribute without a value", u"<meta itemprop name=\"keywords\" content=\"k\">"_s, { {}, u"k"_s, {} } },
        { "unclosed quote ends the scan", u"<meta name=\"keywords><title>T</title>"_s, {} },
        { "social cards stand in",
            u"<meta property=\"og:title\" content=\"Card &amp; co\"><meta name=\"twitter:description\" content=\"tw\">"
            "<meta property=\"og:description\" content=\"og\">"_s,
            { u"Card & co"_s, {}, u"og"_s } },
        { "Twitter's card alone", u"<meta name=\"twitter:title\" content=\"tw\">"_s, { u"tw"_s, {}, {} } },
        { "own title and description come first",
            u"<meta property=\"og:title\" content=\"card\"><meta property=\"og:description\" content=\"card\">"
            "<title>Own</title><meta name=\"description\" content=\"own\">"_s,
            { u"Own"_s, {}, u"own"_s } },
        { "comments, scripts and styles passed over",
            u"<!-- <title>No</title> --><script>var s = '<title>No</title></head>';</script>"
            "<STYLE>a::before { content: '<>' }</STYLE><title>Yes</title>"_s,
            { u"Yes"_s, {}, {} } },
        { "unclosed comment ends the scan", u"<!-- <title>No</title>"_s, {} },
        { "title after the head ignored", u"<head></head><body><title>Late</title>"_s, {} },
        { "empty tag ends the scan", u"<head><><title>Never</title>"_s, {} },
        { "blank tag ends the scan", u"<head><   ><title>Never</title>"_s, {} },
        { "lone < ends the scan", u"<title>T</title> a < b"_s, { u"T"_s, {}, {} } },
        { "title without a further <", u"<title>Open ended"_s, {} },
        { "title before the head", u"<title>First</title><head>"_s, { u"First"_s, {}, {} } },
        { "no head at all", u"Just text, no tags."_s, {} },
        { "empty source", u""_s, {} },
        { "lone & in title", u"<title>Tom & Jerry</title>"_s, { u"Tom & Jerry"_s, {}, {} } },
    };
    for (const auto &c : cases) {
        // The trace lasts until the end of this pass through the loop, so it also labels a failure
        // of the check inside scan.
        SCOPED_TRACE(c.name);
        const Tags tags = scan(c.source);
        EXPECT_EQ(tags.title, c.expected.title);
        EXPECT_EQ(tags.keywords, c.expected.keywords);
        EXPECT_EQ(tags.description, c.expected.description);
    }
}

// With only slot 0 present, index 5 must neither be written nor make the lists grow.
TEST(GetTags, IndexOutsideTheArraysChangesNothing)
{
    HTTPTags tags;
    GetTags(u"<title>T</title>"_s, 5, tags);
    // Comparing with a list of one null string checks the length and the content at once.
    EXPECT_EQ(tags.Title, QStringList { QString() });
}

// Reading a page's bytes makes text of its head alone where that gives the same reading, and
// reads all of it where a "</head" is not the head's end or the encoding depends on the rest.
TEST(GetPageTags, ReadsAsReadingTheWholePageDoes)
{
    // The row with a stray byte after the head shows why the head cannot always be read by itself.
    // The final \xE9 makes the page invalid as UTF-8, so all of it is read as windows-1252, and
    // the bytes C3 A9 in the title become two characters instead of one.
    const struct {
        const char *name;
        QByteArray body;
        // Only the title has an expected value here; keywords and description are merely compared
        // between the two readings.
        QString title;
        // The defaults stand for a page without a Content-Type that arrived complete, so most rows
        // give three values.
        QByteArray contentType = {};
        bool cutOff = false;
    } cases[] = {
        { "a plain page", "<html><head><title>Plain</title></head><body>x</body>", u"Plain"_s },
        { "the close in capitals and spaced", "<HEAD><TITLE>Caps</TITLE></HEAD ><body>", u"Caps"_s },
        { "in a comment", "<head><!-- </head> --><title>Comment</title></head>", u"Comment"_s },
        { "in a script", "<head><script>var s = \"</head>\";</script><title>Script</title></head>", u"Script"_s },
        { "in an attribute", "<head><meta name=\"description\" content=\"a </head> b\"><title>Attr</title></head>",
            u"Attr"_s },
        { "a header element", "<head><header></header><title>Header</title></head>", u"Header"_s },
        { "an unclosed comment", "<head><!-- </head> <title>Lost</title>", u""_s },
        { "a title past the head", "<head></head><title>Late</title>", u""_s },
        { "a title that runs to the end", "<head><title>Open", u""_s },
        { "no head close", "<title>No close</title><p>", u"No close"_s },
        { "not UTF-8 after the head", "<head><title>Caf\xC3\xA9</title></head><p>\xE9", u"Caf\u00C3\u00A9"_s },
        { "UTF-8 throughout", "<head><title>Caf\xC3\xA9</title></head><p>\xE2\x98\x85", u"Caf\u00E9"_s },
        { "a UTF-8 byte-order mark", "\xEF\xBB\xBF<head><title>\xC3\xA9</title></head>", u"\u00E9"_s },
        { "declared windows-1252", "<head><title>\xC3\xA9</title></head>", u"\u00C3\u00A9"_s,
            "text/html; charset=windows-1252" },
        { "cut off inside a character", "<head><title>\xC3\xA9</title></head><p>\xE2\x98", u"\u00E9"_s, {}, true },
        { "declared UTF-8, a stray byte after the head", "<head><title>M\xC3\xA4scot</title></head><p>\xE9",
            u"M\u00E4scot"_s, "text/html; charset=utf-8" },
        { "UTF-8 in a meta tag, a stray byte after the head",
            "<head><meta charset=\"UTF-8\"><title>M\xC3\xA4scot</title></head><p>\xE9", u"M\u00E4scot"_s },
        { "declared UTF-8, a stray byte in the title", "<head><title>M\xE4scot</title></head>", u"M\uFFFDscot"_s,
            "text/html; charset=utf-8" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HTTPTags tags;
        // Both readings go into one object under separate indexes, which lets their slots be
        // compared directly.
        const qsizetype fromBytes = tags.append();
        const qsizetype fromText = tags.append();
        GetPageTags(c.body, c.contentType, c.cutOff, fromBytes, tags);
        // This is the yardstick: decode the whole body, trim it and scan the text.
        GetTags(decodePage(c.body, c.contentType, c.cutOff).trimmed(), fromText, tags);
        // The fixed title comes in because the comparisons below would also pass if both readings
        // were wrong in the same way.
        EXPECT_EQ(tags.Title.at(fromBytes), c.title);
        EXPECT_EQ(tags.Title.at(fromBytes), tags.Title.at(fromText));
        EXPECT_EQ(tags.Keywords.at(fromBytes), tags.Keywords.at(fromText));
        EXPECT_EQ(tags.Description.at(fromBytes), tags.Description.at(fromText));
    }
}

// A reference needs its closing semicolon, so "&amp" stays as it is, and so do malformed or
// unknown ones. Numbers 128 to 159 follow windows-1252, so 150 gives U+2013. Zero, surrogates and
// numbers beyond Unicode give U+FFFD.
TEST(ParseHTML, DecodesReferencesInOnePass)
{
    const struct {
        QString in, out;
    } cases[] = {
        { u"Fish &amp; Chips"_s, u"Fish & Chips"_s },
        { u"&lt;b&gt; &copy; &reg; &trade; &nbsp;"_s, u"<b> \u00A9 \u00AE \u2122 \u00A0"_s },
        { u"&mdash;&middot;&laquo;&raquo;&cent;"_s, u"\u2014\u00B7\u00AB\u00BB\u00A2"_s },
        { u"&quot;Caf&eacute;&quot; &Eacute;t&eacute; &apos;s"_s, u"\"Caf\u00E9\" \u00C9t\u00E9 's"_s },
        { u"&thetasym; &alefsym; &diams; &euro; &OElig;"_s, u"\u03D1 \u2135 \u2666 \u20AC \u0152"_s },
        { u"&AMP; &Copy;"_s, u"& \u00A9"_s },
        { u"&#39; &#174; &#9733; &#x2605; &#X41;"_s, u"' \u00AE \u2605 \u2605 A"_s },
        { u"&#128512;"_s, u"\U0001F600"_s },
        { u"&#150; &#x80;"_s, u"\u2013 \u20AC"_s },
        { u"&#0; &#xD800; &#99999999999;"_s, u"\uFFFD \uFFFD \uFFFD"_s },
        // A decoded ampersand is never decoded again.
        { u"&amp;lt;"_s, u"&lt;"_s },
        { u"&amp;amp;"_s, u"&amp;"_s },
        { u"Tom & Jerry"_s, u"Tom & Jerry"_s },
        { u"a & b; c"_s, u"a & b; c"_s },
        { u"&; &#; &#x; &#12a; &nosuch;"_s, u"&; &#; &#x; &#12a; &nosuch;"_s },
        { u"&&amp;"_s, u"&&"_s },
        { u"trailing &"_s, u"trailing &"_s },
        { u"&amp"_s, u"&amp"_s },
    };
    for (const auto &c : cases) {
        // The input serves as the name of its row, converted because the trace needs a type that
        // gtest can print.
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(ParseHTML(c.in), c.out);
    }
}

// Looking for a semicolon from every ampersand to the end of the text would take about 200,000 ×
// 200,000 / 2 steps, or 20 thousand million, and show as a test that hardly ends.
TEST(ParseHTML, ManyLoneAmpersandsStayCheap)
{
    const QString text = QString(200'000, u'&') + u"amp;"_s;
    // The last ampersand joins with "amp;" into one reference that yields one ampersand. The
    // 199,999 before it stay, so the count is 200,000 again.
    EXPECT_EQ(ParseHTML(text), QString(200'000, u'&'));
}
