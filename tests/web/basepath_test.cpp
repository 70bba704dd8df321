/*
 * Checks how BasePath cuts an address down to a base that ends in a slash, and how an address it
 * can't use comes back as the BadAddress text, which isBadAddress then recognises.
 */
#include "web/basepath.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(BasePath, GivesTheBaseAddressOrRejects)
{
    const struct {
        QString address;
        QString base;
    } cases[] = {
        { u"http://www.example.com/some/page.html"_s, u"http://www.example.com/"_s },
        { u"http://www.example.com"_s, u"http://www.example.com/"_s },
        { u"HTTP://Example.com/x"_s, u"HTTP://Example.com/"_s },
        { u"www.example.com"_s, u"www.example.com/"_s },
        { u"www.example.com/path/page"_s, u"www.example.com/"_s },
        { u"example.com"_s, u"www.example.com/"_s },
        { u"ab.cd/page"_s, u"ab.cd/"_s },
        // The first "/" lies before the eighth character, so the next one counts.
        { u"abc.de/folder/page"_s, u"abc.de/folder/"_s },
        { u"abc.de/page"_s, u"abc.de/"_s },
        // Any scheme keeps its host and port.
        { u"https://secure.example.com/login"_s, u"https://secure.example.com/"_s },
        { u"https://secure.example.com"_s, u"https://secure.example.com/"_s },
        { u"http://127.0.0.1:8080/a/b"_s, u"http://127.0.0.1:8080/"_s },
        { u"ftp://files.example.org/pub/"_s, u"ftp://files.example.org/"_s },
        // A "://" later in the address is no scheme.
        { u"www.example.com/go?to=http://other.org/"_s, u"www.example.com/"_s },
        { u"example.com\n"_s, u"www.example.com\n/"_s },
        { u""_s, BadAddress },
        { u"http://"_s, BadAddress },
        { u"localhost/page"_s, BadAddress },
        { u"www.example.com\r"_s, BadAddress },
        { u"http://example.com/a page"_s, BadAddress },
        { u" example.com"_s, BadAddress },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(BasePath(c.address), c.base);
    }
}

TEST(BasePath, RejectionIsRecognisedIgnoringCase)
{
    // Rejection travels as an ordinary string in the same return value as a base address, so
    // callers have to test for it before they use the result.
    EXPECT_TRUE(isBadAddress(BasePath(u"nodots"_s)));
    EXPECT_TRUE(isBadAddress(u"BAD ADDRESS"_s));
    EXPECT_FALSE(isBadAddress(BasePath(u"example.com"_s)));
}
