/*
 * Pairs an ARGB image with a grey mask and converts the pair to and from PNG bytes and a single
 * image with alpha. The constructor fixes both formats and makes the sizes agree, which lets
 * composed() walk the two line by line without further checks.
 */
#include "store/maskedpicture.h"

#include <QBuffer>

namespace {

QByteArray toPng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

MaskedPicture::MaskedPicture(QImage image, QImage mask)
    : m_image(image.convertToFormat(QImage::Format_ARGB32))
    , m_mask(mask.convertToFormat(QImage::Format_Grayscale8))
{
    // A mask that is missing, undecodable or of another size gives way to one of zeros, which
    // makes the picture fully opaque.
    if (m_mask.size() != m_image.size()) {
        m_mask = QImage(m_image.size(), QImage::Format_Grayscale8);
        m_mask.fill(0);
    }
}

MaskedPicture MaskedPicture::fromPng(const QByteArray &imagePng, const QByteArray &maskPng)
{
    QImage image = QImage::fromData(imagePng, "PNG");
    if (image.isNull())
        return {};
    return MaskedPicture(image, QImage::fromData(maskPng, "PNG"));
}

MaskedPicture MaskedPicture::fromAlpha(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QImage mask(argb.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        uchar *out = mask.scanLine(y);
        // Mask values run opposite to alpha: alpha 255 gives 0, alpha 64 gives 191.
        for (int x = 0; x < argb.width(); ++x)
            out[x] = uchar(255 - qAlpha(in[x]));
    }
    return MaskedPicture(argb, mask);
}

QImage MaskedPicture::composed() const
{
    QImage result = m_image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto *pixel = reinterpret_cast<QRgb *>(result.scanLine(y));
        const uchar *grey = m_mask.constScanLine(y);
        // The mask replaces whatever alpha the image had; grey 191 gives alpha 64.
        for (int x = 0; x < result.width(); ++x)
            pixel[x] = qRgba(qRed(pixel[x]), qGreen(pixel[x]), qBlue(pixel[x]), 255 - grey[x]);
    }
    return result.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

MaskedPicture MaskedPicture::scaled(int size) const
{
    if (isNull() || m_image.size() == QSize(size, size))
        return *this;
    // Both are stretched to the same square, 40x20 to 16x16 for size 16; unequal sizes would make
    // the constructor discard the mask.
    return MaskedPicture(m_image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                         m_mask.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

QByteArray MaskedPicture::imagePng() const
{
    return toPng(m_image);
}

QByteArray MaskedPicture::maskPng() const
{
    return toPng(m_mask);
}
