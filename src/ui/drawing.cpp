/*
 * Provides the fonts for captions and tabs, and helpers that create and combine pictures made of
 * an image and a separate mask. The combining functions work on copies and assign a new picture to
 * target at the end.
 */
#include "ui/drawing.h"

#include <QApplication>
#include <QColor>
#include <QPainter>

namespace Drawing {

QFont systemFont(int pixelSize)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    // Captions and list text are laid out for a compact face; a semi-condensed stretch keeps the
    // common wide sans faces within the same room.
    font.setStretch(QFont::SemiCondensed);
    return font;
}

QFont tabFont()
{
    QFont font(QStringLiteral("Georgia"));
    // Chooses a serif face where Georgia is not installed.
    font.setStyleHint(QFont::Serif);
    font.setBold(true);
    font.setPixelSize(11);
    return font;
}

MaskedPicture veil(QSize size, const QColor &color, int maskGrey)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QImage mask(size, QImage::Format_Grayscale8);
    mask.fill(uint(maskGrey));
    return MaskedPicture(image, mask);
}

// Blends the source into the image only; the target keeps its own mask.
void drawOver(MaskedPicture &target, const MaskedPicture &source, QPoint at)
{
    QImage image = target.image();
    QPainter painter(&image);
    painter.drawImage(at, source.composed());
    // Painting must end before the image is used for the new picture.
    painter.end();
    target = MaskedPicture(image, target.mask());
}

void copyInto(MaskedPicture &target, const MaskedPicture &source, QPoint at)
{
    QImage image = target.image();
    QImage mask = target.mask();
    QPainter painter(&image);
    // Source mode replaces the pixels, alpha included, where the default would blend; image and
    // mask thus both end up as the source has them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(at, source.image());
    painter.end();
    QPainter maskPainter(&mask);
    maskPainter.setCompositionMode(QPainter::CompositionMode_Source);
    maskPainter.drawImage(at, source.mask());
    maskPainter.end();
    target = MaskedPicture(image, mask);
}

MaskedPicture blankPicture(QSize size)
{
    return veil(size, Qt::white, 255);
}

} // namespace Drawing
