/*
 * Paints the cells of both lists: first the background, then the row picture or star, then the
 * shortened text. The two delegates choose colours and positions from the selection, the focus
 * flag and the row number, and leave pictures and text to the helpers of their base class. Each
 * paint clips to its cell and restores the painter at the end, so nothing leaks into a
 * neighbouring cell. The focus flag is only stored here; whoever sets it must also repaint the
 * list.
 */
#include "ui/listpainting.h"

#include "listing/bookmarklistmodel.h"
#include "ui/drawing.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int CategoryRowHeight = 20;
constexpr int BookmarkRowHeight = 18;
constexpr int ListFontSize = 11;

constexpr int StarSize = 11; // fits the row height of 18 with room above and below
const QColor DeadText(150, 150, 150);
const QColor DeadSelectedText(215, 225, 245);

bool isSelected(const QStyleOptionViewItem &option)
{
    return option.state & QStyle::State_Selected;
}

// A five-pointed star, gold with a darker rim, standing in the square at its top left.
void drawStar(QPainter *painter, QPointF topLeft)
{
    // The upper tip reaches 5.5 pixels above the centre but the lower tips only about 4.4 below
    // it, so half a pixel downwards makes the star look centred.
    const QPointF centre = topLeft + QPointF(StarSize / 2.0, StarSize / 2.0 + 0.5);
    QPainterPath star;
    // Even points are tips at radius 5.5, odd ones the notches between them at about 2.4. The
    // first points straight up, as y grows downwards, and each next one is 36 degrees further on.
    for (int point = 0; point < 10; ++point) {
        const double radius = point % 2 == 0 ? StarSize / 2.0 : StarSize / 4.6;
        const double angle = -M_PI / 2 + point * M_PI / 5;
        const QPointF at = centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
        point == 0 ? star.moveTo(at) : star.lineTo(at);
    }
    star.closeSubpath();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor(176, 120, 10), 0.8));
    painter->setBrush(QColor(250, 196, 40));
    painter->drawPath(star);
    // The hint is switched off again for what this cell paints next. Pen and brush stay changed,
    // which is why drawCellText() sets its own pen.
    painter->setRenderHint(QPainter::Antialiasing, false);
}

} // namespace

void ListCellDelegate::drawRowPicture(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index, int left) const
{
    // A cell whose decoration is missing or no QImage gives a null image and is left without a
    // picture.
    const QImage picture = index.data(Qt::DecorationRole).value<QImage>();
    if (picture.isNull())
        return;
    // Centred in the row's height: a picture 16 pixels high in a row of 18 starts one pixel down.
    const int top = option.rect.top() + (option.rect.height() - picture.height()) / 2;
    painter->drawImage(QPoint(left, top), picture);
}

void ListCellDelegate::drawCellText(
    QPainter *painter, const QRect &area, const QModelIndex &index, const QColor &color) const
{
    const QFont font = Drawing::systemFont(ListFontSize);
    // Measured in the same font it is drawn with; another font would make the shortened text too
    // long or too short for the area.
    const QString text
        = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, area.width());
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

// The first line is a darker rim; from the second line on the blue deepens steadily to the bottom.
const QColor CategoryCellDelegate::FocusedSelection[21] = {
    { 61, 123, 218 },
    { 88, 153, 229 },
    { 86, 150, 228 },
    { 83, 147, 227 },
    { 80, 143, 226 },
    { 76, 139, 224 },
    { 71, 135, 223 },
    { 67, 130, 221 },
    { 63, 126, 219 },
    { 59, 121, 217 },
    { 54, 116, 216 },
    { 50, 112, 214 },
    { 46, 108, 213 },
    { 42, 103, 211 },
    { 39, 100, 210 },
    { 36, 97, 208 },
    { 33, 94, 208 },
    { 31, 92, 207 },
    { 29, 89, 207 },
    { 27, 87, 206 },
    { 26, 85, 206 },
};

void CategoryCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect cell = option.rect;
    const bool selected = isSelected(option);
    painter->save();
    painter->setClipRect(cell);
    if (selected && m_focused) {
        // There are 21 lines for a row height of 20, so at that height the clip rectangle cuts off
        // the last one.
        for (int y = 0; y < 21; ++y) {
            painter->setPen(FocusedSelection[y]);
            painter->drawLine(cell.left() - 1, cell.top() + y, cell.right(), cell.top() + y);
        }
    } else {
        // The unselected colour equals the base colour that the main window gives the category
        // list, so the rows blend with the empty area below them.
        painter->fillRect(cell, selected ? QColor(162, 178, 202) : QColor(231, 237, 246));
    }
    // Assumes a picture 16 pixels wide: in a column of 20 it gets two pixels on either side.
    if (index.column() == 0)
        drawRowPicture(painter, option, index, cell.left() + (cell.width() - 16) / 2);
    else
        drawCellText(painter, cell.adjusted(2, 0, -2, 0), index, selected && m_focused ? Qt::white : Qt::black);
    painter->restore();
}

QSize CategoryCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), CategoryRowHeight);
}

void BookmarkCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect cell = option.rect;
    const bool selected = isSelected(option);
    painter->save();
    painter->setClipRect(cell);
    QColor separator(217, 217, 217);
    QColor textColor = Qt::black;
    if (selected) {
        const bool focused = m_focused;
        painter->fillRect(cell, focused ? QColor(61, 128, 223) : QColor(192, 192, 192));
        // A lighter line along the bottom keeps neighbouring selected rows apart.
        painter->setPen(focused ? QColor(125, 170, 234) : QColor(224, 224, 224));
        painter->drawLine(cell.bottomLeft(), cell.bottomRight());
        separator = focused ? QColor(59, 109, 190) : QColor(172, 172, 172);
        if (focused)
            textColor = Qt::white;
    } else if (index.row() % 2 == 0) {
        // Only even rows are filled; odd ones show the view's own background, which makes the
        // stripes.
        painter->fillRect(cell, QColor(237, 243, 254));
    }
    painter->setPen(separator);
    painter->drawLine(cell.topRight(), cell.bottomRight());

    int textLeft = cell.left() + 4;
    int textRight = cell.right() - 3;
    if (index.column() == 0) {
        drawRowPicture(painter, option, index, cell.left() + 3);
        // The picture starts 3 pixels in; 16 pixels of picture and a gap of 4 bring the text to
        // 23.
        textLeft = cell.left() + 23;
        // A dead bookmark's title is greyed; its tool tip says why.
        if (!index.data(BookmarkListModel::DeadReasonRole).toString().isEmpty())
            textColor = textColor == Qt::white ? DeadSelectedText : DeadText;
        // The star takes its room from the text, so a long title is shortened before it. In a cell
        // from 0 to 219 the text's right limit drops from 216 to 202 and the star stands from 205
        // to 216.
        if (index.data(BookmarkListModel::FavouriteRole).toBool()) {
            textRight -= StarSize + 3;
            drawStar(painter, QPointF(textRight + 3, cell.top() + (cell.height() - StarSize) / 2));
        }
    }
    drawCellText(painter, QRect(textLeft, cell.top(), textRight - textLeft, cell.height()), index, textColor);
    painter->restore();
}

QSize BookmarkCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), BookmarkRowHeight);
}
