#pragma once

#include <QByteArrayView>
#include <QList>
#include <QRgb>

#include "store/maskedpicture.h"
#include "web/iconelement.h"

// The pictures held by an icon file (a Windows icon, or a plain PNG, GIF or JPEG image), in file
// order, and the one 16 by 16 picture the bookmark list shows. Bad data never fails: it leaves
// fewer elements, and Count() tells how many were decoded.
class IconSet {
public:
    IconSet() = default;
    explicit IconSet(QByteArrayView data);

    const QList<IconElement> &Icons() const { return m_icons; }
    int Count() const { return int(m_icons.size()); }

    void Clear();
    void ParseICO(QByteArrayView data, bool clear);
    // Apple icon files are recognised so that they are not mistaken for anything else; nothing in
    // them is decoded.
    void ParseICNS(QByteArrayView data, bool clear);

    // The 16 by 16 element of greatest depth (the earliest among equals), else the first element
    // scaled to 16 by 16; a blank picture when the set is empty. The elements are never changed.
    MaskedPicture Favicon() const;

    static QRgb ColorFrom16Bit(quint16 value);
    static QRgb BGR(int blue, int green, int red);
    static QRgb Gray(int level);
    // A 16 by 16 picture that draws nothing: white, with a fully transparent mask.
    static MaskedPicture blankPicture();

    // Pictures wider or taller than this are passed over.
    static constexpr int MaxSide = 256;
    // Together, the pictures of one set hold at most this many pixels (256 pictures of the largest
    // size), so a small file whose directory repeats one large entry cannot exhaust memory.
    static constexpr qint64 MaxTotalPixels = qint64(1) << 24;

private:
    void ParseICOEntry(QByteArrayView entry);
    void parseImage(QByteArrayView data, const char *format);
    bool admits(int width, int height) const;
    void append(const MaskedPicture &picture, int depth, int alphaDepth, const QList<QRgb> &colorMap);

    QList<IconElement> m_icons;
    qint64 m_pixels = 0;
};
