#pragma once

#include <QString>

// What the settings store needs from the controls whose state it keeps. The user interface
// implements these for its own widgets; the store never sees a widget.

// A window: its title and its outer frame (the same meaning for reading and for setting).
class WindowControl {
public:
    virtual ~WindowControl() = default;
    virtual QString title() const = 0;
    virtual void setTitle(const QString &title) = 0;
    virtual int left() const = 0;
    virtual int top() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual void setLeft(int left) = 0;
    virtual void setTop(int top) = 0;
    virtual void setWidth(int width) = 0;
    virtual void setHeight(int height) = 0;
};

// A list box of one or more columns. The control key is name() "." controlIndex().
class ListboxControl {
public:
    virtual ~ListboxControl() = default;
    virtual QString name() const = 0;
    virtual int controlIndex() const = 0;
    // Text of the selected row's first cell; empty when no row is selected.
    virtual QString selectedText() const = 0;
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    virtual QString cell(int row, int column) const = 0;
    virtual void setCell(int row, int column, const QString &text) = 0;
    virtual void addRow(const QString &firstCell) = 0;
    virtual void selectRow(int row) = 0;
};

// A pop-up menu. The control key is name() "." controlIndex().
class PopupControl {
public:
    virtual ~PopupControl() = default;
    virtual QString name() const = 0;
    virtual int controlIndex() const = 0;
    virtual QString selectedText() const = 0;
    virtual int itemCount() const = 0;
    virtual QString itemText(int item) const = 0;
    virtual void addItem(const QString &text) = 0;
    virtual void selectItem(int item) = 0;
};

class EditFieldControl {
public:
    virtual ~EditFieldControl() = default;
    virtual QString name() const = 0;
    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;
};

// A check box or a radio button.
class CheckControl {
public:
    virtual ~CheckControl() = default;
    virtual QString name() const = 0;
    virtual bool isOn() const = 0;
    virtual void setOn(bool on) = 0;
};

class StaticTextControl {
public:
    virtual ~StaticTextControl() = default;
    virtual QString name() const = 0;
    virtual QString caption() const = 0;
    virtual void setCaption(const QString &caption) = 0;
};
