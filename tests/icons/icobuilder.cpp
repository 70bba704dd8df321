/*
 * Writes icon files byte by byte, so that tests can decode pictures whose every pixel they know.
 * bitmapEntry turns a picture and a mask into one entry: a 40-byte header, a colour table for up
 * to 8 bits, the colour rows, then the mask rows. iconFile puts a header and a directory in front
 * of finished entries, which may come from bitmapEntry or pngBytes. Numbers are written with the
 * low byte first.
 */
#include "icons/icobuilder.h"

#include <QBuffer>

namespace {

void putU16(QByteArray &out, quint16 value)
{
    out.append(char(value & 0xff)).append(char(value >> 8));
}

void putU32(QByteArray &out, quint32 value)
{
    putU16(out, quint16(value & 0xffff));
    putU16(out, quint16(value >> 16));
}

// Works on one row at a time, because the padding is counted from the start of the row: 20 pixels
// of 1 bit take 3 bytes and get 1 more.
void pad(QByteArray &row)
{
    while (row.size() % 4)
        row.append(char(0xa5));
}

// The first value lands in the highest bits. The bits must divide 8, or the count of used bits
// would step past 8 and no byte would be written; each value must fit in its bits.
QByteArray packed(const QList<int> &values, int bits)
{
    QByteArray row;
    int byte = 0;
    int used = 0;
    for (int value : values) {
        byte = byte << bits | value;
        used += bits;
        if (used == 8) {
            row.append(char(byte));
            byte = used = 0;
        }
    }
    // The last byte is filled from the top: 1, 0, 1 at 1 bit gives 101, shifted by 5 to 0xA0.
    if (used)
        row.append(char(byte << (8 - used)));
    return row;
}

} // namespace

namespace IcoBuilder {

QByteArray bitmapEntry(const QImage &colour, int bits, const QImage &andMask)
{
    const int width = colour.width();
    const int height = colour.height();
    QByteArray out;
    putU32(out, 40);
    putU32(out, quint32(width));
    // The height in the header covers the colour rows and the mask rows together.
    putU32(out, quint32(height * 2));
    putU16(out, 1);
    putU16(out, quint16(bits));
    for (int i = 0; i < 6; ++i)
        putU32(out, 0);
    if (bits <= 8) {
        for (int i = 0; i < 1 << bits; ++i) {
            // Indices past the end of a short table give 0, which is written as black.
            const QRgb rgb = colour.colorTable().value(i);
            out.append(char(qBlue(rgb))).append(char(qGreen(rgb))).append(char(qRed(rgb))).append('\0');
        }
    }
    // Rows are stored from the bottom up, here and in the mask.
    for (int y = height - 1; y >= 0; --y) {
        QByteArray row;
        if (bits <= 8) {
            QList<int> indices;
            for (int x = 0; x < width; ++x)
                indices.append(colour.pixelIndex(x, y));
            row = packed(indices, bits);
        } else {
            for (int x = 0; x < width; ++x) {
                const QRgb rgb = colour.pixel(x, y);
                if (bits == 16) {
                    putU16(row, quint16((qRed(rgb) >> 3) << 10 | (qGreen(rgb) >> 3) << 5 | qBlue(rgb) >> 3));
                    continue;
                }
                row.append(char(qBlue(rgb))).append(char(qGreen(rgb))).append(char(qRed(rgb)));
                if (bits == 32)
                    row.append(char(qAlpha(rgb)));
            }
        }
        pad(row);
        out += row;
    }
    for (int y = height - 1; y >= 0; --y) {
        QList<int> maskBits;
        for (int x = 0; x < width; ++x)
            maskBits.append(!andMask.isNull() && andMask.constScanLine(y)[x] == 255 ? 1 : 0);
        QByteArray row = packed(maskBits, 1);
        pad(row);
        out += row;
    }
    return out;
}

QByteArray iconFile(const QList<QByteArray> &entries, quint16 type, int count)
{
    QByteArray out;
    putU16(out, 0);
    putU16(out, type);
    putU16(out, quint16(count < 0 ? entries.size() : count));
    // Data starts after the entries really held, whatever the count says: two entries put the
    // first at 6 + 32 = 38.
    quint32 offset = quint32(6 + 16 * entries.size());
    for (const QByteArray &entry : entries) {
        // The directory's own sizes and depth stay zero, so a decoder has to take them from the
        // entry.
        out.append(QByteArray(8, '\0'));
        putU32(out, quint32(entry.size()));
        putU32(out, offset);
        offset += quint32(entry.size());
    }
    for (const QByteArray &entry : entries)
        out += entry;
    return out;
}

QImage pattern(int width, int height, int bits)
{
    if (bits <= 8) {
        QImage image(width, height, QImage::Format_Indexed8);
        QList<QRgb> table;
        for (int i = 0; i < 1 << bits; ++i)
            table.append(qRgb((i * 37) & 0xff, (i * 91 + 20) & 0xff, 255 - i));
        image.setColorTable(table);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, uint((x * 3 + y * 5 + x * y) % (1 << bits)));
        return image;
    }
    QImage image(width, height, QImage::Format_ARGB32);
    // All channels are multiples of 8, so the cut to 5 bits drops only zeros.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 8 & 0xff, y * 8 & 0xff, (x + y) * 16 & 0xff));
    return image;
}

// A side shorter than 3 has no inside, so a 3x2 mask is transparent throughout.
QImage framedMask(int width, int height)
{
    QImage mask(width, height, QImage::Format_Grayscale8);
    mask.fill(255);
    for (int y = 1; y < height - 1; ++y)
        for (int x = 1; x < width - 1; ++x)
            mask.scanLine(y)[x] = 0;
    return mask;
}

QByteArray pngBytes(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace IcoBuilder
