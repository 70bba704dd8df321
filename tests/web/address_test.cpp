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
        EXPECT_EQ(webUrl(QString::fromUtf8(c.address)).toString().toStdString(), c.url);
    }
}
