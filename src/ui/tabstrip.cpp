#include "ui/tabstrip.h"

#include "ui/drawing.h"
#include "ui/resources.h"

#include <QFontMetrics>
#include <QPainter>

namespace TabStrip {
namespace {

    constexpr int LeftEnd = 8; // width of the left end, taken from x 0 of the resources
    constexpr int RightEndFrom = 9; // where the right end starts in the resources
    constexpr int RightEnd = 27; // width of the right end
    constexpr int CaptionLeft = 14;
    constexpr int CaptionBaseline = 13;

    // Copies the two ends of a tab resource into a picture of a tab whose caption is w wide.
    void drawEnds(QImage &target, const QImage &ends, int w)
    {
        QPainter painter(&target);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(0, 0), ends, QRect(0, 0, LeftEnd, Height));
        painter.drawImage(QPoint(w + 14, 0), ends, QRect(RightEndFrom, 0, RightEnd, Height));
    }

} // namespace

int pictureWidth(int captionWidth)
{
    return captionWidth + ExtraWidth;
}

QList<int> lefts(const QList<int> &pictureWidths)
{
    QList<int> result;
    int x = 0;
    for (int width : pictureWidths) {
        x += width - Overlap;
        result.append(x - width + 40);
    }
    return result;
}

MaskedPicture compose(const QString &caption, const QFont &font)
{
    const int w = QFontMetrics(font).horizontalAdvance(caption);
    const QSize size(pictureWidth(w), Height);

    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QImage mask(size, QImage::Format_Grayscale8);
    mask.fill(255);

    const QRect body(LeftEnd, 0, w + 14, Height);
    QPainter(&image).fillRect(body, QColor(236, 236, 236));
    QPainter(&mask).fillRect(body, Qt::black);
    drawEnds(image, Resources::picture(Resources::Tabs_p).convertToFormat(QImage::Format_ARGB32), w);
    drawEnds(mask, Resources::picture(Resources::Tabs_m).convertToFormat(QImage::Format_Grayscale8), w);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(QColor(100, 100, 100));
    painter.drawText(CaptionLeft, CaptionBaseline, caption);
    painter.end();
    return MaskedPicture(image, mask);
}

void darken(MaskedPicture &tab)
{
    MaskedPicture shade = Drawing::veil(QSize(tab.size().width(), Height), QColor(80, 80, 80), 190);
    // The bottom row stays untouched, so every tab meets the page beneath it with the same light line.
    Drawing::copyInto(shade, Drawing::blankPicture(QSize(tab.size().width(), 1)), QPoint(0, Height - 1));
    Drawing::drawOver(tab, shade);
}

MaskedPicture &Overlay(MaskedPicture &picture)
{
    const QSize size = picture.size();
    Drawing::drawOver(picture, Drawing::veil(QSize(size.width(), size.height() - 1), QColor(128, 128, 128), 220));
    return picture;
}

} // namespace TabStrip
