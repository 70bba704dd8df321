// The plistDict operations that store window and control state, and put it back.

#include "plist/controls.h"
#include "plist/plistdict.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A pop-up menu is stored exactly as a one-column list box. Storing only reads the menu; the
// menu to change is given only for putting the state back.
class PopupAsListbox : public ListboxControl {
public:
    // The adapter keeps references, not copies, so the menu must outlive it. Without a target,
    // addRow and selectRow do nothing.
    explicit PopupAsListbox(const PopupControl &popup, PopupControl *target = nullptr)
        : m_popup(popup)
        , m_target(target)
    {
    }
    QString name() const override { return m_popup.name(); }
    int controlIndex() const override { return m_popup.controlIndex(); }
    QString selectedText() const override { return m_popup.selectedText(); }
    int rowCount() const override { return m_popup.itemCount(); }
    int columnCount() const override { return 1; }
    QString cell(int row, int) const override { return m_popup.itemText(row); }
    void setCell(int, int, const QString &) override { }
    void addRow(const QString &firstCell) override
    {
        if (m_target)
            m_target->addItem(firstCell);
    }
    void selectRow(int row) override
    {
        if (m_target)
            m_target->selectItem(row);
    }

private:
    const PopupControl &m_popup;
    PopupControl *m_target;
};

void storeFrame(plistDict *entry, const WindowControl &window)
{
    entry->SetString(u"windowName"_s, window.title());
    if (!entry->Exists(u"WindowPos"_s))
        entry->AddChild(u"WindowPos"_s);
    // Null when WindowPos stands for a plain value: child neither replaces it nor returns it.
    plistDict *pos = entry->child(u"WindowPos"_s);
    if (!pos)
        return;
    pos->SetInteger(u"left"_s, window.left());
    pos->SetInteger(u"top"_s, window.top());
    pos->SetInteger(u"width"_s, window.width());
    pos->SetInteger(u"height"_s, window.height());
}

// Elements first to last of a list, bounded to the list as the stored form expects.
std::pair<int, int> listRange(const QStringList &list, int first, int last)
{
    // With 3 elements, first 1 and last 9 give 1 to 2. A first of 5 lies past the end and starts
    // again at 0, so 5 to 9 gives the whole list. For an empty list the end lies below the start,
    // and the loop in appendRange does not run.
    const int lastIndex = int(list.size()) - 1;
    const int start = lastIndex < first ? 0 : std::max(first, 0);
    const int end = lastIndex < last ? lastIndex : last;
    return { start, end };
}

void appendRange(plistDict *array, const QStringList &list, int first, int last)
{
    const auto [start, end] = listRange(list, first, last);
    for (int i = start; i <= end; ++i)
        array->AppendString(list.at(i));
}

// The name sizes with index 2 becomes "sizes.2". A menu and a list box with the same name and
// index therefore share one entry.
QString controlKey(const QString &name, int index)
{
    return name + u'.' + QString::number(index);
}

// Needs an entry without elements, since AddArray refuses an existing key: SetListbox removes the
// old entry first and AppendListbox passes a new one.
void storeList(plistDict *entry, const ListboxControl &listbox)
{
    entry->SetString(u"default"_s, listbox.selectedText());
    if (!entry->AddArray(u"elements"_s))
        return;
    plistDict *elements = entry->child(u"elements"_s);
    const int columns = listbox.columnCount();
    for (int row = 0; row < listbox.rowCount(); ++row) {
        // One column stores each row as a plain string; two or more store it as an inner array,
        // one string per cell. GetListbox tells the two apart by whether index finds a node.
        if (columns < 2) {
            elements->AppendString(listbox.cell(row, 0));
            continue;
        }
        plistDict *cells = elements->AppendArray();
        for (int column = 0; column < columns; ++column)
            cells->AppendString(listbox.cell(row, column));
    }
}

} // namespace

// ---- Windows ----

void plistDict::SetWindow(const QString &name, const WindowControl &window)
{
    if (!Exists(name))
        AddChild(name);
    // A dump asks whether a mark exists, not what it holds, so even a false mark changes the
    // dumped line for an entry that was loaded from a file.
    setSearchMark(name, false);
    if (plistDict *entry = child(name))
        storeFrame(entry, window);
}

void plistDict::GetWindow(const QString &name, WindowControl &window)
{
    // An unknown window is first stored as it stands, so it reads its own values back and the
    // dictionary gains its entry.
    if (!Exists(name))
        SetWindow(name, window);
    plistDict *entry = child(name);
    if (!entry)
        return;
    window.setTitle(entry->GetString(u"windowName"_s));
    plistDict *pos = entry->child(u"WindowPos"_s);
    if (!pos)
        return;
    window.setLeft(pos->GetInteger(u"left"_s));
    window.setTop(pos->GetInteger(u"top"_s));
    window.setWidth(pos->GetInteger(u"width"_s));
    window.setHeight(pos->GetInteger(u"height"_s));
}

void plistDict::AppendWindow(const WindowControl &window)
{
    if (plistDict *entry = AppendDict())
        storeFrame(entry, window);
}

// ---- List boxes and pop-up menus ----

void plistDict::SetListbox(const ListboxControl &listbox)
{
    const QString key = controlKey(listbox.name(), listbox.controlIndex());
    // The whole entry goes, so that a list shrunk from 5 rows to 3 keeps none of the old ones.
    if (Exists(key))
        Remove(key);
    AddChild(key);
    setSearchMark(key, false);
    if (plistDict *entry = child(key))
        storeList(entry, listbox);
}

// Stored rows are added after those the list box holds; each new row is selected by its own
// number, so rows already present shift nothing.
void plistDict::GetListbox(ListboxControl &listbox, bool select)
{
    const QString key = controlKey(listbox.name(), listbox.controlIndex());
    if (!Exists(key))
        SetListbox(listbox);
    plistDict *entry = child(key);
    if (!entry)
        return;
    const QString selected = entry->GetString(u"default"_s);
    plistDict *elements = entry->child(u"elements"_s);
    if (!elements)
        return;
    const int columns = listbox.columnCount();
    for (int j = 0; j < elements->count(); ++j) {
        // Taken before addRow: with 3 rows present, the new one gets number 3.
        const int row = listbox.rowCount();
        plistDict *cells = columns >= 2 ? elements->index(j) : nullptr;
        if (cells) {
            listbox.addRow({});
            for (int k = 0; k < cells->count() && k < columns; ++k)
                listbox.setCell(row, k, cells->GetString(QString::number(k)));
        } else {
            listbox.addRow(elements->GetString(QString::number(j)));
        }
        if (select && listbox.cell(row, 0).compare(selected, Qt::CaseInsensitive) == 0)
            listbox.selectRow(row);
    }
}

void plistDict::AppendListbox(const ListboxControl &listbox)
{
    if (plistDict *entry = AppendDict())
        storeList(entry, listbox);
}

void plistDict::SetPopup(const PopupControl &popup)
{
    SetListbox(PopupAsListbox(popup));
}

void plistDict::GetPopup(PopupControl &popup, bool select)
{
    // The same menu is both read and changed, so rowCount grows with each addItem, as GetListbox
    // needs to number the rows.
    PopupAsListbox listbox(popup, &popup);
    GetListbox(listbox, select);
}

void plistDict::AppendPopup(const PopupControl &popup)
{
    AppendListbox(PopupAsListbox(popup));
}

// ---- Lists of text ----

void plistDict::SetList(const QString &key, const QStringList &list, int first, int last)
{
    // AddArray refuses a key in use, so whatever stands there, of any type, is removed first.
    if (Exists(key))
        Remove(key);
    if (!AddArray(key))
        return;
    setSearchMark(key, false);
    appendRange(child(key), list, first, last);
}

QStringList plistDict::GetList(const QString &key, bool leadingEmpty)
{
    QStringList result;
    // Shifts the stored strings up by one: element 0 is then at place 1, and an empty list gives
    // one empty string.
    if (leadingEmpty)
        result.append(QString());
    // child adds an empty dictionary under a missing key, so asking for an unknown list leaves an
    // entry behind; null means that the key holds a plain value.
    plistDict *stored = child(key);
    if (!stored)
        return result;
    for (int i = 0; i < stored->count(); ++i)
        result.append(stored->GetString(QString::number(i)));
    return result;
}

void plistDict::AppendList(const QStringList &list, int first, int last)
{
    if (plistDict *array = AppendArray())
        appendRange(array, list, first, last);
}

// ---- Single values ----

void plistDict::SetEditField(const EditFieldControl &field)
{
    SetString(field.name(), field.text());
}

void plistDict::GetEditField(EditFieldControl &field)
{
    // The present text is the default: for a missing key it is stored and set again, so the field
    // keeps it.
    field.setText(GetString(field.name(), field.text()));
}

void plistDict::SetCheckbox(const CheckControl &box)
{
    SetBoolean(box.name(), box.isOn());
}

void plistDict::GetCheckbox(CheckControl &box)
{
    // An entry that is not a boolean reads as false with the error set, which switches the box
    // off.
    box.setOn(GetBoolean(box.name(), box.isOn()));
}

void plistDict::SetRadio(const CheckControl &radio)
{
    SetCheckbox(radio);
}

void plistDict::GetRadio(CheckControl &radio)
{
    GetCheckbox(radio);
}

void plistDict::SetStaticText(const StaticTextControl &label)
{
    SetString(label.name(), label.caption());
}

void plistDict::GetStaticText(StaticTextControl &label)
{
    label.setCaption(GetString(label.name(), label.caption()));
}
