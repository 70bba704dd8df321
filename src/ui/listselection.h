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
// Selects the rows (and nothing else) without moving the keyboard focus; current becomes the
// current row when it is one of them, else the first does.
void selectRows(QAbstractItemView *list, const QList<int> &rows, int current = -1);
// The current row when it is selected, else the topmost selected row; -1 when none is selected.
int current(const QAbstractItemView *list);

} // namespace ListSelection
