#pragma once

#include <QColor>
#include <QLabel>

// An underlined caption in the interface font at 11 pixels that acts as a link: it reports the press, and the release
// of every press made on it with whether the pointer was then strictly inside its bounds.
class LinkLabel : public QLabel {
    Q_OBJECT

public:
    LinkLabel(const QString &caption, const QColor &color, QWidget *parent = nullptr);

    QColor color() const;
    void setColor(const QColor &color);

    // True for a point within the label and on none of its edges.
    static bool strictlyInside(QPoint point, QSize size);

signals:
    void pressed();
    void released(bool inside);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_down = false;
};
