#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

// A hand-drawn tool button: a 16 × 16 icon (from a 32 × 16 strip, mask on the right) followed by
// its caption. It reports a release after every press made on it, wherever the pointer is then,
// so a press carried off the button still runs the tool.
class ToolButton : public QWidget {
    Q_OBJECT

public:
    static constexpr int Height = 19;
    static constexpr int CaptionLeft = 18;
    static constexpr int FontSize = 11;

    // adjust raises the button by that many pixels and lowers the caption inside it by as many.
    ToolButton(const QString &caption, const QImage &iconStrip, int adjust, QWidget *parent = nullptr);

    QString caption() const { return m_caption; }
    int adjust() const { return m_adjust; }
    bool isDown() const { return m_down; }

    // The button's width for a caption: the caption in the tool font plus room for the icon.
    static int widthFor(const QString &caption);
    // Left edges of buttons of the given widths, the first at start, gap pixels apart.
    static QList<int> lefts(const QList<int> &widths, int start, int gap = 13);

signals:
    void released();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_caption;
    QImage m_strip;
    int m_adjust;
    bool m_down = false;
};
