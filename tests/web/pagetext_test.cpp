/*
 * Checks how page bytes become text: which character set is chosen, when the head can be decoded
 * alone, and how a charset name is found. A byte-order mark outranks the Content-Type header,
 * which outranks a meta tag in the head. With none of these, valid UTF-8 is read as such and
 * anything else as windows-1252. A null result from decodePageHead tells the caller to decode the
 * whole page.
 */
#include "web/pagetext.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(DecodePage, ChoosesTheCharacterSet)
{
    const struct {
        const char *name;
        QByteArray contentType;
        // Bodies with zero bytes pass their length, because a QByteArray built from a bare literal
        // ends at the first zero. The mark and two UTF-16 letters make 6 bytes.
        QByteArray body;
        // A byte-order mark does not appear in the expected text, while a meta tag that named the
        // charset does.
        QString text;
    } cases[] = {
        { "header charset", "text/html; charset=windows-1252", "Caf\xE9 \x93q\x94", u"Caf\u00E9 \u201Cq\u201D"_s },
        { "quoted header charset", "text/html; Charset=\"ISO-8859-2\"", "\xB1", u"\u0105"_s },
        { "latin-1 read as windows-1252", "text/html;charset=iso-8859-1", "\x80", u"\u20AC"_s },
        { "meta charset", "text/html", "<head><meta charset=\"koi8-r\"><title>\xF0\xD2\xC9</title>",
            u"<head><meta charset=\"koi8-r\"><title>\u041F\u0440\u0438</title>"_s },
        { "meta http-equiv", "", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\xCF",
            u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\u041F"_s },
        { "header before meta", "text/html; charset=utf-8", "<meta charset=\"koi8-r\">\xD0\x96",
            u"<meta charset=\"koi8-r\">\u0416"_s },
        { "meta after the head ignored", "", "</head><meta charset=\"koi8-r\">\xD0\x96",
            u"</head><meta charset=\"koi8-r\">\u0416"_s },
        { "none: UTF-8", "", "\xE2\x98\x85 ok", u"\u2605 ok"_s },
        { "none, not UTF-8: windows-1252", "", "Caf\xE9", u"Caf\u00E9"_s },
        // Declared UTF-8 is read as UTF-8 all the same, as browsers read it.
        { "declared UTF-8 but not", "text/html; charset=UTF-8", "M\xC3\xA4scot Caf\xE9", u"M\u00E4scot Caf\uFFFD"_s },
        { "UTF-8 in a meta tag but not", "", "<meta charset=utf-8>\xC3\xA4\xE9",
            u"<meta charset=utf-8>\u00E4\uFFFD"_s },
        { "UTF-8 byte-order mark but not", "", "\xEF\xBB\xBF\xC3\xA4\xE9", u"\u00E4\uFFFD"_s },
        { "unknown charset", "text/html; charset=no-such-set", "\xE2\x98\x85", u"\u2605"_s },
        { "UTF-16 label without a mark", "text/html; charset=utf-16", "abc", u"abc"_s },
        { "UTF-8 byte-order mark", "text/html; charset=windows-1252", "\xEF\xBB\xBF\xC3\xA9", u"\u00E9"_s },
        { "UTF-16LE byte-order mark", "", QByteArray("\xFF\xFEh\0i\0", 6), u"hi"_s },
        { "UTF-16BE byte-order mark", "", QByteArray("\xFE\xFF\0h\0i", 6), u"hi"_s },
        { "empty", "text/html", "", u""_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodePage(c.body, c.contentType), c.text);
    }
}

TEST(DecodePage, DropsACharacterCutOffAtTheBound)
{
    // E2 98 are the first two bytes of a three-byte character. With the cut-off flag set they are
    // dropped, and the rest is valid UTF-8.
    EXPECT_EQ(decodePage("\xC3\xA9t\xE2\x98", "", true), u"\u00E9t"_s);
    // The same bytes as a whole body are not UTF-8.
    EXPECT_EQ(decodePage("\xC3\xA9t\xE2\x98", ""), u"\u00C3\u00A9t\u00E2\u02DC"_s);
}

TEST(DecodePage, MakesTextOfTheHeadAloneWhereItCan)
{
    const QByteArray page = "<head><title>\xC3\xA9</title></head ><body>\xE2\x98\x85</body>";
    // The text runs up to and including the closing tag, here with a space before its bracket.
    EXPECT_EQ(decodePageHead(page, ""), u"<head><title>\u00E9</title></head >"_s);
    EXPECT_EQ(decodePageHead("\xEF\xBB\xBF" + page, "text/html; charset=koi8-r"), decodePageHead(page, ""));
    // A page that names UTF-8 is read so whatever comes after its head.
    EXPECT_EQ(decodePageHead(page + "\xE9", "text/html; charset=utf-8"), decodePageHead(page, ""));
    // Each row gives one reason why the head alone is not enough. The last uses the page that
    // succeeded above, so the flag alone makes the difference.
    const struct {
        const char *name;
        QByteArray body;
        QByteArray contentType = {};
        bool cutOff = false;
    } wholePageNeeded[] = {
        { "no head close", "<title>t</title><body>" },
        { "not UTF-8 after the head", "<head></head>\xE9" },
        { "another charset", page, "text/html; charset=windows-1252" },
        { "another charset in a meta tag", "<meta charset=\"koi8-r\"></head>" },
        { "UTF-16", QByteArray("\xFF\xFE<\0/\0h\0e\0a\0d\0>\0", 16) },
        { "cut off", page, {}, true },
    };
    for (const auto &c : wholePageNeeded) {
        SCOPED_TRACE(c.name);
        // The check is for null, since an empty but non-null string would not carry the same
        // meaning.
        EXPECT_TRUE(decodePageHead(c.body, c.contentType, c.cutOff).isNull());
    }
}

TEST(DecodePage, FindsTheDeclaredCharset)
{
    // The name comes back in the letter case in which the page wrote it.
    EXPECT_EQ(contentTypeCharset("text/html; charset=Shift_JIS"), "Shift_JIS");
    EXPECT_EQ(contentTypeCharset("text/html"), "");
    EXPECT_EQ(metaCharset("<HEAD><META CHARSET=euc-jp></head>"), "euc-jp");
    EXPECT_EQ(metaCharset("<meta name=\"description\" content=\"x\"><meta charset='gbk'>"), "gbk");
    // Text that looks like a charset declaration does not count outside a meta tag.
    EXPECT_EQ(metaCharset("<title>charset=koi8-r</title>"), "");
}
