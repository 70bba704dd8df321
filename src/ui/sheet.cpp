/*
 * Sets up fixed-size dialogs and the labels and buttons on them, each placed by an explicit
 * rectangle in its parent's coordinates and given an object name it can be found by.
 */
#include "ui/sheet.h"

#include "ui/drawing.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace Sheet {

void prepare(QDialog *dialog, QSize size)
{
    dialog->setWindowFlag(Qt::Sheet);
    dialog->setWindowModality(Qt::WindowModal);
    // The dialog must come from new, and pointers to it dangle once it has closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFixedSize(size);
}

QLabel *label(const QString &name, const QString &text, const QRect &rect, QWidget *parent, int pixelSize)
{
    auto *caption = new QLabel(text, parent);
    caption->setObjectName(name);
    caption->setFont(Drawing::systemFont(pixelSize));
    caption->setGeometry(rect);
    return caption;
}

QPushButton *button(const QString &name, const QString &text, const QRect &rect, QWidget *parent)
{
    auto *push = new QPushButton(text, parent);
    push->setObjectName(name);
    // Buttons in a QDialog are auto-default otherwise, and Enter could press one.
    push->setAutoDefault(false);
    push->setGeometry(rect);
    return push;
}

} // namespace Sheet
