#pragma once

#include <QRect>
#include <QString>

class QDialog;
class QLabel;
class QPushButton;
class QWidget;

// Building the small dialogs that are shown as sheets on a window.
namespace Sheet {

// Makes the dialog a sheet of its parent: modal to that window only, of a fixed size, deleted when
// it closes.
void prepare(QDialog *dialog, QSize size);
// A caption in the interface font at 11 pixels (or the given size), named as its control.
QLabel *label(const QString &name, const QString &text, const QRect &rect, QWidget *parent, int pixelSize = 11);
QPushButton *button(const QString &name, const QString &text, const QRect &rect, QWidget *parent);

} // namespace Sheet
