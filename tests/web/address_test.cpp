/*
 * Runs two tables of addresses: one through webUrl, which must give the complete URL or an empty
 * one, and one through isWebAddress and isTypedWebAddress, which judge the same text by a wider
 * and a narrower rule.
 */
#include "web/address.h"

#include <gtest/gtest.h>

TEST(WebUrl, TakesOnlyWebAddresses)
{
    const struct {
        const char *address;
        const char *url; // empty: not opened
    } cases[] = {
        { "http://example.com/a?b=c", "http://example.com/a?b=c" },
        { "HTTPS://Example.com/", "https://example.com/" },
        { "example.com/page", "http://example.com/page" },
        { "  example.com  ", "http://example.com" },
        { "localhost:8080/x", "http://localhost:8080/x" },
        { "example.com:99999/", "" },
        { "ftp://example.com/file", "" },
        { "file:///etc/passwd", "" },
        { "javascript:alert(1)", "" },
        { "mailto:someone@example.com", "" },
        { "", "" },
        { "http://", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        // An empty QUrl prints as an empty string, so one comparison covers opened and refused
        // addresses alike. Port 99999 is refused because ports end at 65535.
        EXPECT_EQ(webUrl(QString::fromUtf8(c.address)).toString().toStdString(), c.url);
    }
}

// One rule for every way in: web addresses alone, and typed text also needs the base address's shape.
TEST(WebAddress, TakesInOnlyWhatCanBeFetched)
{
    const struct {
        const char *address;
        bool web, typed;
    } cases[] = {
        { "http://a.example/page", true, true },
        { "HTTPS://a.example", true, true },
        { "www.a.example/page", true, true },
        { "http://intranet/", true, false },
        { "http://a.example/a page", true, false },
        { "ftp://files.example/pub/", false, false },
        { "file:///home/me/page.html", false, false },
        { "javascript:void(a.b)", false, false },
        { "feed://a.example/rss", false, false },
        { "", false, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(isWebAddress(QString::fromUtf8(c.address)), c.web);
        EXPECT_EQ(isTypedWebAddress(QString::fromUtf8(c.address)), c.typed);
    }
}
