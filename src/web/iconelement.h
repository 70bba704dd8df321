#pragma once

#include <QList>
#include <QRgb>

#include "store/maskedpicture.h"

// One decoded icon image: its picture with mask, and what the source entry said about it.
class IconElement {
public:
    const MaskedPicture &Bitmap() const { return mBitmap; }
    // Stores the picture and nothing else.
    void setBitmap(const MaskedPicture &picture) { mBitmap = picture; }

    int Width() const { return mBitmap.size().width(); }
    int Height() const { return mBitmap.size().height(); }

    // Bits per pixel of the source entry.
    int Depth() const { return m_depth; }
    void setDepth(int depth) { m_depth = depth; }

    // 8 when the mask came from an alpha channel, 1 when it came from a 1-bit mask.
    int AlphaDepth() const { return m_alphaDepth; }
    void setAlphaDepth(int depth) { m_alphaDepth = depth; }

    // The entry's palette; empty for entries of more than 8 bits per pixel.
    const QList<QRgb> &ColorMap() const { return m_colorMap; }
    void SetColorMap(const QList<QRgb> &colors) { m_colorMap = colors; }

private:
    MaskedPicture mBitmap;
    int m_depth = 0;
    int m_alphaDepth = 1;
    QList<QRgb> m_colorMap;
};
