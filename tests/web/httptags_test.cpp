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

TEST(GetTags, ReadsTheHeadAsDescribed)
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
        { "meta entities kept", u"<meta name=\"description\" content=\"a &amp; b\">"_s, { {}, {}, u"a &amp; b"_s } },
        { "later tags win", u"<title>One</title><title>Two</title>"_s, { u"Two"_s, {}, {} } },
        { "single quotes not read", u"<meta name='keywords' content='k'>"_s, {} },
        { "content before name not read", u"<meta content=\"k\" name=\"keywords\">"_s, {} },
        { "unquoted meta not read", u"<meta name=keywords content=k><title>T</title>"_s, { u"T"_s, {}, {} } },
        { "meta with too few quotes", u"<meta name=\"keywords>"_s, {} },
        { "title after the head ignored", u"<head></head><body><title>Late</title>"_s, {} },
        { "empty tag ends the scan", u"<head><><title>Never</title>"_s, {} },
        { "blank tag ends the scan", u"<head><   ><title>Never</title>"_s, {} },
        { "lone < ends the scan", u"<title>T</title> a < b"_s, { u"T"_s, {}, {} } },
        { "title without a further <", u"<title>Open ended"_s, {} },
        { "title before the head", u"<title>First</title><head>"_s, { u"First"_s, {}, {} } },
        { "tag split by a line break", u"<title\nlang=x>Missed</title>"_s, {} },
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
