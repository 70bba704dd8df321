/*
 * Checks the icon decoder from bytes to favicon. Most tests build a file with IcoBuilder, hand it
 * to IconSet and compare the elements and the favicon with the source picture; the others read
 * real or broken files from the corpus directories, or damage real ones at random. Colour and
 * transparency are compared apart, since a MaskedPicture holds an opaque image and a grey mask in
 * which 255 is transparent and 0 opaque. The number of elements is asserted before one is taken by
 * index, as a wrong count would make the index invalid.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include "icons/icobuilder.h"
#include "support/corpus.h"
#include "web/iconset.h"

using namespace IcoBuilder;
using namespace Qt::Literals::StringLiterals;

namespace {

QImage solidMask(int width, int height, uchar level)
{
    QImage mask(width, height, QImage::Format_Grayscale8);
    mask.fill(level);
    return mask;
}

// The colour a decoder gives for a pixel of a test picture written at the given depth.
QRgb written(const QImage &source, int x, int y, int bits)
{
    // At 16 bits the low three bits of each channel are lost, so the expected colour goes through
    // the same cut and then through the decoder's own widening. That widening is checked against
    // fixed numbers in WidensSixteenBitColours.
    const QRgb rgb = source.pixel(x, y);
    if (bits == 16)
        return IconSet::ColorFrom16Bit(quint16((qRed(rgb) >> 3) << 10 | (qGreen(rgb) >> 3) << 5 | qBlue(rgb) >> 3));
    // Alpha is forced to 255 because a decoded image carries no transparency of its own; that is
    // in the mask.
    return rgb | 0xff000000;
}

// Reads one byte per pixel, so the picture must be Format_Grayscale8 and the point inside it.
int level(const QImage &grey, int x, int y)
{
    return grey.constScanLine(y)[x];
}

bool blank(const MaskedPicture &picture)
{
    const MaskedPicture expected = IconSet::blankPicture();
    return picture.size() == QSize(16, 16) && picture.image() == expected.image() && picture.mask() == expected.mask();
}

// A file that cannot be opened looks the same as an empty one, so callers that care must check for
// themselves.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The pictures from pattern are fully opaque, so even the 32-bit case takes its mask from the AND
// mask and reports an alpha depth of 1. The colours are compared under transparent pixels too: the
// 3x2 mask is all border, yet its colours must survive.
TEST(IconSet, DecodesEveryDepthWithRowPaddingAndMask)
{
    struct Case {
        int width, height, bits;
    } cases[] = {
        { 20, 3, 1 }, // 3 bytes of pixels and 1 of padding per row
        { 16, 16, 1 },
        { 17, 5, 4 },
        { 5, 7, 8 },
        { 3, 2, 16 },
        { 7, 3, 24 },
        { 6, 4, 32 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.bits << " bits");
        const QImage source = pattern(c.width, c.height, c.bits);
        const QImage mask = framedMask(c.width, c.height);
        const IconSet set(iconFile({ bitmapEntry(source, c.bits, mask) }));
        ASSERT_EQ(set.Count(), 1);
        const IconElement &element = set.Icons().first();
        EXPECT_EQ(element.Width(), c.width);
        EXPECT_EQ(element.Height(), c.height);
        EXPECT_EQ(element.Depth(), c.bits);
        EXPECT_EQ(element.AlphaDepth(), 1);
        // A colour table is expected only up to 8 bits; deeper entries must report an empty one.
        EXPECT_EQ(element.ColorMap(), c.bits <= 8 ? source.colorTable() : QList<QRgb>());
        EXPECT_EQ(element.Bitmap().mask(), mask);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(element.Bitmap().image().pixel(x, y), written(source, x, y, c.bits)) << x << "," << y;
    }
}

TEST(IconSet, WidensSixteenBitColours)
{
    // Five bits widen to eight by repeating their top bits below: 31 gives 248 + 7 = 255, 16 gives
    // 128 + 4 = 132 and 1 gives 8 + 0 = 8. The highest bit of the value is no colour, so 0xffff
    // and 0x7fff are both white.
    struct Case {
        quint16 value;
        QRgb colour;
    } cases[] = {
        { 0x0000, qRgb(0, 0, 0) },
        { 0x7fff, qRgb(255, 255, 255) },
        { 0xffff, qRgb(255, 255, 255) },
        { 0x7c00, qRgb(255, 0, 0) },
        { 0x03e0, qRgb(0, 255, 0) },
        { 0x001f, qRgb(0, 0, 255) },
        { 0x0421, qRgb(8, 8, 8) },
        { 0x4210, qRgb(132, 132, 132) },
    };
    for (const Case &c : cases)
        EXPECT_EQ(IconSet::ColorFrom16Bit(c.value), c.colour) << std::hex << c.value;
    EXPECT_EQ(IconSet::BGR(1, 2, 3), qRgb(3, 2, 1));
    EXPECT_EQ(IconSet::Gray(7), qRgb(7, 7, 7));
}

TEST(IconSet, ThirtyTwoBitMaskComesFromAlphaOnlyWhenSomeAlphaIsBelow255)
{
    QImage opaque = pattern(8, 8, 32);
    const IconSet andMasked(iconFile({ bitmapEntry(opaque, 32, framedMask(8, 8)) }));
    ASSERT_EQ(andMasked.Count(), 1);
    EXPECT_EQ(andMasked.Icons()[0].AlphaDepth(), 1);
    EXPECT_EQ(andMasked.Icons()[0].Bitmap().mask(), framedMask(8, 8));

    // Alpha with grey levels wins over an AND mask that says "all transparent".
    QImage translucent = opaque;
    QImage expectedMask(8, 8, QImage::Format_Grayscale8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The sum of x and y is at most 14, so alpha runs from 255 down to 31 and never wraps.
            // The mask is its opposite: at 1,1 alpha is 223 and the mask 32.
            const int alpha = 255 - (x + y) * 16;
            // The old alpha is 255 and must be cleared first, or the new one would be lost in the
            // OR.
            translucent.setPixel(x, y, (opaque.pixel(x, y) & 0xffffff) | uint(alpha) << 24);
            expectedMask.scanLine(y)[x] = uchar(255 - alpha);
        }
    }
    const IconSet alpha(iconFile({ bitmapEntry(translucent, 32, solidMask(8, 8, 255)) }));
    ASSERT_EQ(alpha.Count(), 1);
    EXPECT_EQ(alpha.Icons()[0].AlphaDepth(), 8);
    EXPECT_EQ(alpha.Icons()[0].Bitmap().mask(), expectedMask);
    // Alpha is 175 here, yet the colour must come out at full strength and opaque, not multiplied
    // by alpha.
    EXPECT_EQ(alpha.Icons()[0].Bitmap().image().pixel(3, 2), opaque.pixel(3, 2));
}

TEST(IconSet, FaviconPrefersTheDeepestSixteenBySixteen)
{
    struct Entry {
        int width, height, bits;
    };
    // The chosen number is an index into the entries as listed, which is also their order in the
    // file.
    struct Case {
        const char *name;
        QList<Entry> entries;
        int chosen;
    } cases[] = {
        { "16x16 4-bit and 32x32 8-bit", { { 16, 16, 4 }, { 32, 32, 8 } }, 0 },
        { "16x16 of 4, 8 and 32 bits", { { 16, 16, 4 }, { 16, 16, 8 }, { 16, 16, 32 } }, 2 },
        { "16x16 after a larger first", { { 32, 32, 8 }, { 16, 16, 4 } }, 1 },
        { "equal depths: the earliest", { { 16, 16, 8 }, { 16, 16, 8 }, { 16, 16, 4 } }, 0 },
        { "16x16 of 32 then 8 bits", { { 16, 16, 32 }, { 16, 16, 8 } }, 0 },
        { "16 wide but not 16 high stays", { { 16, 15, 4 }, { 16, 16, 1 } }, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QByteArray> entries;
        // The pattern depends on size and depth, so entries that differ in either also differ in
        // their pictures and a wrong choice shows.
        for (const Entry &e : c.entries)
            entries.append(bitmapEntry(pattern(e.width, e.height, e.bits), e.bits, framedMask(e.width, e.height)));
        const IconSet set(iconFile(entries));
        // If an entry were dropped, the later ones would move up and the chosen index would point
        // at another picture.
        ASSERT_EQ(set.Count(), c.entries.size());
        const MaskedPicture favicon = set.Favicon();
        EXPECT_EQ(favicon.image(), set.Icons()[c.chosen].Bitmap().image());
        EXPECT_EQ(favicon.mask(), set.Icons()[c.chosen].Bitmap().mask());
    }
}

TEST(IconSet, FaviconScalesALargerIconWithItsMaskAndLeavesTheElementAlone)
{
    // One colour everywhere means that scaling cannot change it; black at index 0 would show up if
    // the mask or an empty background leaked into the picture.
    QImage uniform(32, 32, QImage::Format_Indexed8);
    uniform.setColorTable({ qRgb(0, 0, 0), qRgb(200, 30, 60) });
    uniform.fill(1);
    QImage mask = framedMask(32, 32);
    for (int x = 0; x < 32; ++x) // a transparent left half-band as well, so that the mask must be scaled
        for (int y = 0; y < 32; ++y)
            if (x < 8)
                mask.scanLine(y)[x] = 255;
    const IconSet set(iconFile({ bitmapEntry(uniform, 8, mask) }));
    ASSERT_EQ(set.Count(), 1);

    const MaskedPicture favicon = set.Favicon();
    ASSERT_EQ(favicon.size(), QSize(16, 16));
    for (int y = 0; y < 16; ++y) // the whole colour image is drawn, the mask aside
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(favicon.image().pixel(x, y), qRgb(200, 30, 60)) << x << "," << y;
    // Each favicon pixel stands for a 2x2 block of the source. Column 2 comes from columns 4 and
    // 5, inside the transparent band of 8, and column 8 from columns 16 and 17, which are opaque.
    EXPECT_EQ(level(favicon.mask(), 2, 8), 255);
    EXPECT_EQ(level(favicon.mask(), 8, 8), 0);
    // The last block is partly border and partly inside, so its level depends on the smoothing; it
    // must only not be fully opaque.
    EXPECT_GT(level(favicon.mask(), 15, 15), 0);
    // The favicon is a scaled copy: the stored element keeps its mask and its size.
    EXPECT_EQ(set.Icons()[0].Bitmap().mask(), mask);
    EXPECT_EQ(set.Icons()[0].Width(), 32);
}

TEST(IconSet, ReadsWhatADirectoryPromisesOnlyAsFarAsTheFileGoes)
{
    const QByteArray first = bitmapEntry(pattern(16, 16, 4), 4);
    const QByteArray second = bitmapEntry(pattern(32, 32, 8), 8);
    // The header promises five entries and the file holds two. The directory places of the other
    // three, bytes 38 to 85, fall inside the first bitmap, and what is read there must not become
    // an icon.
    EXPECT_EQ(IconSet(iconFile({ first, second }, 1, 5)).Count(), 2);

    // An entry cut short decodes with zeros for the missing bytes.
    const QByteArray whole = iconFile({ first });
    // The mask ends the file with 16 rows of 4 bytes. Rows run from the bottom up, so the missing
    // 40 bytes are the top ten rows, with the pixel checked below among them.
    const IconSet cut(whole.first(whole.size() - 40));
    ASSERT_EQ(cut.Count(), 1);
    EXPECT_EQ(level(cut.Icons()[0].Bitmap().mask(), 0, 0), 0);
}

TEST(IconSet, GivesNothingForWhatIsNotADecodableIcon)
{
    // Each damaged copy changes one header field of this entry, so that nothing else can be the
    // reason for refusing it. The width starts at byte 4, the height at byte 8 and the bit count
    // at byte 14.
    const QByteArray good = bitmapEntry(pattern(16, 16, 1), 1);
    QByteArray sevenBits = good;
    sevenBits[14] = 7;
    QByteArray tooWide = good;
    tooWide[5] = 1; // 16 + 256
    QByteArray zeroWidth = good;
    zeroWidth[4] = 0;
    QByteArray negativeHeight = good;
    // The four bytes become 0xffffffe0, which is -32: the doubled height of 16 with its sign
    // turned.
    negativeHeight[8] = char(0xe0);
    negativeHeight[9] = negativeHeight[10] = negativeHeight[11] = char(0xff);

    // The literals with embedded zeros need the _ba suffix, which keeps their full length; a plain
    // C string would end at the first zero. The last two cases show that the limit on the sides
    // holds for PNG data as well, inside an icon file or alone.
    const struct Case {
        const char *name;
        QByteArray data;
    } cases[] = {
        { "empty body", {} },
        { "HTML page", "<html><body>404 Not Found</body></html>" },
        { "icns file",
            "icns\0\0\0\x10"
            "ic08\0\0\0\x08"_ba },
        { "icns in capitals", "ICNS\0\0\0\x08"_ba },
        { "cursor", iconFile({ good }, 2) },
        { "7 bits per pixel", iconFile({ sevenBits }) },
        { "wider than 256", iconFile({ tooWide }) },
        { "zero width", iconFile({ zeroWidth }) },
        { "negative height", iconFile({ negativeHeight }) },
        { "PNG entry of 300x300", iconFile({ pngBytes(pattern(300, 300, 32)) }) },
        { "PNG body of 257x1", pngBytes(pattern(257, 1, 32)) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const IconSet set(c.data);
        EXPECT_EQ(set.Count(), 0);
        // With no element to choose from, the favicon must still be usable, so the blank picture
        // stands in.
        EXPECT_TRUE(blank(set.Favicon()));
    }
}

TEST(IconSet, DecodesPngEntriesAndPlainImageBodies)
{
    QImage translucent(24, 24, QImage::Format_ARGB32);
    // The left column is fully transparent, and elsewhere alpha falls by one per row: row 5 has
    // alpha 250 and so a mask level of 5.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            translucent.setPixel(x, y, qRgba(10 * x, 10 * y, 90, x == 0 ? 0 : 255 - y));

    const IconSet mixed(iconFile({ bitmapEntry(pattern(16, 16, 4), 4), pngBytes(translucent) }));
    ASSERT_EQ(mixed.Count(), 2);
    const IconElement &png = mixed.Icons()[1];
    EXPECT_EQ(png.Width(), 24);
    EXPECT_EQ(png.Depth(), 32);
    EXPECT_EQ(png.AlphaDepth(), 8);
    EXPECT_EQ(level(png.Bitmap().mask(), 0, 5), 255);
    EXPECT_EQ(level(png.Bitmap().mask(), 3, 5), 5);
    EXPECT_EQ(png.Bitmap().image().pixel(3, 5), qRgb(30, 50, 90));

    // JPEG loses detail, so the loop compares only sizes; the exact colour is checked on the PNG
    // afterwards.
    for (const char *format : { "PNG", "JPEG" }) {
        SCOPED_TRACE(format);
        const IconSet set(pngBytes(pattern(16, 12, 24), format));
        ASSERT_EQ(set.Count(), 1);
        EXPECT_EQ(set.Icons()[0].Bitmap().size(), QSize(16, 12));
        // A picture already 16 wide keeps its height of 12 and is not stretched to a square.
        EXPECT_EQ(set.Favicon().size(), QSize(16, 12));
    }
    EXPECT_EQ(IconSet(pngBytes(pattern(16, 12, 24))).Icons()[0].Bitmap().image().pixel(5, 3),
        pattern(16, 12, 24).pixel(5, 3));

    // One transparent pixel, as web pages use for spacers.
    const IconSet gif("GIF89a\x01\0\x01\0\x80\0\0\xff\xff\xff\0\0\0!\xf9\x04\x01\0\0\0\0"
                      ",\0\0\0\0\x01\0\x01\0\0\x02\x02"
                      "D\x01\0;"_ba);
    ASSERT_EQ(gif.Count(), 1);
    EXPECT_EQ(gif.Icons()[0].Bitmap().size(), QSize(1, 1));
    EXPECT_EQ(level(gif.Icons()[0].Bitmap().mask(), 0, 0), 255);
}

// A directory that repeats one large entry many times: decoding stops at a bounded total.
TEST(IconSet, BoundsTheTotalOfDecodedPixels)
{
    // One entry has 65536 pixels, but takes few bytes at 1 bit each, and all directory entries
    // share the same data. The file stays small while its decoded size is large.
    const QByteArray entry = bitmapEntry(pattern(256, 256, 1), 1);
    QByteArray file = iconFile({ entry });
    // Must stay above the number of entries that the limit allows, or the limit would not be
    // reached. It needs both bytes of the header field: 300 is 0x012c, written as 2c 01.
    const int count = 300;
    file[4] = char(count & 0xff);
    file[5] = char(count >> 8);
    // The first directory entry serves as the template. Its size field stays right, but the offset
    // in bytes 12 to 15 must move behind the longer directory.
    QByteArray directoryEntry = file.mid(6, 16);
    // This is 4806, which fits in two bytes; the upper two are already zero from the old offset of
    // 22.
    const quint32 offset = 6 + 16 * count;
    directoryEntry[12] = char(offset & 0xff);
    directoryEntry[13] = char(offset >> 8 & 0xff);
    file = file.first(6) + directoryEntry.repeated(count) + entry;
    EXPECT_EQ(IconSet(file).Count(), IconSet::MaxTotalPixels / (256 * 256));
}

// Each element of every real icon file matches what Qt's own icon reader makes of the same entry:
// the mask exactly, the colour wherever the pixel is opaque. Qt's reader leaves 24-bit entries
// opaque, ignoring their AND mask, so only their colour is compared: the mask of
// imagers-24bpp-mask.ico, which outlines its picture, shows that the AND mask belongs to them.
TEST(IconSet, CorpusAgreesWithQtsReader)
{
    // Only the names are looked up; the texts record why each file is left out.
    const QMap<QString, QString> differing = {
        { u"decodeico-dino.cur"_s, u"a cursor: Qt's reader takes it for an icon, favicons refuse cursors"_s },
        { u"imagers-png-1bit-indexed.ico"_s,
            u"Qt's reader refuses the entry for its directory bit count of 500; the PNG inside is sound"_s },
        { u"pillow-dir-size-mismatch.ico"_s,
            u"the directory says 16x32 and the bitmap 16x16: Qt's reader trusts the directory and fails"_s },
    };
    const QDir dir(corpusDir(u"ico"_s));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    // Without this an absent directory would let the test pass with nothing compared.
    ASSERT_FALSE(files.isEmpty()) << "corpus not found";
    for (const QString &name : files) {
        if (differing.contains(name))
            continue;
        SCOPED_TRACE(name.toStdString());
        const IconSet set(readFile(dir.filePath(name)));
        QImageReader reader(dir.filePath(name));
        QList<QImage> reference;
        // The reader gives 0 or a negative number when it cannot tell how many images there are; a
        // readable file still counts as one.
        const int count = reader.canRead() ? qMax(reader.imageCount(), 1) : 0;
        for (int i = 0; i < count; ++i) {
            // The first image is read where the reader already stands. A failed jump leaves the
            // reference short, and the comparison of counts then reports it.
            if (i > 0 && !reader.jumpToImage(i))
                break;
            // Plain ARGB32 gives colours that are not multiplied by alpha. A failed read stays a
            // null image and fails at the size check.
            reference.append(reader.read().convertToFormat(QImage::Format_ARGB32));
        }
        ASSERT_EQ(set.Count(), reference.size());
        for (int i = 0; i < set.Count(); ++i) {
            SCOPED_TRACE(i);
            const MaskedPicture &ours = set.Icons()[i].Bitmap();
            const bool compareMask = set.Icons()[i].Depth() != 24;
            const QImage &theirs = reference[i];
            ASSERT_EQ(ours.size(), theirs.size());
            // Wrong pixels are counted, so that a bad file gives one number instead of a message
            // per pixel.
            int wrongMask = 0, wrongColour = 0;
            for (int y = 0; y < theirs.height(); ++y) {
                for (int x = 0; x < theirs.width(); ++x) {
                    const QRgb expected = theirs.pixel(x, y);
                    // Qt gives alpha and the mask is its opposite: alpha 0 must match level 255.
                    // The comparison yields 0 or 1, which is added.
                    wrongMask += compareMask && level(ours.mask(), x, y) != 255 - qAlpha(expected);
                    wrongColour += qAlpha(expected) == 255 && ours.image().pixel(x, y) != expected;
                }
            }
            EXPECT_EQ(wrongMask, 0);
            EXPECT_EQ(wrongColour, 0);
        }
    }
}

TEST(IconSet, BrokenFilesDecodeWhatIsThere)
{
    // The count is the number of icons that must still come out. Damage does not always mean none:
    // a truncated bitmap still gives one, a truncated PNG entry gives none.
    const struct Case {
        const char *file;
        int count;
    } cases[] = {
        { "gen-absurd-dimensions-7fffffff.ico", 0 },
        { "gen-bpp-0.ico", 0 },
        { "gen-bpp-7.ico", 0 },
        { "gen-core-header-12.ico", 0 },
        { "gen-count-65535-all-present.ico", 65535 },
        { "gen-count-65535-one-present.ico", 1 },
        { "gen-count-zero.ico", 0 },
        { "gen-cursor-type-2.ico", 0 },
        { "gen-header-only-3-bytes.ico", 0 },
        { "gen-height-field-1.ico", 0 },
        { "gen-html-error-page.ico", 0 },
        { "gen-image-truncated.ico", 1 },
        { "gen-negative-height.ico", 0 },
        { "gen-offset-0xffffffff.ico", 0 },
        { "gen-offset-into-directory.ico", 0 },
        { "gen-offset-past-end.ico", 0 },
        { "gen-png-entry-truncated.ico", 0 },
        { "gen-reference-valid-16x16-1bit.ico", 1 },
        { "gen-reserved-nonzero.ico", 0 },
        { "gen-size-past-end.ico", 1 },
        { "gen-size-zero-entry.ico", 0 },
        { "gen-truncated-directory.ico", 0 },
        { "gen-type-3.ico", 0 },
        { "gen-zero-byte.ico", 0 },
        { "gen-zero-width.ico", 0 },
        { "imagers-bad-image-length.ico", 1 },
        { "imagers-fuzz-crash-rle.ico", 1 },
        { "imagers-fuzz-oom-png-truncated.ico", 0 },
        { "imagers-fuzz-oom-png-width.ico", 0 },
        { "pillow-cursor-zero-entries.cur", 0 },
        { "pillow-decompression-bomb.ico", 0 },
    };
    const QDir dir(corpusDir(u"ico-bad"_s));
    // Together with the check in the loop that each file exists, this keeps table and directory in
    // step.
    EXPECT_EQ(dir.entryList(QDir::Files).size(), std::size(cases)) << "a file of the corpus is not in the table";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray data = readFile(dir.filePath(QString::fromLatin1(c.file)));
        // Empty data is legitimate for a file of no bytes, so only an empty result from a file
        // that does not exist is an error.
        ASSERT_TRUE(!data.isEmpty() || QFileInfo(dir.filePath(QString::fromLatin1(c.file))).exists());
        const IconSet set(data);
        EXPECT_EQ(set.Count(), c.count);
        EXPECT_EQ(set.Favicon().size(), QSize(16, 16));
    }
}

// Random damage to real files: whatever comes out stays within the bounds. Run under the address
// sanitizer, this also shows that no byte outside the data is read.
TEST(IconSet, SurvivesDamagedFiles)
{
    QList<QByteArray> seeds;
    for (const QString &name : { u"h5bp-2012-three-16x16.ico"_s, u"decodeico-apple.ico"_s,
             u"pillow-16x16-png-entry.ico"_s, u"nginx-org-2017-1bit-3img.ico"_s, u"icojs-basic-7img.ico"_s })
        seeds.append(readFile(corpusDir(u"ico/"_s + name)));
    // The fixed seed makes every run damage the same bytes, so a failure can be repeated.
    QRandomGenerator random(20261213);
    for (int round = 0; round < 3000; ++round) {
        // A change to data detaches it from the list, so each round starts from an undamaged seed.
        QByteArray data = seeds[round % seeds.size()];
        // A seed that could not be read would leave no valid range for the random positions below.
        ASSERT_FALSE(data.isEmpty());
        // The upper bound is excluded, so this is 1 to 8 bytes.
        const int damage = 1 + int(random.bounded(8));
        for (int i = 0; i < damage; ++i) {
            // Most damage goes where the numbers that steer decoding are: the directory and headers.
            const qsizetype at
                = random.bounded(2) ? random.bounded(qMin<qsizetype>(data.size(), 120)) : random.bounded(data.size());
            data[at] = char(random.bounded(256));
        }
        // About one round in four also loses its end, possibly down to an empty file.
        if (random.bounded(4) == 0)
            data.truncate(random.bounded(data.size()));
        const IconSet set(data);
        for (const IconElement &element : set.Icons()) {
            ASSERT_GE(element.Width(), 1);
            ASSERT_LE(element.Width(), IconSet::MaxSide);
            ASSERT_GE(element.Height(), 1);
            ASSERT_LE(element.Height(), IconSet::MaxSide);
            ASSERT_EQ(element.Bitmap().mask().size(), element.Bitmap().size());
        }
        // Only the width is fixed: an icon 16 wide may have another height.
        ASSERT_EQ(set.Favicon().size().width(), 16);
    }
}
