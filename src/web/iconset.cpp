#include "web/iconset.h"

#include <QBuffer>
#include <QImageReader>

namespace {

// Reads little-endian numbers from a byte buffer. Reading beyond the end yields zero bytes and
// never touches memory outside the buffer.
class ByteStream {
public:
    explicit ByteStream(QByteArrayView data)
        : m_data(data)
    {
    }

    bool atEnd() const { return m_pos >= m_data.size(); }
    void seek(qint64 pos) { m_pos = qBound<qint64>(0, pos, m_data.size()); }
    qint64 pos() const { return m_pos; }

    quint8 readU8() { return atEnd() ? 0 : quint8(m_data[m_pos++]); }
    quint16 readU16()
    {
        const quint16 low = readU8();
        return quint16(low | readU8() << 8);
    }
    quint32 readU32()
    {
        const quint32 low = readU16();
        return low | quint32(readU16()) << 16;
    }
    qint32 readI32() { return qint32(readU32()); }

    // Up to count bytes from offset; fewer when the data ends first.
    QByteArrayView slice(quint32 offset, quint32 count) const
    {
        if (offset >= quint64(m_data.size()))
            return {};
        return m_data.sliced(offset).first(qMin<qint64>(count, m_data.size() - offset));
    }

private:
    QByteArrayView m_data;
    qint64 m_pos = 0;
};

// Walks one row of packed palette indices or mask bits, most significant bits first.
class PackedRow {
public:
    PackedRow(ByteStream &stream, int bits)
        : m_stream(stream)
        , m_bits(bits)
    {
    }

    int next()
    {
        if (m_shift == 0) {
            m_byte = m_stream.readU8();
            m_shift = 8;
        }
        m_shift -= m_bits;
        return (m_byte >> m_shift) & ((1 << m_bits) - 1);
    }

private:
    ByteStream &m_stream;
    int m_bits;
    int m_byte = 0;
    int m_shift = 0;
};

constexpr int InfoHeaderSize = 40;

// Rows of a bitmap are padded to a multiple of four bytes.
qint64 rowBytes(int width, int bits)
{
    return (qint64(width) * bits + 31) / 32 * 4;
}

bool startsWith(QByteArrayView data, QByteArrayView signature)
{
    return data.size() >= signature.size() && data.first(signature.size()) == signature;
}

const char *imageFormatOf(QByteArrayView data)
{
    if (startsWith(data, "\x89PNG\r\n\x1a\n"))
        return "png";
    if (startsWith(data, "GIF87a") || startsWith(data, "GIF89a"))
        return "gif";
    if (startsWith(data, "\xff\xd8\xff"))
        return "jpeg";
    return nullptr;
}

// 2^bits entries of blue, green, red and a reserved byte.
QList<QRgb> readPalette(ByteStream &stream, int bits)
{
    QList<QRgb> palette;
    palette.reserve(1 << bits);
    for (int i = 0; i < 1 << bits; ++i) {
        const int blue = stream.readU8();
        const int green = stream.readU8();
        const int red = stream.readU8();
        stream.readU8();
        palette.append(IconSet::BGR(blue, green, red));
    }
    return palette;
}

QRgb readPixel(ByteStream &stream, int bits, const QList<QRgb> &palette, PackedRow &indices, uchar *grey)
{
    switch (bits) {
    case 16:
        return IconSet::ColorFrom16Bit(stream.readU16());
    case 24:
    case 32: {
        const int blue = stream.readU8();
        const int green = stream.readU8();
        const int red = stream.readU8();
        if (bits == 32)
            *grey = uchar(255 - stream.readU8());
        return IconSet::BGR(blue, green, red);
    }
    default:
        return palette[indices.next()];
    }
}

// The colour rows, bottom row first; 32-bit pixels also give their mask level.
void readPixels(ByteStream &stream, int bits, const QList<QRgb> &palette, QImage &image, QImage &mask)
{
    const qint64 start = stream.pos();
    const qint64 stride = rowBytes(image.width(), bits);
    for (int row = 0; row < image.height(); ++row) {
        const int y = image.height() - 1 - row;
        stream.seek(start + row * stride);
        auto *pixel = reinterpret_cast<QRgb *>(image.scanLine(y));
        uchar *grey = mask.scanLine(y);
        PackedRow indices(stream, bits);
        for (int x = 0; x < image.width(); ++x)
            pixel[x] = readPixel(stream, bits, palette, indices, grey + x);
    }
}

// The 1-bit mask rows, bottom row first: bit 1 is transparent.
void readAndMask(ByteStream &stream, QImage &mask)
{
    const qint64 start = stream.pos();
    const qint64 stride = rowBytes(mask.width(), 1);
    for (int row = 0; row < mask.height(); ++row) {
        stream.seek(start + row * stride);
        uchar *grey = mask.scanLine(mask.height() - 1 - row);
        PackedRow bits(stream, 1);
        for (int x = 0; x < mask.width(); ++x)
            grey[x] = bits.next() ? 255 : 0;
    }
}

bool allOpaque(const QImage &mask)
{
    for (int y = 0; y < mask.height(); ++y) {
        const uchar *grey = mask.constScanLine(y);
        if (std::any_of(grey, grey + mask.width(), [](uchar level) { return level != 0; }))
            return false;
    }
    return true;
}

// Splits an image with an alpha channel into an opaque picture and its grey mask.
MaskedPicture splitAlpha(const QImage &image, bool *translucent)
{
    QImage colour = image.convertToFormat(QImage::Format_ARGB32);
    QImage mask(colour.size(), QImage::Format_Grayscale8);
    *translucent = false;
    for (int y = 0; y < colour.height(); ++y) {
        auto *pixel = reinterpret_cast<QRgb *>(colour.scanLine(y));
        uchar *grey = mask.scanLine(y);
        for (int x = 0; x < colour.width(); ++x) {
            grey[x] = uchar(255 - qAlpha(pixel[x]));
            *translucent |= grey[x] != 0;
            pixel[x] |= 0xff000000;
        }
    }
    return MaskedPicture(colour, mask);
}

} // namespace

IconSet::IconSet(QByteArrayView data)
{
    if (data.size() >= 4 && data.first(4).compare("icns", Qt::CaseInsensitive) == 0)
        ParseICNS(data, false);
    else if (const char *format = imageFormatOf(data))
        parseImage(data, format);
    else
        ParseICO(data, false);
}

void IconSet::Clear()
{
    m_icons.clear();
    m_pixels = 0;
}

void IconSet::ParseICNS(QByteArrayView, bool clear)
{
    if (clear)
        Clear();
}

void IconSet::ParseICO(QByteArrayView data, bool clear)
{
    if (clear)
        Clear();
    ByteStream stream(data);
    // Reserved 0 and type 1 read as one number; cursors (type 2) are refused too.
    if (stream.readU32() != 65536)
        return;
    const int count = stream.readU16();
    for (int i = 0; i < count && !stream.atEnd(); ++i) {
        stream.seek(stream.pos() + 8); // width, height, colour count, reserved, planes, bits
        const quint32 size = stream.readU32();
        const quint32 offset = stream.readU32();
        ParseICOEntry(stream.slice(offset, size));
    }
}

void IconSet::ParseICOEntry(QByteArrayView entry)
{
    if (entry.isEmpty())
        return;
    if (startsWith(entry, "\x89PNG\r\n\x1a\n")) {
        parseImage(entry, "png");
        return;
    }
    ByteStream stream(entry);
    stream.seek(4);
    const qint32 width = stream.readI32();
    const qint32 height = stream.readI32() / 2; // the field counts the colour rows and the mask rows
    stream.seek(14);
    const int bits = stream.readU16();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return;
    if (!admits(width, height))
        return;
    QImage image(width, height, QImage::Format_ARGB32);
    QImage mask(width, height, QImage::Format_Grayscale8);
    if (image.isNull() || mask.isNull())
        return;

    stream.seek(InfoHeaderSize);
    const QList<QRgb> palette = bits <= 8 ? readPalette(stream, bits) : QList<QRgb>();
    const qint64 pixelStart = stream.pos();
    readPixels(stream, bits, palette, image, mask);
    // A 32-bit entry whose alpha is 255 everywhere takes its transparency from the 1-bit mask.
    const bool fromAlpha = bits == 32 && !allOpaque(mask);
    if (!fromAlpha) {
        stream.seek(pixelStart + height * rowBytes(width, bits));
        readAndMask(stream, mask);
    }
    append(MaskedPicture(image, mask), bits, fromAlpha ? 8 : 1, palette);
}

// Whole PNG, GIF or JPEG images, as ICO entries or as the whole body, go through Qt's readers; the
// declared size is checked before anything is decoded.
void IconSet::parseImage(QByteArrayView data, const char *format)
{
    QByteArray bytes = QByteArray::fromRawData(data.data(), data.size());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    const QSize declared = reader.size();
    if (!admits(declared.width(), declared.height()))
        return;
    const QImage image = reader.read();
    if (image.isNull() || !admits(image.width(), image.height()))
        return;
    bool translucent = false;
    const MaskedPicture picture = splitAlpha(image, &translucent);
    append(picture, qMin(image.depth(), 32), translucent ? 8 : 1, image.colorTable());
}

bool IconSet::admits(int width, int height) const
{
    return width >= 1 && height >= 1 && width <= MaxSide && height <= MaxSide
        && m_pixels + qint64(width) * height <= MaxTotalPixels;
}

void IconSet::append(const MaskedPicture &picture, int depth, int alphaDepth, const QList<QRgb> &colorMap)
{
    IconElement element;
    element.setBitmap(picture);
    element.setDepth(depth);
    element.setAlphaDepth(alphaDepth);
    element.SetColorMap(colorMap);
    m_icons.append(element);
    m_pixels += qint64(picture.size().width()) * picture.size().height();
}

MaskedPicture IconSet::Favicon() const
{
    if (m_icons.isEmpty())
        return blankPicture();
    const IconElement *choice = &m_icons.first();
    for (const IconElement &element : m_icons) {
        if (element.Width() == 16 && element.Height() == 16
            && (choice->Width() != 16 || element.Depth() > choice->Depth()))
            choice = &element;
    }
    if (choice->Width() == 16)
        return choice->Bitmap();
    // Colour and mask are scaled each on its own: the whole colour image is scaled, and the scaled
    // mask decides how much of it shows.
    return choice->Bitmap().scaled(16);
}

QRgb IconSet::ColorFrom16Bit(quint16 value)
{
    const auto widen = [](int five) { return five << 3 | five >> 2; };
    return qRgb(widen(value >> 10 & 31), widen(value >> 5 & 31), widen(value & 31));
}

QRgb IconSet::BGR(int blue, int green, int red)
{
    return qRgb(red, green, blue);
}

QRgb IconSet::Gray(int level)
{
    return qRgb(level, level, level);
}

MaskedPicture IconSet::blankPicture()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QImage mask(16, 16, QImage::Format_Grayscale8);
    mask.fill(255);
    return MaskedPicture(image, mask);
}
