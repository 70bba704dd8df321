#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

// A surface whose children keep fixed distances to the edges they are anchored to: a child anchored
// to left and right grows with the surface's width, one anchored to the bottom only moves with it.
// Positions are given in the surface's design size.
class AnchoredArea : public QWidget {
    Q_OBJECT

public:
    AnchoredArea(QSize designSize, QWidget *parent = nullptr);

    // Places child at rect (design coordinates) and keeps it anchored to the given edges from now on.
    void place(QWidget *child, const QRect &rect, Qt::Edges anchors);
    // Where a rectangle placed at design goes when the surface has the given size.
    static QRect anchored(const QRect &design, Qt::Edges anchors, QSize designSize, QSize size);

signals:
    void backgroundPressed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    struct Placement {
        QPointer<QWidget> child;
        QRect design;
        Qt::Edges anchors;
    };

    QSize m_designSize;
    QList<Placement> m_placements;
};
