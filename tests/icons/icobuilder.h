#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

// Builds small icon files in memory, so that each test shows the bytes it decodes.
namespace IcoBuilder {

// One bitmap entry. For 1, 4 and 8 bits `colour` is Format_Indexed8 (its colour table is written
// padded to 2^bits entries); otherwise its colours are written (16 bits: 5-5-5; 32 bits: with alpha).
// `andMask` is Grayscale8, 255 giving bit 1; a null mask writes zeros. Row padding is filled with
// 0xA5 so that a decoder that does not skip it reads wrong pixels.
QByteArray bitmapEntry(const QImage &colour, int bits, const QImage &andMask = {});

// An icon file holding the entries in order; `count` overrides the number in the header.
QByteArray iconFile(const QList<QByteArray> &entries, quint16 type = 1, int count = -1);

// A test picture: distinct colours per pixel for more than 8 bits, a palette pattern otherwise.
QImage pattern(int width, int height, int bits);
// A mask with a transparent border one pixel wide.
QImage framedMask(int width, int height);

QByteArray pngBytes(const QImage &image, const char *format = "PNG");

} // namespace IcoBuilder
