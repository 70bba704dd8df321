#include "ui/listselection.h"

#include <QAbstractItemView>

#include <algorithm>

namespace ListSelection {

QList<int> rows(const QAbstractItemView *list)
{
    QList<int> result;
    for (const QModelIndex &index : list->selectionModel()->selectedRows())
        result.append(index.row());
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
    list->clearSelection();
    const QModelIndex index = list->model()->index(row, 0);
    if (!index.isValid())
        return;
    list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    list->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace ListSelection
