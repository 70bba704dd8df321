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

    stream.seek(InfoHeaderSize);
    QList<QRgb> palette;
    if (bits <= 8) {
        palette.reserve(1 << bits);
        for (int i = 0; i < 1 << bits; ++i) {
            const int blue = stream.readU8();
            const int green = stream.readU8();
            const int red = stream.readU8();
            stream.readU8();
            palette.append(BGR(blue, green, red));
        }
    }

    QImage image(width, height, QImage::Format_ARGB32);
    QImage mask(width, height, QImage::Format_Grayscale8);
    if (image.isNull() || mask.isNull())
        return;
    mask.fill(0);
    const qint64 pixelStart = stream.pos();
    const qint64 stride = rowBytes(width, bits);
    for (int row = 0; row < height; ++row) {
        const int y = height - 1 - row; // bottom row first
        stream.seek(pixelStart + row * stride);
        auto *pixel = reinterpret_cast<QRgb *>(image.scanLine(y));
        uchar *grey = mask.scanLine(y);
        PackedRow indices(stream, qMin(bits, 8));
        for (int x = 0; x < width; ++x) {
            switch (bits) {
            case 16:
                pixel[x] = ColorFrom16Bit(stream.readU16());
                break;
            case 24:
            case 32: {
                const int blue = stream.readU8();
                const int green = stream.readU8();
                const int red = stream.readU8();
                pixel[x] = BGR(blue, green, red);
                if (bits == 32)
                    grey[x] = uchar(255 - stream.readU8());
                break;
            }
            default:
                pixel[x] = palette[indices.next()];
            }
        }
    }

    // A 32-bit entry whose alpha is 255 everywhere takes its transparency from the 1-bit mask.
    bool fromAlpha = false;
    if (bits == 32) {
        for (int y = 0; y < height && !fromAlpha; ++y) {
            const uchar *grey = mask.constScanLine(y);
            fromAlpha = std::any_of(grey, grey + width, [](uchar level) { return level != 0; });
        }
    }
    if (!fromAlpha) {
        const qint64 maskStart = pixelStart + height * stride;
        const qint64 maskStride = rowBytes(width, 1);
        for (int row = 0; row < height; ++row) {
            stream.seek(maskStart + row * maskStride);
            uchar *grey = mask.scanLine(height - 1 - row);
            PackedRow bitsOfRow(stream, 1);
            for (int x = 0; x < width; ++x)
                grey[x] = bitsOfRow.next() ? 255 : 0;
        }
    }
    append(MaskedPicture(image, mask), bits, fromAlpha ? 8 : 1, bits <= 8 ? palette : QList<QRgb>());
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
    // The colour is scaled without its mask, and the mask on its own, so that transparent pixels
    // still lend their colour to the edges they border.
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
