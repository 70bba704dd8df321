/*
 * Checks the helpers that show messages, cut up icon strips and hand out built-in texts. Messages
 * are caught by a sink that is set up before the first call, so the order and text of each can be
 * compared.
 */
#include "app/additions.h"
#include "support/messagesink.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(Alert, ShowsNumbersAndFilesAsText)
{
    MessageSink sink;
    QTemporaryDir dir;
    Additions::Alert(3);
    Additions::Alert(2.5);
    // The shown path loses its "x/.." by text alone: no folder x was created in dir.
    Additions::Alert(QFileInfo(dir.path() + QStringLiteral("/x/../Bookmarks.rsd")));
    Additions::Alert(QStringLiteral("Error"));
    EXPECT_EQ(sink.messages(), QStringList({QStringLiteral("3"), QStringLiteral("2.5"),
                                            dir.path() + QStringLiteral("/Bookmarks.rsd"), QStringLiteral("Error")}));
}

TEST(DrawMe, SplitsAStripIntoPictureAndMask)
{
    QImage strip(32, 16, QImage::Format_ARGB32);
    strip.fill(Qt::white);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            strip.setPixel(x, y, qRgb(200, 10, 10));
            // The right half is the mask: black at x = 16 to 23 shows the picture, white at 24 to
            // 31 hides it, so composed pixel 12 has alpha 0.
            strip.setPixel(16 + x, y, x < 8 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    const MaskedPicture picture = Additions::DrawMe(strip, 16);
    ASSERT_EQ(picture.size(), QSize(16, 16));
    EXPECT_EQ(picture.image().pixel(3, 3), qRgb(200, 10, 10));
    EXPECT_EQ(qGray(picture.mask().pixel(2, 5)), 0);
    EXPECT_EQ(qGray(picture.mask().pixel(12, 5)), 255);
    EXPECT_EQ(qAlpha(picture.composed().pixel(12, 5)), 0);
}

TEST(Resources, DefaultsIsAPropertyListAndAboutIsRtf)
{
    EXPECT_TRUE(Additions::Defaults().startsWith(QStringLiteral("<?xml")));
    EXPECT_TRUE(Additions::Defaults().contains(QStringLiteral("<key>Location</key>")));
    EXPECT_TRUE(Additions::About().startsWith(QStringLiteral("{\\rtf1")));
    EXPECT_EQ(&Additions::About(), &Additions::About());
}
