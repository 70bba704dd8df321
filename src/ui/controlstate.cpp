/*
 * Wraps Qt widgets in small adapters behind the control interfaces, so that code reading or
 * restoring settings needs no widget types. Calls go straight to the widget: an adapter caches
 * nothing, does not own its pointer and does not check it for null, so the widget must exist for
 * as long as the adapter is used. Rows and columns count from 0, as in Qt. Setting a cell never
 * creates a row, so a list is restored by adding rows first, then filling their further cells,
 * then selecting.
 */
#include "ui/controlstate.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>

#include <algorithm>

namespace {

int controlIndexOf(const QWidget *widget)
{
    // A missing property reads as an invalid QVariant, which toInt() turns into 0.
    return widget->property("controlIndex").toInt();
}

} // namespace

// ---- WindowFrame ----

WindowFrame::WindowFrame(QWidget *window, Size size)
    : m_window(window)
    , m_size(size)
{
}

// The getters add this and the setters subtract it, so a size that is read and set again comes out
// the same in either mode. With a frame of 408 x 330 around a window of 400 x 300 it is 8 x 30 for
// Outer: width() gives 408, and setWidth(408) resizes the window to 400. A window that has no
// frame yet gives 0 x 0.
QSize WindowFrame::border() const
{
    return m_size == Size::Inner ? QSize(0, 0) : m_window->frameGeometry().size() - m_window->size();
}

QString WindowFrame::title() const
{
    return m_window->windowTitle();
}

void WindowFrame::setTitle(const QString &title)
{
    m_window->setWindowTitle(title);
}

int WindowFrame::left() const
{
    return m_window->frameGeometry().x();
}

int WindowFrame::top() const
{
    return m_window->frameGeometry().y();
}

int WindowFrame::width() const
{
    return m_window->width() + border().width();
}

int WindowFrame::height() const
{
    return m_window->height() + border().height();
}

// move() places a window by its frame, so left and top need no correction.
void WindowFrame::setLeft(int left)
{
    // move() takes both coordinates, so the present y is passed back to change x alone.
    m_window->move(left, m_window->frameGeometry().y());
}

void WindowFrame::setTop(int top)
{
    m_window->move(m_window->frameGeometry().x(), top);
}

// resize() sets the window's own size: the frame's borders come off a stored outer size.
void WindowFrame::setWidth(int width)
{
    // A stored width smaller than the borders stops at 0: 5 with borders of 8 would otherwise ask
    // for -3.
    m_window->resize(std::max(0, width - border().width()), m_window->height());
}

void WindowFrame::setHeight(int height)
{
    m_window->resize(m_window->width(), std::max(0, height - border().height()));
}

// ---- ListWidgetState ----

ListWidgetState::ListWidgetState(QListWidget *list)
    : m_list(list)
{
}

QString ListWidgetState::name() const
{
    return m_list->objectName();
}

int ListWidgetState::controlIndex() const
{
    return controlIndexOf(m_list);
}

QString ListWidgetState::selectedText() const
{
    // Asks for the selection, not the current row, because a list can have a current row with
    // nothing selected. Of several selected rows only one is reported.
    const auto selected = m_list->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

int ListWidgetState::rowCount() const
{
    return m_list->count();
}

int ListWidgetState::columnCount() const
{
    return 1;
}

QString ListWidgetState::cell(int row, int column) const
{
    // item() returns null for a row out of range, so such a cell reads as empty.
    const QListWidgetItem *item = m_list->item(row);
    return item && column == 0 ? item->text() : QString();
}

void ListWidgetState::setCell(int row, int column, const QString &text)
{
    if (QListWidgetItem *item = m_list->item(row); item && column == 0)
        item->setText(text);
}

void ListWidgetState::addRow(const QString &firstCell)
{
    m_list->addItem(firstCell);
}

void ListWidgetState::selectRow(int row)
{
    // In a single-selection list this also selects the row, which is what selectedText() reads
    // back.
    m_list->setCurrentRow(row);
}

// ---- TreeWidgetState ----

TreeWidgetState::TreeWidgetState(QTreeWidget *tree)
    : m_tree(tree)
{
}

QString TreeWidgetState::name() const
{
    return m_tree->objectName();
}

int TreeWidgetState::controlIndex() const
{
    return controlIndexOf(m_tree);
}

QString TreeWidgetState::selectedText() const
{
    const auto selected = m_tree->selectedItems();
    // Only the first column stands for the row, whatever the others hold.
    return selected.isEmpty() ? QString() : selected.first()->text(0);
}

int TreeWidgetState::rowCount() const
{
    // Child items are not counted, and cell() cannot reach them.
    return m_tree->topLevelItemCount();
}

int TreeWidgetState::columnCount() const
{
    return m_tree->columnCount();
}

QString TreeWidgetState::cell(int row, int column) const
{
    const QTreeWidgetItem *item = m_tree->topLevelItem(row);
    return item ? item->text(column) : QString();
}

void TreeWidgetState::setCell(int row, int column, const QString &text)
{
    if (QTreeWidgetItem *item = m_tree->topLevelItem(row))
        item->setText(column, text);
}

void TreeWidgetState::addRow(const QString &firstCell)
{
    // The tree takes ownership of the item. Its other columns stay empty until setCell() fills
    // them.
    m_tree->addTopLevelItem(new QTreeWidgetItem(QStringList { firstCell }));
}

void TreeWidgetState::selectRow(int row)
{
    // Without the check, a row out of range would pass null on and drop the current item; as it
    // is, the selection stays.
    if (QTreeWidgetItem *item = m_tree->topLevelItem(row))
        m_tree->setCurrentItem(item);
}

// ---- ComboBoxState ----

ComboBoxState::ComboBoxState(QComboBox *combo)
    : m_combo(combo)
{
}

QString ComboBoxState::name() const
{
    return m_combo->objectName();
}

int ComboBoxState::controlIndex() const
{
    return controlIndexOf(m_combo);
}

QString ComboBoxState::selectedText() const
{
    // The index is -1 when nothing is chosen. Reading the item's text means that text typed into
    // an editable box is not reported.
    return m_combo->currentIndex() < 0 ? QString() : m_combo->itemText(m_combo->currentIndex());
}

int ComboBoxState::itemCount() const
{
    return m_combo->count();
}

QString ComboBoxState::itemText(int item) const
{
    return m_combo->itemText(item);
}

void ComboBoxState::addItem(const QString &text)
{
    m_combo->addItem(text);
}

void ComboBoxState::selectItem(int item)
{
    // Emits currentIndexChanged when the choice changes, so slots connected to it also run during
    // a restore.
    m_combo->setCurrentIndex(item);
}

// ---- Single values ----

LineEditState::LineEditState(QLineEdit *edit)
    : m_edit(edit)
{
}

QString LineEditState::name() const
{
    return m_edit->objectName();
}

QString LineEditState::text() const
{
    return m_edit->text();
}

void LineEditState::setText(const QString &text)
{
    // Emits textChanged but not textEdited, so slots that wait for typing do not run.
    m_edit->setText(text);
}

ButtonState::ButtonState(QAbstractButton *button)
    : m_button(button)
{
}

QString ButtonState::name() const
{
    return m_button->objectName();
}

bool ButtonState::isOn() const
{
    return m_button->isChecked();
}

void ButtonState::setOn(bool on)
{
    // Has no effect on a button that is not checkable. A change emits toggled, not clicked.
    m_button->setChecked(on);
}

LabelState::LabelState(QLabel *label)
    : m_label(label)
{
}

QString LabelState::name() const
{
    return m_label->objectName();
}

QString LabelState::caption() const
{
    return m_label->text();
}

void LabelState::setCaption(const QString &caption)
{
    m_label->setText(caption);
}
