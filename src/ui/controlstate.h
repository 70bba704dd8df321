#pragma once

#include "plist/controls.h"

#include <QSize>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTreeWidget;
class QWidget;

// Views of Qt widgets through which the settings store reads and restores their state. They hold
// the widget only for the call they are made for. Qt has no control arrays, so a list box's or
// pop-up menu's index is its "controlIndex" property, 0 when unset.

// A window's title, its place on the screen (by its frame), and its size: that of the outer frame,
// or (Size::Inner) that of the window within it.
class WindowFrame : public WindowControl {
public:
    enum class Size { Outer, Inner };

    explicit WindowFrame(QWidget *window, Size size = Size::Outer);
    QString title() const override;
    void setTitle(const QString &title) override;
    int left() const override;
    int top() const override;
    int width() const override;
    int height() const override;
    void setLeft(int left) override;
    void setTop(int top) override;
    void setWidth(int width) override;
    void setHeight(int height) override;

private:
    QSize border() const; // what the frame adds to the window's size, as far as it is counted

    QWidget *m_window;
    Size m_size;
};

// A one-column list box.
class ListWidgetState : public ListboxControl {
public:
    explicit ListWidgetState(QListWidget *list);
    QString name() const override;
    int controlIndex() const override;
    QString selectedText() const override;
    int rowCount() const override;
    int columnCount() const override;
    QString cell(int row, int column) const override;
    void setCell(int row, int column, const QString &text) override;
    void addRow(const QString &firstCell) override;
    void selectRow(int row) override;

private:
    QListWidget *m_list;
};

// A list box of one or more columns: the top-level rows of a tree widget.
class TreeWidgetState : public ListboxControl {
public:
    explicit TreeWidgetState(QTreeWidget *tree);
    QString name() const override;
    int controlIndex() const override;
    QString selectedText() const override;
    int rowCount() const override;
    int columnCount() const override;
    QString cell(int row, int column) const override;
    void setCell(int row, int column, const QString &text) override;
    void addRow(const QString &firstCell) override;
    void selectRow(int row) override;

private:
    QTreeWidget *m_tree;
};

class ComboBoxState : public PopupControl {
public:
    explicit ComboBoxState(QComboBox *combo);
    QString name() const override;
    int controlIndex() const override;
    QString selectedText() const override;
    int itemCount() const override;
    QString itemText(int item) const override;
    void addItem(const QString &text) override;
    void selectItem(int item) override;

private:
    QComboBox *m_combo;
};

class LineEditState : public EditFieldControl {
public:
    explicit LineEditState(QLineEdit *edit);
    QString name() const override;
    QString text() const override;
    void setText(const QString &text) override;

private:
    QLineEdit *m_edit;
};

// A check box or radio button.
class ButtonState : public CheckControl {
public:
    explicit ButtonState(QAbstractButton *button);
    QString name() const override;
    bool isOn() const override;
    void setOn(bool on) override;

private:
    QAbstractButton *m_button;
};

class LabelState : public StaticTextControl {
public:
    explicit LabelState(QLabel *label);
    QString name() const override;
    QString caption() const override;
    void setCaption(const QString &caption) override;

private:
    QLabel *m_label;
};
