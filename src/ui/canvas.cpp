/*
 * Paints a picture composed once in setBackdrop, so repaints do no masking, and turns pointer
 * events into signals. Until a backdrop is set nothing is drawn.
 */
#include "ui/canvas.h"

#include <QMouseEvent>
#include <QPainter>

Canvas::Canvas(QWidget *parent)
    : QWidget(parent)
{
}

void Canvas::setBackdrop(const MaskedPicture &picture)
{
    m_backdrop = picture;
    m_composed = picture.composed();
    update();
}

void Canvas::setBackdrop(const QImage &picture)
{
    setBackdrop(MaskedPicture::fromAlpha(picture));
}

void Canvas::setFit(Fit fit)
{
    m_fit = fit;
    update();
}

void Canvas::paintEvent(QPaintEvent *)
{
    if (m_composed.isNull())
        return;
    QPainter painter(this);
    if (m_fit == Fit::Stretch) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), m_composed);
    } else {
        // Drawn at its own size from the top left corner; what exceeds the widget is cut off.
        painter.drawImage(0, 0, m_composed);
    }
}

void Canvas::enterEvent(QEnterEvent *)
{
    emit mouseEntered();
}

void Canvas::leaveEvent(QEvent *)
{
    emit mouseExited();
}

void Canvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    emit mousePressed();
    // Accepting keeps the mouse grabbed here until the release; ignoring passes the press to the
    // parent. mousePressed is emitted in both cases.
    event->setAccepted(m_claimsClicks);
}

void Canvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit mouseReleased();
}
