/*
 * Lays out the welcome dialog at fixed positions and turns its two buttons into signals paired
 * with a dialog result. The setup button is the default one and accepts the dialog; the other
 * rejects it.
 */
#include "ui/firstuse.h"

#include "ui/quitter.h"
#include "ui/sheet.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

using namespace Qt::Literals::StringLiterals;

namespace {

// The platform's caution icon, drawn at the top left of its canvas.
class CautionIcon : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The icon's size comes from the style and may be smaller than the 100-pixel widget, whose
        // remaining area stays unpainted.
        const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        QPainter(this).drawPixmap(0, 0, style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(side, side));
    }
};

} // namespace

FirstUse::FirstUse(QWidget *parent)
    : QDialog(parent)
{
    Sheet::prepare(this, Size);
    Additions::quitOnCtrlQ(this);
    setWindowTitle(u"Welcome"_s);

    auto *icon = new CautionIcon(this);
    icon->setObjectName(u"Canvas1"_s);
    icon->setGeometry(20, 16, 100, 100);

    QLabel *welcome = Sheet::label(u"StaticText1"_s, u"Welcome to Pellux Pro"_s, QRect(104, 16, 304, 18), this, 13);
    // The label's own font is changed rather than a new one built, so its face and size stay.
    QFont bold = welcome->font();
    bold.setBold(true);
    welcome->setFont(bold);

    QLabel *text = Sheet::label(u"StaticText2"_s,
        u"It appears that you are a first time user.\nIn order to effectively use this application, you should "
        "go through the 'Initial Setup' to set setup the basic options."_s,
        QRect(104, 38, 304, 58), this);
    text->setWordWrap(true);
    QPalette grey = text->palette();
    grey.setColor(QPalette::WindowText, QColor(63, 63, 63));
    text->setPalette(grey);

    QPushButton *defaults
        = Sheet::button(u"PushButton2"_s, u"Just use defaults for now"_s, QRect(104, 104, 170, 26), this);
    QPushButton *setup = Sheet::button(u"PushButton1"_s, u"Go to Initial Setup"_s, QRect(280, 104, 128, 26), this);
    setup->setDefault(true);
    // The signal goes out before the dialog closes, so a directly connected receiver runs while
    // the sheet is still open. The other button closes the sheet first and signals afterwards.
    connect(setup, &QPushButton::clicked, this, [this] {
        emit initialSetupRequested();
        accept();
    });
    connect(defaults, &QPushButton::clicked, this, [this] {
        reject();
        emit defaultsChosen();
    });
}
