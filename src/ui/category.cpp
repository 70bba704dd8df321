/*
 * Builds the new-category sheet. Save, which Enter also triggers as the default button, runs
 * PushButton1_Action to emit the name and close; Cancel closes without emitting.
 */
#include "ui/category.h"

#include "ui/quitter.h"
#include "ui/sheet.h"

#include <QLineEdit>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

Category::Category(QWidget *parent)
    : QDialog(parent)
{
    Sheet::prepare(this, Size);
    Additions::quitOnCtrlQ(this);
    setWindowTitle(u"New Category"_s);
    Sheet::label(u"StaticText1"_s, u"Category name:"_s, QRect(18, 10, 219, 16), this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(u"EditField1"_s);
    m_name->setGeometry(18, 28, 219, 22);
    QPushButton *cancel = Sheet::button(u"PushButton2"_s, u"Cancel"_s, QRect(77, 62, 78, 26), this);
    QPushButton *save = Sheet::button(u"PushButton1"_s, u"Save"_s, QRect(161, 62, 78, 26), this);
    save->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &Category::PushButton1_Action);
    m_name->setFocus();
}

void Category::PushButton1_Action()
{
    // Only a text of zero characters is held back; a single space counts as a name.
    if (!m_name->text().isEmpty())
        emit nameAccepted(m_name->text());
    // Reached with an empty name too, so an accepted result does not prove that nameAccepted was
    // emitted.
    accept();
}
