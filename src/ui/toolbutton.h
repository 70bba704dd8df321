#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

// A hand-drawn tool button: a 16 × 16 icon (from a 32 × 16 strip, mask on the right) followed by
// its caption. It reports a release after every press made on it, wherever the pointer is then,
// so a press carried off the button still runs the tool.
class ToolButton : public QWidget {
    Q_OBJECT

public:
    static constexpr int Height = 19;
    static constexpr int Gap = 13;
    static constexpr int CaptionLeft = 18;
    static constexpr int FontSize = 11;
    static constexpr int SmallestFontSize = 9;

    // adjust raises the button by that many pixels and lowers the caption inside it by as many.
    ToolButton(const QString &caption, const QImage &iconStrip, int adjust, int fontSize = FontSize,
        QWidget *parent = nullptr);

    QString caption() const { return m_caption; }
    int adjust() const { return m_adjust; }
    int fontSize() const { return m_fontSize; }
    bool isDown() const { return m_down; }

    // The button's width for a caption: the caption in the tool font plus room for the icon.
    static int widthFor(const QString &caption, int fontSize = FontSize);
    // Left edges of buttons of the given widths, the first at start, gap pixels apart.
    static QList<int> lefts(const QList<int> &widths, int start, int gap = Gap);
    // The largest font size, from FontSize down to SmallestFontSize, at which buttons with these
    // captions fit in a row of the given width: wide faces would otherwise run them off their bar.
    static int fittingFontSize(const QStringList &captions, int room);

signals:
    void released();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_caption;
    int m_fontSize;
    QImage m_strip;
    int m_adjust;
    bool m_down = false;
};
