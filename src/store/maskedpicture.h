#pragma once

#include <QByteArray>
#include <QImage>

// A picture with a grey mask of the same size (0 opaque, 255 transparent, grey partly transparent).
// Both are stored as PNG bytes; drawing uses composed(), which folds the mask into the alpha channel.
class MaskedPicture
{
public:
    MaskedPicture() = default;
    MaskedPicture(QImage image, QImage mask);

    static MaskedPicture fromPng(const QByteArray &imagePng, const QByteArray &maskPng);
    // A picture whose mask comes from the image's own alpha channel.
    static MaskedPicture fromAlpha(const QImage &image);

    bool isNull() const { return m_image.isNull(); }
    QSize size() const { return m_image.size(); }
    const QImage &image() const { return m_image; }
    const QImage &mask() const { return m_mask; }

    QImage composed() const;
    MaskedPicture scaled(int size) const;
    QByteArray imagePng() const;
    QByteArray maskPng() const;

private:
    QImage m_image; // ARGB32
    QImage m_mask;  // Grayscale8
};
