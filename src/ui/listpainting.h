#pragma once

#include <QStyledItemDelegate>

// Cell painting of the main window's two lists. Each paints its own backgrounds (selection in the
// application's colours, dimmed while the list does not have the keyboard focus), the row picture
// (Qt::DecorationRole of column 0) and the text.
class ListCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Whether the list has the keyboard focus; selected rows look different without it.
    void setListFocused(bool focused) { m_focused = focused; }
    bool listFocused() const { return m_focused; }

protected:
    void drawRowPicture(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index, int left) const;
    void drawCellText(QPainter *painter, const QRect &area, const QModelIndex &index, const QColor &color) const;

    bool m_focused = false;
};

// The category list: a row picture in the narrow first column, the name in the second.
class CategoryCellDelegate : public ListCellDelegate {
    Q_OBJECT

public:
    using ListCellDelegate::ListCellDelegate;

    // The 21 lines of the focused selection, top to bottom.
    static const QColor FocusedSelection[21];

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The bookmark list: striped rows, a separator on the right of every cell, the row picture before
// the title.
class BookmarkCellDelegate : public ListCellDelegate {
    Q_OBJECT

public:
    using ListCellDelegate::ListCellDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
