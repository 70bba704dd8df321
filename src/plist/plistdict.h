#pragma once

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTextStream;
class plist;
class plistReader;
class WindowControl;
class ListboxControl;
class PopupControl;
class EditFieldControl;
class CheckControl;
class StaticTextControl;

// One node of a property-list tree: a dictionary, or an array whose keys are "0", "1", ...
// Every entry has a type name; scalar values are held as text, containers are child nodes owned
// by this node. Keys match without letter case and keep the spelling they were created with;
// entries enumerate in insertion order (in an array, index order). Misuse is reported through
// the owning document (rootClass) and never throws.
class plistDict {
public:
    plistDict();
    ~plistDict();
    plistDict(const plistDict &) = delete;
    plistDict &operator=(const plistDict &) = delete;

    // Structure
    int count() const;
    bool Exists(const QString &key) const;
    QString GetType(const QString &key) const;
    QStringList keys() const;
    plistDict *child(const QString &name);
    // The child dictionary under name, made when missing. An entry of another kind under the name
    // counts as missing and gives way to it: what the system keeps there needs a dictionary.
    plistDict *dictionary(const QString &name);
    plistDict *index(int i) const;
    void AddChild(const QString &name);
    bool AddArray(const QString &name);
    void Remove(const QString &key);
    void Remove(int i);

    // Cursor over the entries
    void MoveFirst();
    void MoveNext();
    void MoveLast();
    QString CurrentKey();

    QString AbsolutePath();
    void BuildPath(const plistDict *ancestor);

    // Typed getters: a missing key is created with the default (the short forms' defaults are
    // empty text, 0, true, the current date and time, black).
    QString GetString(const QString &key, const QString &defaultValue = {});
    QString GetValue(const QString &key, const QString &defaultValue = {});
    QString GetData(const QString &key, const QString &defaultValue = {});
    int GetInteger(const QString &key, int defaultValue = 0);
    double GetDouble(const QString &key, double defaultValue = 0);
    double GetReal(const QString &key, double defaultValue = 0);
    bool GetBoolean(const QString &key, bool defaultValue = true);
    QDateTime GetDate(const QString &key);
    QDateTime GetDate(const QString &key, const QDateTime &defaultValue);
    QColor GetColor(const QString &key, const QColor &defaultValue = QColor(0, 0, 0));

    // Typed setters: an existing entry of another type is left alone and reported.
    void SetString(const QString &key, const QString &value);
    void SetInteger(const QString &key, double value);
    void SetDouble(const QString &key, double value);
    void SetReal(const QString &key, double value);
    void SetBoolean(const QString &key, bool value);
    void SetDate(const QString &key, const QDateTime &value);
    void SetColor(const QString &key, const QColor &value);
    void SetData(const QString &key, const QString &value);

    // Array appends; the new element's index is left in indexOf.
    void AppendString(const QString &value);
    void AppendInteger(int value);
    void AppendDouble(double value);
    void AppendBoolean(bool value);
    void AppendData(const QString &value);
    void AppendDate(const QDateTime &value);
    void AppendColor(const QColor &value);
    plistDict *AppendDict();
    plistDict *AppendArray();

    // Checks and text helpers
    int CheckType(const QString &key, const QString &wanted);
    bool TypeOK(const QString &key);
    bool CheckArray();
    void SetError(bool flag, const QString &message) const;
    static QString MakeTwo(int number);
    static QString BracketsToCode(const QString &text);
    static QString CodeToBrackets(const QString &text);
    static QString StripAll(const QString &text);

    // Search marks of the document's Find and FindNext
    bool hasSearchMark(const QString &key) const;
    bool searchMark(const QString &key) const;
    void setSearchMark(const QString &key, bool mark);

    // Reading and writing
    void Load(plistReader *stream, const QString &name, bool isArray, plistDict *parent, plist *document, bool read);
    void Write(QTextStream &stream, int depth) const;
    QString dumpText(int depth) const;
    void Dump(int depth) const;

    // Window and control state
    void SetWindow(const QString &name, const WindowControl &window);
    void GetWindow(const QString &name, WindowControl &window);
    void AppendWindow(const WindowControl &window);
    void SetListbox(const ListboxControl &listbox);
    void GetListbox(ListboxControl &listbox, bool select);
    void AppendListbox(const ListboxControl &listbox);
    void SetPopup(const PopupControl &popup);
    void GetPopup(PopupControl &popup, bool select);
    void AppendPopup(const PopupControl &popup);
    void SetList(const QString &key, const QStringList &list, int first, int last);
    QStringList GetList(const QString &key, bool leadingEmpty);
    void AppendList(const QStringList &list, int first, int last);
    void SetEditField(const EditFieldControl &field);
    void GetEditField(EditFieldControl &field);
    void SetCheckbox(const CheckControl &box);
    void GetCheckbox(CheckControl &box);
    void SetRadio(const CheckControl &radio);
    void GetRadio(CheckControl &radio);
    void SetStaticText(const StaticTextControl &label);
    void GetStaticText(StaticTextControl &label);

    QString name;
    int indexOf = -1;
    bool isArray = false;
    plistDict *parent = nullptr;
    plist *rootClass = nullptr;
    int currentIndex = 0;
    bool eof = false;
    QString path;

private:
    struct Entry {
        QString key;
        QString type;
        QString value;
        bool hasValue = false;
        plistDict *node = nullptr; // the child of a container entry, owned by m_children
    };

    const Entry *find(const QString &key) const;
    Entry *find(const QString &key);
    void put(const QString &key, const QString &type, const QString &value);
    plistDict *putContainer(const QString &key, bool array);
    plistDict *addContainer(const QString &key, bool array);
    plistDict *appendContainer(bool array);
    bool appendScalar(const QString &type, const QString &value);
    void removeEntry(const QString &key);
    void removeChild(const QString &key);
    void replaceRead(const QString &key, const QString &type, const QString &value);
    plistDict *replaceReadContainer(const QString &key, bool array);
    void insertEntry(Entry entry);
    int nextIndex() const;
    void reindex();
    bool isContainerType(const QString &key) const;
    double numberOf(const QString &key, const QString &setterType, double defaultValue, bool *ok);
    int depth() const;
    void writeBody(QTextStream &out, int depth, bool dump) const;

    std::vector<Entry> m_entries;
    QHash<QString, qsizetype> m_lookup; // case-folded key -> position in m_entries
    QHash<QString, bool> m_searched; // case-folded key -> search mark
    std::vector<std::unique_ptr<plistDict>> m_children;
};
