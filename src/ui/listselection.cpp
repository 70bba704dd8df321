/*
 * Reads and sets the selected rows of a view through its selection model, so the view must already
 * have a model. The reading functions build on rows(), the setting ones on selectRows().
 */
#include "ui/listselection.h"

#include <QAbstractItemView>

#include <algorithm>

namespace ListSelection {

QList<int> rows(const QAbstractItemView *list)
{
    QList<int> result;
    for (const QModelIndex &index : list->selectionModel()->selectedRows())
        result.append(index.row());
    // The selection model lists rows in the order of its ranges, not from top to bottom; first()
    // relies on this sorting.
    std::sort(result.begin(), result.end());
    return result;
}

int first(const QAbstractItemView *list)
{
    const QList<int> selected = rows(list);
    return selected.isEmpty() ? -1 : selected.constFirst();
}

void selectOnly(QAbstractItemView *list, int row)
{
    selectRows(list, { row });
}

void selectRows(QAbstractItemView *list, const QList<int> &rows, int current)
{
    list->clearSelection();
    QItemSelection selection;
    for (int row : rows) {
        const QModelIndex index = list->model()->index(row, 0);
        if (index.isValid())
            selection.select(index, index);
    }
    if (selection.isEmpty())
        return;
    const QModelIndex currentIndex = list->model()->index(current, 0);
    const bool keepsCurrent = currentIndex.isValid() && rows.contains(current);
    // NoUpdate moves the current row without touching the selection. Without a usable current row
    // the first valid one in the given order is taken: for rows 4 and 2 that is row 4.
    list->selectionModel()->setCurrentIndex(
        keepsCurrent ? currentIndex : QModelIndex(selection.first().topLeft()), QItemSelectionModel::NoUpdate);
    list->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

int current(const QAbstractItemView *list)
{
    const int row = list->selectionModel()->currentIndex().row();
    // The current row need not be selected, for instance after a Ctrl-click has deselected it.
    return row >= 0 && list->selectionModel()->isRowSelected(row) ? row : first(list);
}

} // namespace ListSelection
