/*
 * Paints an icon-and-caption button by hand and turns a left-button press and release into one
 * signal. The mouse handlers share a pressed flag with the painting, and each change of it is
 * followed by a repaint. The static helpers work without a button, so a row can be measured before
 * it is built.
 */
#include "ui/toolbutton.h"

#include "app/additions.h"
#include "ui/drawing.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

ToolButton::ToolButton(const QString &caption, const QImage &iconStrip, int adjust, int fontSize, QWidget *parent)
    : QWidget(parent)
    , m_caption(caption)
    , m_fontSize(fontSize)
    , m_strip(iconStrip)
    , m_adjust(adjust)
{
    resize(widthFor(caption, fontSize), Height);
}

int ToolButton::widthFor(const QString &caption, int fontSize)
{
    // 19 is CaptionLeft plus one pixel: a caption 40 pixels wide gives a button of 59.
    return QFontMetrics(Drawing::systemFont(fontSize)).horizontalAdvance(caption) + 19;
}

int ToolButton::fittingFontSize(const QStringList &captions, int room)
{
    for (int size = FontSize; size > SmallestFontSize; --size) {
        int row = Gap * int(captions.size() - 1);
        for (const QString &caption : captions)
            row += widthFor(caption, size);
        if (row <= room)
            return size;
    }
    // The smallest size is returned unmeasured, so the row may still be wider than the room.
    return SmallestFontSize;
}

QList<int> ToolButton::lefts(const QList<int> &widths, int start, int gap)
{
    QList<int> result;
    int sum = 0;
    for (int k = 0; k < widths.size(); ++k) {
        // Widths 50 and 60 with start 10 and gap 13 give the edges 10 and 73.
        result.append(start + sum + gap * k);
        sum += widths[k];
    }
    return result;
}

void ToolButton::paintEvent(QPaintEvent *)
{
    MaskedPicture icon = Additions::DrawMe(m_strip, 16);
    QColor textColor = Qt::black;
    // Taken from FontSize, not m_fontSize, so captions shrunk to fit keep the same baseline.
    const int baseline = FontSize + m_adjust;

    QPainter painter(this);
    painter.setFont(Drawing::systemFont(m_fontSize));
    if (!isEnabled()) {
        Drawing::drawOver(icon, Drawing::veil(QSize(16, 16), Qt::white, 100));
        textColor = QColor(128, 128, 128);
    } else if (m_down) {
        // A grey copy one pixel lower gives the caption a shadow while pressed.
        painter.setPen(QColor(150, 150, 150));
        painter.drawText(CaptionLeft, baseline + 1, m_caption);
        Drawing::drawOver(icon, Drawing::veil(QSize(16, 16), Qt::black, 170));
    }
    painter.drawImage(0, 0, icon.composed());
    painter.setPen(textColor);
    painter.drawText(CaptionLeft, baseline, m_caption);
}

void ToolButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_down = true;
    repaint();
}

void ToolButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_down)
        return;
    // Cleared and repainted before the signal, so a slot finds the button already up.
    m_down = false;
    repaint();
    emit released();
}
