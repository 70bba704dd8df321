#pragma once

#include <QList>

class QAbstractItemView;

// Selection of whole rows in the main window's lists.
namespace ListSelection {

// The selected rows, top to bottom.
QList<int> rows(const QAbstractItemView *list);
// The topmost selected row; -1 when none is.
int first(const QAbstractItemView *list);
// Selects one row without moving the keyboard focus; -1, or a row past the end, selects nothing.
void selectOnly(QAbstractItemView *list, int row);

} // namespace ListSelection
