#include "web/httptags.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Tags {
    QString title, keywords, description;
};

Tags scan(const QString &source)
{
    HTTPTags tags;
    const qsizetype index = tags.append();
    GetTags(source, index, tags);
    EXPECT_TRUE(tags.Title.at(0).isEmpty() && tags.Keywords.at(0).isEmpty() && tags.Description.at(0).isEmpty());
    return { tags.Title.at(index), tags.Keywords.at(index), tags.Description.at(index) };
}

} // namespace

TEST(GetTags, ReadsTheHeadAsABrowserDoes)
{
    const struct {
        const char *name;
        QString source;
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
        { "later meta wins", u"<meta name=\"keywords\" content=\"a\"><meta name=\"keywords\" content=\"b\">"_s,
            { {}, u"b"_s, {} } },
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
        SCOPED_TRACE(c.name);
        const Tags tags = scan(c.source);
        EXPECT_EQ(tags.title, c.expected.title);
        EXPECT_EQ(tags.keywords, c.expected.keywords);
        EXPECT_EQ(tags.description, c.expected.description);
    }
}

TEST(GetTags, IndexOutsideTheArraysChangesNothing)
{
    HTTPTags tags;
    GetTags(u"<title>T</title>"_s, 5, tags);
    EXPECT_EQ(tags.Title, QStringList { QString() });
}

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
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(ParseHTML(c.in), c.out);
    }
}

TEST(ParseHTML, ManyLoneAmpersandsStayCheap)
{
    const QString text = QString(200'000, u'&') + u"amp;"_s;
    EXPECT_EQ(ParseHTML(text), QString(200'000, u'&'));
}
