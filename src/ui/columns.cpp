/*
 * Builds the column options sheet from the caption list and turns its check boxes back into a list
 * of flags. Captions, boxes and flags share one index, with 0 standing for the column that cannot
 * be switched off. ViewColumns is filled only on Save, just before saved is emitted; Cancel leaves
 * it untouched.
 */
#include "ui/columns.h"

#include "listing/bookmarkcolumns.h"
#include "ui/drawing.h"
#include "ui/quitter.h"
#include "ui/sheet.h"

#include <QCheckBox>
#include <QFrame>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QSize BoxSize { 120, 18 };

QCheckBox *checkBox(const QString &caption, QPoint at, QWidget *parent)
{
    auto *box = new QCheckBox(caption, parent);
    box->setFont(Drawing::systemFont(11));
    box->setGeometry(QRect(at, BoxSize));
    return box;
}

} // namespace

Columns::Columns(const QList<bool> &shown, QWidget *parent)
    : QDialog(parent)
{
    Sheet::prepare(this, Size);
    Additions::quitOnCtrlQ(this);
    setWindowTitle(u"View Options"_s);
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, QColor(214, 214, 214));
    setPalette(colors);

    Sheet::label(u"StaticText1"_s, u"Show Columns:"_s, QRect(20, 14, 200, 16), this);
    const QStringList &captions = BookmarkColumns::captions();
    // The template stands below the bottom edge; "Domain" is always shown.
    QCheckBox *templateBox = checkBox(captions[0], QPoint(30, Size.height() + 20), this);
    templateBox->hide();
    // The hidden box takes index 0 so that m_checkses[i] belongs to captions[i]; without it each
    // flag would shift by one.
    m_checkses.append(templateBox);
    for (int i = 1; i < captions.size(); ++i) {
        QCheckBox *box = checkBox(captions[i], place(i), this);
        box->setObjectName(u"Checkses%1"_s.arg(i));
        // value gives false for an index past the end, so a short list leaves the remaining boxes
        // unchecked.
        box->setChecked(shown.value(i));
        m_checkses.append(box);
    }
    auto *separator = new QFrame(this);
    separator->setObjectName(u"Rectangle1"_s);
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setGeometry(146, 40, 2, 250);

    QPushButton *cancel = Sheet::button(u"PushButton2"_s, u"Cancel"_s, QRect(108, 336, 78, 26), this);
    QPushButton *save = Sheet::button(u"PushButton1"_s, u"Save"_s, QRect(192, 336, 78, 26), this);
    save->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &Columns::PushButton1_Action);
}

QPoint Columns::place(int i)
{
    // Indexes 1 to 9 fill the left column and 10 onwards the right, 20 pixels apart. Index 9 lands
    // at (30, 200); index 10 at (156, 40), since 20 + 200 - 180 = 40, level with index 1.
    return QPoint(30 + 126 * (i / 10), 20 + 20 * i - 180 * (i / 10));
}

void Columns::PushButton1_Action()
{
    // Emptied first, so that running the action again does not append a second set of flags.
    ViewColumns.clear();
    for (int i = 0; i < m_checkses.size(); ++i)
        ViewColumns.append(i == 0 || m_checkses[i]->isChecked());
    // Index 0 is forced on above because its hidden box is never checked. Listeners get the
    // complete list before the sheet closes.
    emit saved(ViewColumns);
    accept();
}
