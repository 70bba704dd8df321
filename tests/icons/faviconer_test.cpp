/*
 * Checks how a bookmark's icon is chosen, turned into a 16 by 16 picture with a mask, and stored.
 * The StoredPicture tests work on icon files in memory, without network or database. The
 * FaviconerTest ones run the whole path against a local server: the downloader fetches the page
 * and adds the row, the faviconer then fetches the icon and updates that row, and its signals tell
 * the test when to look.
 */
#include <QFile>
#include <QPainter>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "icons/icobuilder.h"
#include "store/bookmarkstore.h"
#include "store/categorylist.h"
#include "store/database.h"
#include "support/corpus.h"
#include "support/loopbackserver.h"
#include "retrieval/downloader.h"
#include "retrieval/faviconer.h"
#include "web/httpclient.h"
#include "web/iconset.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A missing file gives empty bytes instead of an error, so tests should check that the icon set
// made from it holds icons before they rely on it.
QByteArray corpusFile(const QString &name)
{
    QFile file(corpusDir(u"ico/"_s + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value is written as a raw pixel in the given format: a full ARGB word for Format_ARGB32, a
// single grey level for Format_Grayscale8.
QImage filled(const QSize &size, QImage::Format format, uint value)
{
    QImage image(size, format);
    image.fill(value);
    return image;
}

const QImage whiteIcon = filled({ 16, 16 }, QImage::Format_ARGB32, 0xffffffff);
// In a mask 0 is opaque and 255 is fully transparent, so this one hides the whole picture.
const QImage clearMask = filled({ 16, 16 }, QImage::Format_Grayscale8, 255);

// Pixels of a picture as stored: the favicon's own colours, opaque, and its mask where the favicon
// is; blank white and transparent elsewhere.
void expectStoredAs(const MaskedPicture &stored, const MaskedPicture &favicon)
{
    // The size has to be right before the loops read 16 rows of 16 pixels directly. A failed
    // ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_EQ(stored.size(), QSize(16, 16));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // A favicon 16 wide and 12 high covers rows 0 to 11; rows 12 to 15 must be white with
            // mask level 255.
            const bool inside = x < favicon.size().width() && y < favicon.size().height();
            const int level = inside ? favicon.mask().constScanLine(y)[x] : 255;
            ASSERT_EQ(stored.mask().constScanLine(y)[x], level) << x << "," << y;
            // The alpha is forced to full because transparency is stored in the mask alone;
            // colours already blended with it would be faded a second time when drawn.
            const QRgb expected = inside ? favicon.image().pixel(x, y) | 0xff000000u : 0xffffffffu;
            ASSERT_EQ(stored.image().pixel(x, y), expected) << x << "," << y;
        }
    }
}

} // namespace

TEST(StoredPicture, KeepsTheFaviconsOwnColoursBesideItsMask)
{
    QImage cornered = IcoBuilder::pattern(16, 16, 8);
    // Opaque everywhere except for the four corner pixels set to 255 below.
    QImage cornerMask = filled({ 16, 16 }, QImage::Format_Grayscale8, 0);
    for (const QPoint corner : { QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15) })
        cornerMask.scanLine(corner.y())[corner.x()] = 255;
    QImage shortPng(16, 12, QImage::Format_ARGB32);
    shortPng.fill(qRgba(20, 40, 60, 128));

    const struct Case {
        const char *name;
        QByteArray body;
    } cases[] = {
        { "16x16 with transparent corners",
            IcoBuilder::iconFile({ IcoBuilder::bitmapEntry(cornered, 8, cornerMask) }) },
        { "32x32 only, scaled", corpusFile(u"h5bp-boilerplate.ico"_s) },
        { "16 wide and 12 high", IcoBuilder::pngBytes(shortPng) },
        { "partial alpha", corpusFile(u"decodeico-facebook.ico"_s) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const IconSet set(c.body);
        ASSERT_GT(set.Count(), 0);
        // Starts with the opposite of the expected result, so the check fails if storedPicture
        // leaves it alone. The case without an icon below starts with true for the same reason.
        bool custom = false;
        const MaskedPicture stored = Faviconer::storedPicture(set, &custom);
        EXPECT_TRUE(custom);
        expectStoredAs(stored, set.Favicon());
    }

    bool custom = true;
    // An HTML page instead of an icon file gives a set without icons, which must lead to the blank
    // picture rather than to a failure.
    const MaskedPicture none = Faviconer::storedPicture(IconSet("<html>Not Found</html>"), &custom);
    EXPECT_FALSE(custom);
    EXPECT_EQ(none.image(), whiteIcon);
    EXPECT_EQ(none.mask(), clearMask);
}

// Allows each colour channel to be off by 1, for instance 127 instead of 128, because blending
// rounds. Alpha is not compared.
static void expectNear(QRgb got, QRgb want, int x, int y)
{
    EXPECT_LE(std::abs(qRed(got) - qRed(want)), 1) << x << "," << y;
    EXPECT_LE(std::abs(qGreen(got) - qGreen(want)), 1) << x << "," << y;
    EXPECT_LE(std::abs(qBlue(got) - qBlue(want)), 1) << x << "," << y;
}

// A favicon with soft edges, stored and read back as the list reads it, then drawn on a white row:
// each pixel comes out as the favicon itself drawn there would, within rounding.
TEST(StoredPicture, SoftEdgesDrawAsTheFaviconDoes)
{
    const IconSet set(corpusFile(u"h5bp-2012-three-16x16.ico"_s));
    ASSERT_GT(set.Count(), 0);
    const MaskedPicture favicon = set.Favicon();
    bool custom = false;
    const MaskedPicture stored = Faviconer::storedPicture(set, &custom);
    // Goes through PNG bytes and back, as the database holds them, so a loss of mask levels in the
    // encoding would show up too.
    const MaskedPicture readBack = MaskedPicture::fromPng(stored.imagePng(), stored.maskPng());

    const auto onWhite = [](const QImage &picture) {
        QImage row(16, 16, QImage::Format_ARGB32);
        row.fill(Qt::white);
        // The painter is a temporary that ends with this statement, so it has finished with row
        // before row is returned.
        QPainter(&row).drawImage(0, 0, picture);
        return row;
    };
    const QImage drawn = onWhite(readBack.composed());
    const QImage expected = onWhite(favicon.composed());
    int softPixels = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int level = favicon.mask().constScanLine(y)[x];
            // Counts the pixels that are neither opaque nor fully clear. Without any of them the
            // comparison would pass even if soft edges were stored wrongly.
            softPixels += level > 0 && level < 255;
            expectNear(drawn.pixel(x, y), expected.pixel(x, y), x, y);
            if (level < 255) // the stored colours are the favicon's own
                expectNear(readBack.image().pixel(x, y), favicon.image().pixel(x, y), x, y);
        }
    }
    EXPECT_GT(softPixels, 0) << "the icon has no partly transparent pixel to show the fault";
}

namespace {

// One bookmark row as read from the database. The processed field stays text, so a test can check
// the exact word stored as well as its truth value.
struct StoredIcon {
    bool exists = false;
    QString processed;
    bool custom = false;
    QByteArray icon, mask;
};

// A bookmark download against a loopback server, from the page to the icon.
class FaviconerTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_database.setFile(m_dir.filePath(u"Bookmarks.rsd"_s));
        ASSERT_TRUE(m_database.createFile());
        ASSERT_TRUE(m_database.connect());
        m_table = CategoryList(m_database).Initialize(u"Sites"_s);
        // Both outcomes go into m_ended, which download() waits for, and only failures go into
        // m_failed as well. A test can thus tell a failed icon step from one that never ended.
        QObject::connect(&m_faviconer, &Faviconer::iconStored, [this](int tag) { m_ended.insert(tag); });
        QObject::connect(&m_faviconer, &Faviconer::iconFailed, [this](int tag) {
            m_ended.insert(tag);
            m_failed.insert(tag);
        });
        // The page names no icon of its own, so the tests steer the icon step through the route
        // for /favicon.ico.
        m_server.route("/page", LoopbackServer::html("<html><head><title>Site</title></head></html>"));
    }

    // Downloads the page and waits until its icon step has ended.
    int download()
    {
        const int tag = m_downloader.Download(m_server.url(u"/page"_s), m_table);
        // This is an EXPECT because ASSERT can only be used in functions that return nothing. The
        // 10 seconds leave ample room for the client's own timeout of 400 ms.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_ended.contains(tag); }, 10'000));
        return tag;
    }

    StoredIcon stored(int tag)
    {
        RecordSet record = m_database.selectWhere(m_table, u"fHandle"_s, m_downloader.Dropped().at(tag).handle);
        // No row with this handle gives a default StoredIcon, whose exists is false.
        if (record.atEnd())
            return {};
        return { true, record.field(u"fProcessed"_s).stringValue(), record.field(u"fCustomIcon"_s).booleanValue(),
            record.field(u"fFavicon"_s).pictureValue(), record.field(u"fFavimask"_s).pictureValue() };
    }

    // The members from here on depend on their order: each may use only those declared above it,
    // and they are destroyed in reverse. The folder thus goes last, after the database that has
    // its file in it.
    QTemporaryDir m_dir;
    Database m_database;
    QString m_table;
    HttpClient m_client { { .timeoutMs = 400 } };
    BookmarkStore m_store { m_database, MaskedPicture() };
    Downloader m_downloader { m_store, m_client };
    Faviconer m_faviconer { m_store, m_client, m_downloader };
    LoopbackServer m_server;
    QSet<int> m_ended, m_failed;
};

} // namespace

TEST_F(FaviconerTest, StoresTheChosenIconOfAMultiSizeFile)
{
    const QByteArray file = corpusFile(u"decodeico-apple.ico"_s); // 32, 16, 32 and 16 pixels, 8 and 32 bits
    ASSERT_EQ(IconSet(file).Count(), 4);
    m_server.route("/favicon.ico", { .headers = { { "Content-Type", "image/x-icon" } }, .body = file });
    const int tag = download();
    ASSERT_FALSE(m_failed.contains(tag));

    const StoredIcon row = stored(tag);
    ASSERT_TRUE(row.exists);
    EXPECT_TRUE(DatabaseField(row.processed).booleanValue());
    EXPECT_TRUE(row.custom);
    const MaskedPicture picture = MaskedPicture::fromPng(row.icon, row.mask);
    const MaskedPicture favicon = IconSet(file).Favicon();
    // Index 3 is the second of the two 16-pixel entries; comparing the masks shows that this one
    // was chosen and not the entry at index 1.
    EXPECT_EQ(favicon.mask(), IconSet(file).Icons()[3].Bitmap().mask());
    expectStoredAs(picture, favicon);
    EXPECT_EQ(QImage::fromData(row.mask, "PNG").format(), QImage::Format_Grayscale8); // grey levels kept
}

TEST_F(FaviconerTest, AnErrorPageMarksTheRowProcessedWithBlankPictures)
{
    // No route for /favicon.ico: the server answers 404 with an HTML page.
    const int tag = download();
    // An answer of 404 still ends the icon step as stored, not as failed: the server did reply,
    // and there is simply no icon.
    ASSERT_FALSE(m_failed.contains(tag));
    const StoredIcon row = stored(tag);
    EXPECT_TRUE(DatabaseField(row.processed).booleanValue());
    EXPECT_FALSE(row.custom);
    // Reading a PNG may produce another pixel format than the expected image has, so both are
    // brought to the same one before they are compared.
    EXPECT_EQ(QImage::fromData(row.icon, "PNG").convertToFormat(QImage::Format_ARGB32), whiteIcon);
    EXPECT_EQ(QImage::fromData(row.mask, "PNG").convertToFormat(QImage::Format_Grayscale8), clearMask);
}

TEST_F(FaviconerTest, FollowsARedirectedIcon)
{
    m_server.redirect("/favicon.ico", 301, "/static/icon.ico");
    m_server.route("/static/icon.ico", { .body = corpusFile(u"h5bp-2012-16x16-4bit.ico"_s) });
    const int tag = download();
    ASSERT_FALSE(m_failed.contains(tag));
    EXPECT_TRUE(stored(tag).custom);
}

TEST_F(FaviconerTest, AnIconWithoutAnswerWritesNothing)
{
    // The server takes the request but never answers, so the step ends when the client gives up
    // after 400 ms.
    m_server.route("/favicon.ico", { .silent = true });
    const int tag = download();
    ASSERT_TRUE(m_failed.contains(tag));
    const StoredIcon row = stored(tag);
    ASSERT_TRUE(row.exists);
    // The page step has added the row, and the failed icon step must leave it as it was: not
    // processed and without pictures.
    EXPECT_EQ(row.processed, u"False"_s);
    EXPECT_FALSE(row.custom);
    EXPECT_TRUE(row.icon.isEmpty());
    EXPECT_TRUE(row.mask.isEmpty());
}

TEST_F(FaviconerTest, SkipsARowDeletedWhileItsIconWasOnTheWay)
{
    // The delay of 200 ms is below the client's 400 ms, so the answer is due before the client
    // gives up and the failure comes from the missing row.
    m_server.route("/favicon.ico", { .body = corpusFile(u"trac.ico"_s), .delayMs = 200 });
    // Deletes the row as soon as the page is handled; the result of 1 confirms that the row
    // existed until then.
    QObject::connect(&m_downloader, &Downloader::pageHandled,
        [this](int tag) { EXPECT_EQ(m_store.DeleteMark(m_table, { m_downloader.Dropped().at(tag).handle }), 1); });
    // The icon step still ends, as a failure, so that whoever waits for the bookmark is not left waiting.
    const int tag = download();
    EXPECT_TRUE(m_failed.contains(tag));
    // The icon was requested once, so the step went as far as the network and did not end early.
    EXPECT_EQ(m_server.requestCount("/favicon.ico"), 1);
    EXPECT_FALSE(stored(tag).exists);
}
