/*
 * Builds the new-bookmark sheet and checks what was typed. Save runs PushButton1_Action, which
 * either alerts and returns, or emits the address and then accepts; Cancel rejects without
 * emitting it. A press on the title preferences link is only forwarded as a signal, so whoever
 * opened the sheet decides what it does.
 */
#include "ui/bookmark.h"

#include "app/additions.h"
#include "ui/linklabel.h"
#include "ui/quitter.h"
#include "ui/sheet.h"
#include "web/address.h"
#include "web/basepath.h"

#include <QLineEdit>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

Bookmark::Bookmark(QWidget *parent)
    : QDialog(parent)
{
    Sheet::prepare(this, Size);
    Additions::quitOnCtrlQ(this);
    setWindowTitle(u"New Bookmark"_s);

    Sheet::label(u"StaticText1"_s, u"Bookmark address:"_s, QRect(20, 12, 300, 16), this);
    m_address = new QLineEdit(this);
    m_address->setObjectName(u"EditField1"_s);
    m_address->setGeometry(20, 30, 407, 22);
    QLabel *explanation = Sheet::label(u"StaticText2"_s,
        u"Title, favicon and other information will be retrieved automatically. \n"
        "Once entered the bookmark can be edited by clicking the info button."_s,
        QRect(20, 58, 407, 30), this, 10);
    explanation->setWordWrap(true);

    m_titlePreferences = new LinkLabel(u"Title preferences"_s, QColor(0, 0, 255), this);
    m_titlePreferences->setObjectName(u"StaticText3"_s);
    m_titlePreferences->setGeometry(20, 99, 120, 16);
    connect(m_titlePreferences, &LinkLabel::pressed, this, &Bookmark::titlePreferencesRequested);

    QPushButton *cancel = Sheet::button(u"PushButton2"_s, u"Cancel"_s, QRect(265, 93, 80, 26), this);
    m_save = Sheet::button(u"PushButton1"_s, u"Save"_s, QRect(351, 93, 80, 26), this);
    // As the default button, Save also answers Enter typed in the address field.
    m_save->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &Bookmark::PushButton1_Action);
    m_address->setFocus();
}

void Bookmark::PushButton1_Action()
{
    // The same string is checked and handed on, without trimming or completing it here.
    const QString address = m_address->text();
    if (!isTypedWebAddress(address)) {
        Additions::Alert(QString(BadAddress));
        return;
    }
    // Emitted before accept, so directly connected listeners run while the sheet is still open.
    emit addressAccepted(address);
    accept();
}
