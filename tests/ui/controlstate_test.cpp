/*
 * Stores the state of Qt widgets in a property-list document and brings it back. Each test wraps a
 * widget in a small adapter, passes it to a Set, Get or Append call of a dictionary, then checks
 * both the entry and the widget. A Get call prefers the stored entry and writes it to the widget;
 * without an entry it stores what the widget shows. List boxes and popups are keyed by object name
 * plus a control index, the single-value controls by object name alone.
 */
#include "plist/plist.h"
#include "support/messagesink.h"
#include "ui/controlstate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The initialisers run in declaration order: doc needs the path from dir, and windows needs the
// tree of doc. Destruction runs backwards, so the directory outlives the document that names a
// file in it.
struct StateDoc {
    QTemporaryDir dir;
    plist doc { dir.filePath(u"Pellux.plist"_s) };
    plistDict &windows = *doc.root->child(u"Windows"_s);
    MessageSink sink;
};

// move() places the frame while resize() sets the size without it, so frameGeometry() equals the
// given rectangle only where the platform adds no title bar or border.
void place(QWidget &window, const QString &title, const QRect &frame)
{
    window.setWindowTitle(title);
    window.move(frame.topLeft());
    window.resize(frame.size());
}

} // namespace

TEST(ControlState, GetWindowStoresThePresentFrameFirst)
{
    StateDoc s;
    QWidget window;
    place(window, u"Pellux"_s, QRect(40, 50, 300, 200));
    WindowFrame frame(&window);
    // Nothing is stored under Main yet, so the call writes the window's own title and frame and
    // leaves the window as it was.
    s.windows.GetWindow(u"Main"_s, frame);
    EXPECT_EQ(window.windowTitle(), u"Pellux"_s);
    EXPECT_EQ(window.frameGeometry(), QRect(40, 50, 300, 200));
    plistDict *pos = s.windows.child(u"Main"_s)->child(u"WindowPos"_s);
    EXPECT_EQ(s.windows.child(u"Main"_s)->GetString(u"windowName"_s), u"Pellux"_s);
    EXPECT_EQ(pos->GetInteger(u"left"_s), 40);
    EXPECT_EQ(pos->GetInteger(u"top"_s), 50);
    EXPECT_EQ(pos->GetInteger(u"width"_s), 300);
    EXPECT_EQ(pos->GetInteger(u"height"_s), 200);
    EXPECT_EQ(pos->GetType(u"left"_s), u"integer"_s);
}

TEST(ControlState, StoredFrameMovesAnotherWindow)
{
    StateDoc s;
    QWidget first;
    place(first, u"Stored"_s, QRect(10, 20, 420, 310));
    first.show();
    s.windows.SetWindow(u"Main"_s, WindowFrame(&first));

    QWidget second;
    place(second, u"Other"_s, QRect(200, 200, 250, 150));
    second.show();
    WindowFrame frame(&second);
    s.windows.GetWindow(u"Main"_s, frame);
    EXPECT_EQ(second.windowTitle(), u"Stored"_s);
    // The stored 420 by 310 frame at (10, 20) has replaced the second window's 250 by 150 at (200,
    // 200).
    EXPECT_EQ(second.frameGeometry(), first.frameGeometry());
    EXPECT_FALSE(s.doc.error);
}

TEST(ControlState, MissingFrameEntriesAreCreatedAsZero)
{
    StateDoc s;
    // Setting only the title makes Main exist without a WindowPos. The entry then counts as
    // stored, so the window's present frame is not saved into it and the absent numbers become
    // zero.
    s.windows.child(u"Main"_s)->SetString(u"windowName"_s, u"Named"_s);
    QWidget window;
    place(window, u"Before"_s, QRect(30, 30, 200, 100));
    WindowFrame frame(&window);
    s.windows.GetWindow(u"Main"_s, frame);
    EXPECT_EQ(window.windowTitle(), u"Named"_s);
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(0, 0));
    plistDict *pos = s.windows.child(u"Main"_s)->child(u"WindowPos"_s);
    for (const QString &key : { u"left"_s, u"top"_s, u"width"_s, u"height"_s }) {
        EXPECT_EQ(pos->GetType(key), u"integer"_s);
        EXPECT_EQ(pos->GetValue(key), u"0"_s);
    }
}

TEST(ControlState, AppendFormsNeedAnArray)
{
    StateDoc s;
    QWidget window;
    place(window, u"W"_s, QRect(1, 2, 30, 40));
    // Windows is a dictionary, which has no end to append to. The call is refused, and the error
    // reaches both the document and the message sink.
    s.windows.AppendWindow(WindowFrame(&window));
    EXPECT_EQ(s.doc.errorMessage, u"Windows is not an array"_s);
    EXPECT_EQ(s.sink.messages(), QStringList { u"Windows is not an array"_s });
    // A refused append leaves no half-made entry behind.
    EXPECT_EQ(s.windows.count(), 0);

    s.doc.root->AddArray(u"Open"_s);
    plistDict *open = s.doc.root->child(u"Open"_s);
    open->AppendWindow(WindowFrame(&window));
    QListWidget list;
    list.setObjectName(u"Recent"_s);
    list.addItems({ u"x"_s, u"y"_s });
    open->AppendListbox(ListWidgetState(&list));
    // Both elements must be there before index() is followed below; they stand in the order of the
    // appends, window first.
    ASSERT_EQ(open->count(), 2);
    EXPECT_EQ(open->index(0)->child(u"WindowPos"_s)->GetInteger(u"height"_s), 40);
    // Rows are keyed by their position from zero, so key 1 holds the second row, y.
    EXPECT_EQ(open->index(1)->child(u"elements"_s)->GetString(u"1"_s), u"y"_s);
}

TEST(ControlState, SingleColumnListBox)
{
    StateDoc s;
    QListWidget list;
    list.setObjectName(u"Categories"_s);
    list.addItems({ u"a"_s, u"b"_s, u"c"_s });
    list.setCurrentRow(1);
    s.windows.SetListbox(ListWidgetState(&list));
    // The list has no controlIndex property, so the suffix is 0.
    plistDict *entry = s.windows.child(u"Categories.0"_s);
    // The selection is kept as the text of the row, not as its number.
    EXPECT_EQ(entry->GetString(u"default"_s), u"b"_s);
    EXPECT_EQ(entry->child(u"elements"_s)->keys().size(), 3);
    EXPECT_EQ(entry->child(u"elements"_s)->GetString(u"2"_s), u"c"_s);

    QListWidget restored;
    restored.setObjectName(u"Categories"_s);
    ListWidgetState state(&restored);
    // The empty list is filled from the stored elements first; only then can the default, b, be
    // found and selected at row 1.
    s.windows.GetListbox(state, true);
    ASSERT_EQ(restored.count(), 3);
    EXPECT_EQ(restored.item(0)->text(), u"a"_s);
    EXPECT_EQ(restored.currentRow(), 1);
    EXPECT_TRUE(restored.item(1)->isSelected());

    // Storing again replaces the entry.
    list.takeItem(0);
    // Two rows are left. Were the new rows merged into the old entry, key 2 would survive and the
    // count would still be 3.
    s.windows.SetListbox(ListWidgetState(&list));
    EXPECT_EQ(s.windows.child(u"Categories.0"_s)->child(u"elements"_s)->count(), 2);
}

TEST(ControlState, TwoColumnListBoxAndControlIndex)
{
    StateDoc s;
    QTreeWidget tree;
    tree.setObjectName(u"Marks"_s);
    // This property supplies the suffix of the key, Marks.2. The restored tree needs the same name
    // and the same number to find the entry.
    tree.setProperty("controlIndex", 2);
    tree.setColumnCount(2);
    tree.addTopLevelItem(new QTreeWidgetItem(QStringList { u"one"_s, u"1"_s }));
    tree.addTopLevelItem(new QTreeWidgetItem(QStringList { u"Two"_s, u"2"_s }));
    tree.setCurrentItem(tree.topLevelItem(1));
    s.windows.SetListbox(TreeWidgetState(&tree));
    plistDict *elements = s.windows.child(u"Marks.2"_s)->child(u"elements"_s);
    // With two columns each row is a container of its own, keyed by column, so the row is checked
    // for null before its second cell is read.
    ASSERT_NE(elements->index(1), nullptr);
    EXPECT_EQ(elements->index(1)->GetString(u"1"_s), u"2"_s);

    // The row reads Two and the default now TWO: the row to select is found regardless of case.
    s.windows.child(u"Marks.2"_s)->SetString(u"default"_s, u"TWO"_s);
    QTreeWidget restored;
    restored.setObjectName(u"Marks"_s);
    restored.setProperty("controlIndex", 2);
    restored.setColumnCount(2);
    TreeWidgetState state(&restored);
    s.windows.GetListbox(state, true);
    ASSERT_EQ(restored.topLevelItemCount(), 2);
    EXPECT_EQ(restored.topLevelItem(1)->text(1), u"2"_s);
    EXPECT_EQ(restored.currentItem(), restored.topLevelItem(1));
}

TEST(ControlState, ListBoxWithoutStoredStateIsStoredAsItIs)
{
    StateDoc s;
    QListWidget list;
    list.setObjectName(u"Fresh"_s);
    list.addItems({ u"p"_s, u"q"_s });
    ListWidgetState state(&list);
    s.windows.GetListbox(state, false);
    EXPECT_TRUE(s.windows.Exists(u"Fresh.0"_s));
    // No row was selected, so the default reads back as empty.
    EXPECT_EQ(s.windows.child(u"Fresh.0"_s)->GetString(u"default"_s), QString());
}

TEST(ControlState, PopupMenu)
{
    StateDoc s;
    QComboBox combo;
    combo.setObjectName(u"Scope"_s);
    combo.addItems({ u"Title"_s, u"Address"_s, u"Note"_s });
    combo.setCurrentIndex(2);
    s.windows.SetPopup(ComboBoxState(&combo));
    EXPECT_EQ(s.windows.child(u"Scope.0"_s)->GetString(u"default"_s), u"Note"_s);

    QComboBox restored;
    restored.setObjectName(u"Scope"_s);
    ComboBoxState state(&restored);
    s.windows.GetPopup(state, true);
    // The restored box began empty, so its three entries come from the document, and the current
    // one is matched by text.
    ASSERT_EQ(restored.count(), 3);
    EXPECT_EQ(restored.currentText(), u"Note"_s);
}

TEST(ControlState, SingleValues)
{
    StateDoc s;
    QCheckBox box;
    box.setObjectName(u"Fade"_s);
    box.setChecked(false);
    ButtonState boxState(&box);
    // The first read finds no entry and stores the box's false as a boolean. Once the entry is
    // true, the second read ticks the box.
    s.windows.GetCheckbox(boxState);
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(s.windows.GetType(u"Fade"_s), u"boolean"_s);
    EXPECT_EQ(s.windows.GetValue(u"Fade"_s), u"false"_s);
    s.windows.SetBoolean(u"Fade"_s, true);
    s.windows.GetCheckbox(boxState);
    EXPECT_TRUE(box.isChecked());

    QRadioButton radio;
    radio.setObjectName(u"Large"_s);
    radio.setChecked(true);
    s.windows.SetRadio(ButtonState(&radio));
    radio.setChecked(false);
    ButtonState radioState(&radio);
    s.windows.GetRadio(radioState);
    EXPECT_TRUE(radio.isChecked());

    QLineEdit edit(u"typed"_s);
    edit.setObjectName(u"Path"_s);
    LineEditState editState(&edit);
    s.windows.GetEditField(editState);
    EXPECT_EQ(s.windows.GetString(u"Path"_s), u"typed"_s);
    edit.setText(u"changed"_s);
    // The entry now exists, so it wins over the newer text in the field.
    s.windows.GetEditField(editState);
    EXPECT_EQ(edit.text(), u"typed"_s);

    QLabel label(u"Caption"_s);
    label.setObjectName(u"Note"_s);
    s.windows.SetStaticText(LabelState(&label));
    // Emptied after storing, so the caption checked below can only come from the document.
    label.setText(QString());
    LabelState labelState(&label);
    s.windows.GetStaticText(labelState);
    EXPECT_EQ(label.text(), u"Caption"_s);
    // Creating the absent entries along the way is no error and reports nothing.
    EXPECT_TRUE(s.sink.messages().isEmpty());
}
