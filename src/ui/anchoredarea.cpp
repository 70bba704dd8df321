/*
 * Each child's geometry is worked out from the rectangle recorded when it was placed, not from
 * where it currently stands, so repeated resizes cannot add up errors. place records and positions
 * a child, resizeEvent repeats the calculation for those still alive, and a press that reaches the
 * surface is signalled.
 */
#include "ui/anchoredarea.h"

#include <QMouseEvent>

AnchoredArea::AnchoredArea(QSize designSize, QWidget *parent)
    : QWidget(parent)
    , m_designSize(designSize)
{
    resize(designSize);
}

void AnchoredArea::place(QWidget *child, const QRect &rect, Qt::Edges anchors)
{
    m_placements.append({ child, rect, anchors });
    child->setGeometry(anchored(rect, anchors, m_designSize, size()));
}

QRect AnchoredArea::anchored(const QRect &design, Qt::Edges anchors, QSize designSize, QSize size)
{
    // Negative when smaller than the design. From design width 400 to 500, dx is 100: a child at
    // left 300, width 80 moves to 400 if anchored right, or widens to 180 if anchored to both
    // sides.
    const int dx = size.width() - designSize.width();
    const int dy = size.height() - designSize.height();
    QRect rect = design;
    // One axis at a time: both edges anchored stretches, only the far edge moves, otherwise it stays.
    if ((anchors & Qt::LeftEdge) && (anchors & Qt::RightEdge))
        rect.setWidth(design.width() + dx);
    else if (anchors & Qt::RightEdge)
        rect.moveLeft(design.left() + dx);
    if ((anchors & Qt::TopEdge) && (anchors & Qt::BottomEdge))
        rect.setHeight(design.height() + dy);
    else if (anchors & Qt::BottomEdge)
        rect.moveTop(design.top() + dy);
    return rect;
}

void AnchoredArea::resizeEvent(QResizeEvent *)
{
    for (const Placement &placement : std::as_const(m_placements))
        if (placement.child)
            placement.child->setGeometry(anchored(placement.design, placement.anchors, m_designSize, size()));
}

void AnchoredArea::mousePressEvent(QMouseEvent *event)
{
    emit backgroundPressed();
    // Ignoring the press lets it travel on to the parent widget.
    event->ignore();
}
