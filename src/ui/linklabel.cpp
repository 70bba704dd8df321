/*
 * Draws a caption as a link and pairs each left press with its release through one flag. The
 * colour has no field of its own: it is written to and read from the palette's text role.
 */
#include "ui/linklabel.h"

#include "ui/drawing.h"

#include <QMouseEvent>

LinkLabel::LinkLabel(const QString &caption, const QColor &color, QWidget *parent)
    : QLabel(caption, parent)
{
    QFont underlined = Drawing::systemFont(11);
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(Qt::PointingHandCursor);
    setColor(color);
}

QColor LinkLabel::color() const
{
    return palette().color(QPalette::WindowText);
}

void LinkLabel::setColor(const QColor &color)
{
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, color);
    setPalette(colors);
}

bool LinkLabel::strictlyInside(QPoint point, QSize size)
{
    // With a width of 50, x counts as inside from 1 to 49.
    return point.x() > 0 && point.x() < size.width() && point.y() > 0 && point.y() < size.height();
}

void LinkLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        // Ignored, so that the press goes on to the parent widget.
        event->ignore();
        return;
    }
    m_down = true;
    emit pressed();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release here even when the pointer has left the label, so released(false) can
    // be told.
    if (event->button() != Qt::LeftButton || !m_down)
        return;
    m_down = false;
    emit released(strictlyInside(event->position().toPoint(), size()));
}
