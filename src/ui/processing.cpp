/*
 * Builds a small sheet whose bar and item line the caller drives, and whose controls act in two
 * ways: closing goes through reject, while stopping only emits stopRequested and leaves the sheet
 * open.
 */
#include "ui/processing.h"

#include "ui/sheet.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

Processing::Processing(QWidget *parent)
    : QDialog(parent)
{
    Sheet::prepare(this, Size);
    setWindowTitle(u"Processing bookmarks"_s);
    Sheet::label(u"StaticText1"_s, u"Processing bookmarks"_s, QRect(19, 14, 319, 16), this, 12);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(u"ProgressBar1"_s);
    m_bar->setGeometry(19, 38, 319, 20);
    m_bar->setRange(0, 0); // indeterminate
    m_bar->setTextVisible(false);
    m_item = Sheet::label(u"StaticText2"_s, QString(), QRect(19, 62, 319, 16), this, 10);

    QPushButton *cancel = Sheet::button(u"PushButton1"_s, u"Cancel"_s, QRect(145, 94, 80, 26), this);
    QPushButton *stop = Sheet::button(u"PushButton2"_s, u"Stop processing"_s, QRect(231, 94, 110, 26), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(stop, &QPushButton::clicked, this, &Processing::stopRequested);

    // An action's shortcut works only once the action belongs to a widget, hence addAction below.
    auto *closeSheet = new QAction(this);
    closeSheet->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(closeSheet, &QAction::triggered, this, &QDialog::reject);
    addAction(closeSheet);
}

void Processing::setCurrentItem(const QString &item)
{
    // Long texts and addresses are cut in the middle to fit the one line.
    m_item->setText(m_item->fontMetrics().elidedText(item.simplified(), Qt::ElideMiddle, m_item->width()));
}

// Gives the text as displayed, so a long item comes back shortened, not as setCurrentItem received
// it.
QString Processing::currentItem() const
{
    return m_item->text();
}
