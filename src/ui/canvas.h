#pragma once

#include "store/maskedpicture.h"

#include <QImage>
#include <QWidget>

// A plain drawing surface showing a backdrop picture (honouring its mask) and reporting the mouse.
// A canvas that claims clicks receives the release of every press made on it, wherever the pointer
// goes meanwhile; one that does not passes the press on to the control beneath.
class Canvas : public QWidget {
    Q_OBJECT

public:
    enum class Fit { Natural, Stretch };

    explicit Canvas(QWidget *parent = nullptr);

    void setBackdrop(const MaskedPicture &picture);
    void setBackdrop(const QImage &picture); // opaque, or with its own alpha channel
    const MaskedPicture &backdrop() const { return m_backdrop; }
    void setFit(Fit fit);
    void setClaimsClicks(bool claims) { m_claimsClicks = claims; }

signals:
    void mouseEntered();
    void mouseExited();
    void mousePressed();
    void mouseReleased();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    MaskedPicture m_backdrop;
    QImage m_composed;
    Fit m_fit = Fit::Natural;
    bool m_claimsClicks = false;
};
