/*
 * Keeps one dictionary or array of a property list, with typed getters and setters, a parser and a
 * writer. m_entries holds the entries in written order, m_lookup finds an entry's place by its
 * case-folded key, and m_children owns the nodes that container entries point to, so a change to
 * one must be carried to the others. An array is the same store under the keys 0, 1, 2 and so on.
 * Load and writeBody recurse through the nodes, and errors go to the document in rootClass. A
 * getter that takes a default stores it under a missing key.
 */
#include "plist/plistdict.h"

#include "plist/plist.h"
#include "plist/plistreader.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTextStream>
#include <QTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Plain values read from a file keep the type as the file spells it, so types are compared through
// same, which ignores case.
const QString typeString = u"string"_s;
const QString typeInteger = u"integer"_s;
const QString typeReal = u"real"_s;
const QString typeBoolean = u"boolean"_s;
const QString typeDate = u"date"_s;
const QString typeData = u"data"_s;
const QString typeDict = u"dict"_s;
const QString typeArray = u"array"_s;

// Deeper nesting than any real property list; it keeps a hostile file from exhausting the stack.
// A file nested deeper is refused whole: read up to the bound, it would be saved cut off.
constexpr int maxDepth = 512;

bool same(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// "Title" and "TITLE" name one entry; it keeps the spelling it was first added with.
QString fold(const QString &key)
{
    return key.toCaseFolded();
}

QString boolText(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

// Plain decimal, as short as reads back to the same number.
QString realText(double value)
{
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

// The fields are written as they stand and the Z is added without converting to UTC; GetDate reads
// them back the same way. Milliseconds are dropped.
QString dateText(const QDateTime &value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    return QString::number(d.year()) + u'-' + plistDict::MakeTwo(d.month()) + u'-' + plistDict::MakeTwo(d.day()) + u'T'
        + plistDict::MakeTwo(t.hour()) + u':' + plistDict::MakeTwo(t.minute()) + u':' + plistDict::MakeTwo(t.second())
        + u'Z';
}

QString colorText(const QColor &value)
{
    // Red 255, green 128, blue 0 gives FF8000: each part is padded to two digits, as GetColor cuts
    // the text by position.
    return u"%1%2%3"_s.arg(value.red(), 2, 16, QChar(u'0'))
        .arg(value.green(), 2, 16, QChar(u'0'))
        .arg(value.blue(), 2, 16, QChar(u'0'))
        .toUpper();
}

// XML 1.0 has no form at all, not even a character reference, for the control characters below a
// space other than tab, line feed and carriage return: a file holding one is refused by other
// readers. Each is written as the noncharacter U+FDD0 plus its code instead, which every reader
// takes and no real text holds. A noncharacter of that range that is in the text itself is
// written after the mark U+FDD9 (the place of the tab, which needs none), so every text reads back.
constexpr char16_t standInBase = 0xFDD0;
constexpr char16_t standInLast = 0xFDEF;
constexpr char16_t literalMark = standInBase + u'\t';

bool hasNoXmlForm(char16_t c)
{
    return c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
}

bool isStandIn(char16_t c)
{
    return c >= standInBase && c <= standInLast;
}

// The index an array key names: its decimal text, without sign or leading zeros; -1 for any other.
int indexNamed(const QString &key)
{
    // toInt alone would take "07" or "+7"; writing the number back and comparing rejects them, so
    // each element has one spelling.
    bool ok = false;
    const int index = key.toInt(&ok);
    return ok && index >= 0 && QString::number(index) == key ? index : -1;
}

// The number a text starts with; text that starts with no number counts as 0.
double toNumber(const QString &text)
{
    bool ok = false;
    const double whole = QLocale::c().toDouble(text.trimmed(), &ok);
    if (ok)
        return whole;
    // Takes what parses at the front: "12 items" gives 12, "3.5e2x" gives 350 and "items" gives 0.
    static const QRegularExpression leading(u"^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"_s);
    const auto match = leading.match(text);
    return match.hasMatch() ? QLocale::c().toDouble(match.captured().trimmed()) : 0.0;
}

int toInt(double number)
{
    // NaN passes through clamp unchanged, and its conversion to int is undefined. Otherwise the
    // fraction is cut off and the range clamped: -2.7 gives -2 and 3e9 gives 2147483647.
    if (std::isnan(number))
        return 0;
    const double whole = std::trunc(number);
    return int(std::clamp(whole, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

qint64 toWhole(double number)
{
    if (std::isnan(number))
        return 0;
    // Lies just inside the 64-bit range, so the cast cannot overflow. Unlike toInt this rounds,
    // halves away from zero: 2.5 gives 3.
    constexpr double bound = 9.2e18;
    return qint64(std::round(std::clamp(number, -bound, bound)));
}

// One predefined entity or character reference at text[pos] ("&..."), or none.
bool decodeEntity(const QString &text, qsizetype pos, QString &out, qsizetype &length)
{
    // "&#x41;" at position 0 has its semicolon at 5, so length becomes 6 and the digits "41" add
    // an A. The limit of 12 keeps a far-off semicolon in plain text from being taken for the end
    // of an entity. out changes only on success.
    const qsizetype semi = text.indexOf(u';', pos + 1);
    if (semi < 0 || semi - pos > 12)
        return false;
    const QStringView name = QStringView(text).mid(pos + 1, semi - pos - 1);
    length = semi - pos + 1;
    static const struct {
        const char16_t *name;
        char16_t ch;
    } named[] = { { u"lt", u'<' }, { u"gt", u'>' }, { u"amp", u'&' }, { u"quot", u'"' }, { u"apos", u'\'' } };
    for (const auto &entity : named) {
        if (name.compare(QStringView(entity.name), Qt::CaseInsensitive) == 0) {
            out += QChar(entity.ch);
            return true;
        }
    }
    if (name.size() < 2 || name.at(0) != u'#')
        return false;
    bool ok = false;
    const bool hex = name.at(1) == u'x' || name.at(1) == u'X';
    const QStringView digits = name.mid(hex ? 2 : 1);
    if (digits.isEmpty() || digits.at(0) == u'+' || digits.at(0) == u'-')
        return false;
    const uint code = digits.toUInt(&ok, hex ? 16 : 10);
    // "&#0;" is what earlier writers made of a NUL, so it reads back as one.
    if (!ok || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    const char32_t c32 = code;
    out += QString::fromUcs4(&c32, 1);
    return true;
}

} // namespace

plistDict::plistDict() = default;
plistDict::~plistDict() = default;

// ---- Entries ----

const plistDict::Entry *plistDict::find(const QString &key) const
{
    // The pointer is good only until m_entries next changes, since the vector may move its
    // elements.
    const auto it = m_lookup.constFind(fold(key));
    return it == m_lookup.cend() ? nullptr : &m_entries[size_t(*it)];
}

plistDict::Entry *plistDict::find(const QString &key)
{
    const auto it = m_lookup.constFind(fold(key));
    return it == m_lookup.cend() ? nullptr : &m_entries[size_t(*it)];
}

// An entry in place keeps its position and key spelling. Its node pointer is not touched, so a
// container must be removed before a plain value is put under its key.
void plistDict::put(const QString &key, const QString &type, const QString &value)
{
    if (Entry *entry = find(key)) {
        entry->type = type;
        entry->value = value;
        entry->hasValue = true;
        return;
    }
    insertEntry({ key, type, value, true });
}

// A container entry and its child node, which stay together until the entry is removed.
plistDict *plistDict::putContainer(const QString &key, bool array)
{
    // Does not look for an entry under the key: the callers make sure it is free, or two entries
    // would carry it.
    auto node = std::make_unique<plistDict>();
    node->name = key;
    node->isArray = array;
    node->parent = this;
    node->rootClass = rootClass;
    // The raw pointer stays good when the owner moves into m_children, and when that vector grows,
    // as the node itself stays where it is.
    insertEntry({ key, array ? typeArray : typeDict, {}, false, node.get() });
    m_children.push_back(std::move(node));
    return m_children.back().get();
}

// A new entry goes last; in an array it goes before the elements of higher index, so that the
// elements are written and walked in index order whichever was set first.
void plistDict::insertEntry(Entry entry)
{
    auto at = m_entries.end();
    if (const int index = isArray ? indexNamed(entry.key) : -1; index >= 0) {
        // With elements 0, 1 and 5, a new 3 steps back over 5 and goes between 1 and 5. A key that
        // is no index counts as -1 and stops the walk.
        while (at != m_entries.begin() && indexNamed(std::prev(at)->key) > index)
            --at;
    }
    if (at == m_entries.end()) {
        m_lookup.insert(fold(entry.key), qsizetype(m_entries.size()));
        m_entries.push_back(std::move(entry));
        return;
    }
    m_entries.insert(at, std::move(entry));
    reindex();
}

// The index of a new element: the count, as elements are numbered from 0. An array with a gap
// below its last element (one set under a higher index) may have that index taken; then the one
// after the last, so that an append never replaces an element.
int plistDict::nextIndex() const
{
    // Elements 0 and 5 give 2, which is free; with 0 and 2 the 2 is taken, so the answer is 3.
    if (!Exists(QString::number(count())))
        return count();
    int last = -1;
    for (const Entry &entry : m_entries)
        last = std::max(last, indexNamed(entry.key));
    return last + 1;
}

void plistDict::reindex()
{
    m_lookup.clear();
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_lookup.insert(fold(m_entries[i].key), qsizetype(i));
}

void plistDict::removeEntry(const QString &key)
{
    const auto it = m_lookup.constFind(fold(key));
    if (it == m_lookup.cend())
        return;
    m_entries.erase(m_entries.begin() + *it);
    reindex();
}

void plistDict::removeChild(const QString &key)
{
    // The node is found through its entry, so this has to run before removeEntry. It deletes the
    // whole subtree, and pointers into it dangle.
    const Entry *entry = find(key);
    if (!entry || !entry->node)
        return;
    const auto it = std::find_if(m_children.begin(), m_children.end(),
        [node = entry->node](const std::unique_ptr<plistDict> &child) { return child.get() == node; });
    if (it != m_children.end())
        m_children.erase(it);
}

bool plistDict::isContainerType(const QString &key) const
{
    const Entry *entry = find(key);
    return entry && (same(entry->type, typeDict) || same(entry->type, typeArray));
}

int plistDict::count() const
{
    return int(m_entries.size());
}

bool plistDict::Exists(const QString &key) const
{
    return find(key) != nullptr;
}

QString plistDict::GetType(const QString &key) const
{
    const Entry *entry = find(key);
    return entry ? entry->type : QString();
}

QStringList plistDict::keys() const
{
    QStringList result;
    result.reserve(qsizetype(m_entries.size()));
    for (const Entry &entry : m_entries)
        result.append(entry.key);
    return result;
}

// Never replaces: a key in use sets the error and gives null.
plistDict *plistDict::addContainer(const QString &key, bool array)
{
    SetError(false, {});
    if (Exists(key)) {
        SetError(true, (array ? u"Array exists: "_s : u"Child exists: "_s) + key + u" already exists"_s);
        return nullptr;
    }
    m_searched.insert(fold(key), false);
    return putContainer(key, array);
}

void plistDict::AddChild(const QString &name)
{
    addContainer(name, false);
}

bool plistDict::AddArray(const QString &name)
{
    return addContainer(name, true) != nullptr;
}

// Adds a dictionary for a missing key, so a lookup can change the tree. It returns an array node
// as readily as a dictionary, and null for a key that holds a plain value.
plistDict *plistDict::child(const QString &name)
{
    if (const Entry *entry = find(name); entry && entry->node)
        return entry->node;
    return addContainer(name, false);
}

plistDict *plistDict::dictionary(const QString &name)
{
    const Entry *entry = find(name);
    const bool isDictionary = entry && entry->node && !entry->node->isArray;
    // An array or plain value under the name is discarded with all it holds, so the result is
    // never null.
    if (entry && !isDictionary)
        Remove(name);
    return child(name);
}

plistDict *plistDict::index(int i) const
{
    const Entry *entry = find(QString::number(i));
    return entry ? entry->node : nullptr;
}

void plistDict::Remove(const QString &key)
{
    removeChild(key);
    removeEntry(key);
}

void plistDict::Remove(int i)
{
    if (!CheckArray())
        return;
    // The count before the removal, which bounds the renaming below. With three elements,
    // Remove(1) renames "2" to "1"; a gap in the numbering is skipped.
    const int n = count();
    if (i < 0 || i > n - 1) {
        SetError(true, u"Subscript out of range"_s);
        return;
    }
    removeChild(QString::number(i));
    removeEntry(QString::number(i));
    // Later elements move down one place, container children included, so index(i) keeps
    // finding element i. The lookup still holds the old keys until the renaming is done.
    for (int j = i + 1; j < n; ++j) {
        Entry *entry = find(QString::number(j));
        if (!entry)
            continue;
        entry->key = QString::number(j - 1);
        if (entry->node)
            entry->node->name = entry->key;
    }
    reindex();
}

// ---- Cursor and path ----

void plistDict::MoveFirst()
{
    // eof is false even for an empty node; CurrentKey is what sets it then, so a loop has to test
    // eof again after that call.
    currentIndex = 0;
    eof = false;
}

void plistDict::MoveNext()
{
    ++currentIndex;
    if (currentIndex > count() - 1) {
        currentIndex = 0;
        eof = true;
    }
}

void plistDict::MoveLast()
{
    currentIndex = count() - 1;
}

QString plistDict::CurrentKey()
{
    if (currentIndex < 0 || currentIndex > count() - 1) {
        eof = true;
        currentIndex = 0;
        return {};
    }
    return m_entries[size_t(currentIndex)].key;
}

QString plistDict::AbsolutePath()
{
    // Built from the leaf upwards: for b inside a, ":b" becomes ":a:b" and then ":root:a:b".
    path = u":"_s + name;
    if (parent)
        BuildPath(parent);
    return path;
}

void plistDict::BuildPath(const plistDict *ancestor)
{
    if (ancestor->name == u"root"_s) {
        path.prepend(u":root"_s);
        return;
    }
    path.prepend(u":"_s + ancestor->name);
    if (ancestor->parent)
        BuildPath(ancestor->parent);
}

// ---- Checks ----

void plistDict::SetError(bool flag, const QString &message) const
{
    // A false flag clears the document's last error, which is why the checks call this first.
    // Without a document, errors go nowhere.
    if (!rootClass)
        return;
    rootClass->error = flag;
    rootClass->errorMessage = message;
    if (flag)
        plist::showMessage(message);
}

// 2 means a missing key, 1 the wanted type and 0 another type, with the error set. The setters
// that call this stop at 0, so a value cannot change its type through them.
int plistDict::CheckType(const QString &key, const QString &wanted)
{
    SetError(false, {});
    const Entry *entry = find(key);
    if (!entry)
        return 2;
    if (same(entry->type, wanted))
        return 1;
    SetError(true, u"Type Mismatch: "_s + key + u" is a "_s + entry->type);
    return 0;
}

bool plistDict::TypeOK(const QString &key)
{
    if (!isContainerType(key))
        return true;
    SetError(true, u"Illegal Type: "_s + key + u" is a "_s + GetType(key));
    return false;
}

bool plistDict::CheckArray()
{
    SetError(false, {});
    if (isArray)
        return true;
    SetError(true, name + u" is not an array"_s);
    return false;
}

QString plistDict::MakeTwo(int number)
{
    return number < 10 ? u"0"_s + QString::number(number) : QString::number(number);
}

// Escapes what XML needs escaped in text. Tab, line feed and carriage return become character
// references, because in a value they would not survive a line reader or an XML parser; the other
// control characters become their stand-ins.
QString plistDict::BracketsToCode(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += u"&amp;"_s;
            break;
        case u'<':
            out += u"&lt;"_s;
            break;
        case u'>':
            out += u"&gt;"_s;
            break;
        default:
            // The order counts: control characters without an XML form leave here, so the later
            // test below 0x20 meets just tab, line feed and carriage return. Code 1 becomes U+FDD1
            // and a tab becomes "&#9;".
            if (hasNoXmlForm(c.unicode())) {
                out += QChar(char16_t(standInBase + c.unicode()));
            } else if (isStandIn(c.unicode())) {
                // A U+FDD1 in the text is written as U+FDD9 U+FDD1, or it would read back as code
                // 1.
                out += QChar(literalMark);
                out += c;
            } else if (c.unicode() < 0x20) {
                out += u"&#"_s + QString::number(c.unicode()) + u';';
            } else {
                out += c;
            }
        }
    }
    return out;
}

// Decodes the predefined XML entities, character references and the stand-ins of control
// characters in one pass; an "&" that starts no entity stays as it stands.
QString plistDict::CodeToBrackets(const QString &text)
{
    if (!text.contains(u'&')
        && std::none_of(text.cbegin(), text.cend(), [](QChar c) { return isStandIn(c.unicode()); }))
        return text;
    QString out;
    out.reserve(text.size());
    // Decoded characters are not looked at again: "&amp;lt;" gives "&lt;" and stops there.
    for (qsizetype pos = 0; pos < text.size(); ++pos) {
        const char16_t c = text.at(pos).unicode();
        qsizetype length = 0;
        if (c == u'&' && decodeEntity(text, pos, out, length))
            pos += length - 1;
        else if (c == literalMark && pos + 1 < text.size())
            out += text.at(++pos);
        else if (isStandIn(c) && hasNoXmlForm(char16_t(c - standInBase)))
            out += QChar(char16_t(c - standInBase));
        else
            out += text.at(pos);
    }
    return out;
}

// Hand-edited files indent with spaces, so a space counts as indentation as a tab does.
QString plistDict::StripAll(const QString &text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start).unicode() >= 1 && text.at(start).unicode() <= 32)
        ++start;
    return text.mid(start);
}

// ---- Search marks ----

bool plistDict::hasSearchMark(const QString &key) const
{
    // Asks whether a mark was set since Load, whatever its value; searchMark asks for the value
    // and takes a missing mark as false.
    return m_searched.contains(fold(key));
}

bool plistDict::searchMark(const QString &key) const
{
    return m_searched.value(fold(key), false);
}

void plistDict::setSearchMark(const QString &key, bool mark)
{
    m_searched.insert(fold(key), mark);
}

// ---- Getters ----

QString plistDict::GetValue(const QString &key, const QString &defaultValue)
{
    // A missing key is stored as a string with the default, so the default comes back by the
    // ordinary path and reading changes the node.
    if (!Exists(key))
        SetString(key, defaultValue);
    SetError(false, {});
    const Entry *entry = find(key);
    if (!entry || !entry->hasValue) {
        SetError(true, u"Key "_s + key + u" does not exist"_s);
        return {};
    }
    if (!TypeOK(key))
        return {};
    return entry->value;
}

QString plistDict::GetString(const QString &key, const QString &defaultValue)
{
    return GetValue(key, defaultValue);
}

QString plistDict::GetData(const QString &key, const QString &defaultValue)
{
    return GetValue(key, defaultValue);
}

// The shared steps of the numeric getters; ok is false when the entry is a container or a date.
double plistDict::numberOf(const QString &key, const QString &setterType, double defaultValue, bool *ok)
{
    *ok = false;
    if (!Exists(key)) {
        if (setterType == typeInteger)
            SetInteger(key, defaultValue);
        else
            SetReal(key, defaultValue);
    }
    if (!TypeOK(key))
        return 0;
    // toNumber would take the year at the front of a date for its value.
    if (same(GetType(key), typeDate)) {
        SetError(true, u"Type Mismatch: "_s + key + u" is a date"_s);
        return -1;
    }
    *ok = true;
    return toNumber(GetValue(key));
}

int plistDict::GetInteger(const QString &key, int defaultValue)
{
    bool ok = false;
    const double number = numberOf(key, typeInteger, defaultValue, &ok);
    return ok ? toInt(number) : int(number);
}

double plistDict::GetDouble(const QString &key, double defaultValue)
{
    bool ok = false;
    return numberOf(key, typeReal, defaultValue, &ok);
}

double plistDict::GetReal(const QString &key, double defaultValue)
{
    return GetDouble(key, defaultValue);
}

bool plistDict::GetBoolean(const QString &key, bool defaultValue)
{
    if (!Exists(key))
        SetBoolean(key, defaultValue);
    const QString type = GetType(key);
    // No conversion is tried: a string "true" gives false with the error set.
    if (!same(type, typeBoolean)) {
        SetError(true, u"Type Mismatch: "_s + key + u" is a "_s + type);
        return false;
    }
    return same(find(key)->value, u"true"_s);
}

QDateTime plistDict::GetDate(const QString &key)
{
    return GetDate(key, QDateTime::currentDateTime());
}

// The fields are taken as they stand in the text; the result is in UTC only so that no time-zone
// rule can shift them.
QDateTime plistDict::GetDate(const QString &key, const QDateTime &defaultValue)
{
    if (!Exists(key))
        SetDate(key, defaultValue);
    if (!TypeOK(key))
        return {};
    const QDateTime now = QDateTime::currentDateTime();
    const QString text = GetValue(key);
    QString datePart = text;
    QString timePart;
    const qsizetype t = text.indexOf(u'T');
    if (t >= 0) {
        datePart = text.left(t);
        timePart = text.mid(t + 1);
        if (timePart.endsWith(u'Z'))
            timePart.chop(1);
    }
    const QStringList d = datePart.split(u'-');
    // Each part goes through toNumber, so "05" gives 5 and text after the digits is ignored. Fewer
    // than three parts leave the date invalid.
    const QDate date
        = d.size() >= 3 ? QDate(toInt(toNumber(d[0])), toInt(toNumber(d[1])), toInt(toNumber(d[2]))) : QDate();
    // A text without "T" means midnight. value() gives an empty string for a missing field, so
    // "07:08" reads as 7:08:00.
    QTime time(0, 0);
    if (!timePart.isEmpty()) {
        const QStringList f = timePart.split(u':');
        time = QTime(toInt(toNumber(f.value(0))), toInt(toNumber(f.value(1))), toInt(toNumber(f.value(2))));
    }
    // Month 13 or hour 25 ends here: the error is set and the current time returned, not an
    // invalid date.
    if (!date.isValid() || !time.isValid()) {
        SetError(true, u"Could not create date object from "_s + key + u"("_s + text + u")"_s);
        return now;
    }
    return QDateTime(date, time, Qt::UTC);
}

QColor plistDict::GetColor(const QString &key, const QColor &defaultValue)
{
    if (!Exists(key))
        SetColor(key, defaultValue);
    const QString type = GetType(key);
    if (!same(type, typeString)) {
        SetError(true, u"Type Mismatch: "_s + key + u" is a "_s + type);
        return QColor(0, 0, 0);
    }
    const QString text = find(key)->value;
    // "FF8000" gives 255, 128 and 0. A pair that is no hexadecimal number counts as 0.
    const auto component = [](const QString &hex) { return std::clamp(int(hex.toUInt(nullptr, 16)), 0, 255); };
    return QColor(component(text.mid(0, 2)), component(text.mid(2, 2)), component(text.right(2)));
}

// ---- Setters ----

void plistDict::SetString(const QString &key, const QString &value)
{
    if (CheckType(key, typeString) == 0)
        return;
    put(key, typeString, value);
    // With a false mark the changed value can be found again by FindNext.
    setSearchMark(key, false);
}

void plistDict::SetInteger(const QString &key, double value)
{
    if (CheckType(key, typeInteger) == 0)
        return;
    // Rounded, so 2.5 is stored as 3, while GetInteger cuts off the fraction of a stored real.
    put(key, typeInteger, QString::number(toWhole(value)));
    setSearchMark(key, false);
}

void plistDict::SetDouble(const QString &key, double value)
{
    if (CheckType(key, typeReal) == 0)
        return;
    put(key, typeReal, realText(value));
    setSearchMark(key, false);
}

void plistDict::SetReal(const QString &key, double value)
{
    SetDouble(key, value);
}

void plistDict::SetBoolean(const QString &key, bool value)
{
    if (CheckType(key, typeBoolean) == 0)
        return;
    put(key, typeBoolean, boolText(value));
    setSearchMark(key, false);
}

void plistDict::SetDate(const QString &key, const QDateTime &value)
{
    if (CheckType(key, typeDate) == 0)
        return;
    put(key, typeDate, dateText(value));
    setSearchMark(key, false);
}

void plistDict::SetColor(const QString &key, const QColor &value)
{
    if (CheckType(key, typeString) == 0)
        return;
    put(key, typeString, colorText(value));
    setSearchMark(key, false);
}

void plistDict::SetData(const QString &key, const QString &value)
{
    // A container replaced by data must not leave its child behind.
    if (isContainerType(key))
        Remove(key);
    // Puts data over a plain value of any type without CheckType's test, unlike the other setters.
    put(key, typeData, value);
    setSearchMark(key, false);
}

// ---- Appends ----

bool plistDict::appendScalar(const QString &type, const QString &value)
{
    if (!CheckArray())
        return false;
    // indexOf keeps the number of the last element appended; Load counts the elements it reads in
    // the same field.
    indexOf = nextIndex();
    put(QString::number(indexOf), type, value);
    return true;
}

plistDict *plistDict::appendContainer(bool array)
{
    if (!CheckArray())
        return nullptr;
    indexOf = nextIndex();
    const QString key = QString::number(indexOf);
    return putContainer(key, array);
}

void plistDict::AppendString(const QString &value)
{
    appendScalar(typeString, value);
}

void plistDict::AppendInteger(int value)
{
    appendScalar(typeInteger, QString::number(value));
}

void plistDict::AppendDouble(double value)
{
    appendScalar(typeReal, realText(value));
}

void plistDict::AppendBoolean(bool value)
{
    appendScalar(typeBoolean, boolText(value));
}

void plistDict::AppendData(const QString &value)
{
    appendScalar(typeData, value);
}

void plistDict::AppendDate(const QDateTime &value)
{
    appendScalar(typeDate, dateText(value));
}

void plistDict::AppendColor(const QColor &value)
{
    appendScalar(typeString, colorText(value));
}

plistDict *plistDict::AppendDict()
{
    return appendContainer(false);
}

plistDict *plistDict::AppendArray()
{
    return appendContainer(true);
}

// ---- Reading ----

int plistDict::depth() const
{
    int levels = 0;
    for (const plistDict *node = parent; node; node = node->parent)
        ++levels;
    return levels;
}

// A key read a second time replaces what stood under it, as it does in every other reader.
void plistDict::replaceRead(const QString &key, const QString &type, const QString &value)
{
    // put would leave the old node attached to the entry. A plain value replaced by another keeps
    // its place; one replaced by a container moves to the end.
    if (isContainerType(key))
        Remove(key);
    put(key, type, value);
}

plistDict *plistDict::replaceReadContainer(const QString &key, bool array)
{
    if (Exists(key))
        Remove(key);
    return putContainer(key, array);
}

void plistDict::Load(
    plistReader *stream, const QString &name, bool isArray, plistDict *parent, plist *document, bool read)
{
    m_entries.clear();
    m_lookup.clear();
    m_searched.clear();
    m_children.clear();
    this->name = name;
    this->parent = parent;
    this->isArray = isArray;
    rootClass = document;
    indexOf = -1;
    // Reached with read false for a new document and for a self-closing tag: the node is set up
    // but stays empty.
    if (!read || !stream)
        return;
    // depth counts parents, so it needs the parent set above. The root is at 0; a node at 512 is
    // read and one at 513 refused.
    if (depth() > maxDepth) {
        stream->refuse(u"Not a plist file: nested deeper than %1 levels"_s.arg(maxDepth));
        return;
    }
    const QString endTag = isArray ? u"</array>"_s : u"</dict>"_s;
    QString key;
    QString segment;
    while (stream->nextSegment(segment)) {
        if (segment.startsWith(u"<key>"_s, Qt::CaseInsensitive)) {
            QString text = segment.mid(5);
            if (text.endsWith(u"</key>"_s, Qt::CaseInsensitive))
                text.chop(6);
            key = CodeToBrackets(text);
            continue;
        }
        // The end tag belongs to this node; returning leaves the stream just behind it for the
        // parent's loop.
        if (same(segment, endTag))
            return;
        const qsizetype gt = segment.indexOf(u'>');
        if (gt < 0)
            continue;
        QString tag = segment.left(gt);
        if (tag.startsWith(u'<'))
            tag.remove(0, 1);
        // Comments, declarations and closing tags without an open value say nothing about entries.
        if (tag.isEmpty() || tag.startsWith(u'!') || tag.startsWith(u'?') || tag.startsWith(u'/'))
            continue;
        const bool selfClosing = tag.endsWith(u'/');
        if (selfClosing)
            tag.chop(1);
        // Cuts off attributes and spaces: a tag "dict /" has lost its slash by now and gives
        // "dict".
        const QString type = tag.section(u' ', 0, 0, QString::SectionSkipEmpty);
        // A key element that did not start with "<key>", such as an empty one; clearing stops the
        // next value from going under the previous key.
        if (same(type, u"key"_s)) {
            key.clear();
            continue;
        }
        // Elements are numbered in order of reading, so a key inside an array has no effect.
        if (isArray)
            key = QString::number(++indexOf);
        if (same(type, u"true"_s) || same(type, u"false"_s)) {
            replaceRead(key, typeBoolean, type.toLower());
        } else if (same(type, typeDict) || same(type, typeArray)) {
            const bool array = same(type, typeArray);
            plistDict *node = replaceReadContainer(key, array);
            // A self-closing container has no end tag; reading on for it would swallow the
            // parent's entries.
            node->Load(stream, key, array, this, rootClass, !selfClosing);
        } else if (selfClosing) {
            replaceRead(key, type, {});
        } else {
            const bool data = same(type, typeData);
            const QString closing = u"</"_s + type + u'>';
            // For "<string>a" and a second line "b</string><key>", the first pass finds no closing
            // tag and takes "a"; the second adds a carriage return and "b", and gives "<key>" back
            // to the stream.
            QString field = segment.mid(gt + 1) + stream->restOfLine();
            QString value;
            bool first = true;
            for (;;) {
                const qsizetype end = field.indexOf(closing, 0, Qt::CaseInsensitive);
                if (!first && !data)
                    value += u'\r';
                value += end < 0 ? field : field.left(end);
                if (end >= 0) {
                    stream->putBack(field.mid(end + closing.size()));
                    break;
                }
                // At the end of the input an unclosed value keeps what was read.
                if (stream->atEnd())
                    break;
                // A text's further lines are its own characters; only a data value's are indented.
                field = data ? StripAll(stream->readLine()) : stream->readLine();
                first = false;
            }
            // Decoded after the closing tag has been found, so an escaped tag inside the value
            // cannot end it.
            replaceRead(key, type, CodeToBrackets(value));
        }
    }
}

// ---- Writing ----

void plistDict::writeBody(QTextStream &out, int depth, bool dump) const
{
    const QString indent(depth, u'\t');
    const QChar eol = dump ? u'\r' : u'\n';
    for (const Entry &entry : m_entries) {
        if (!isArray) {
            out << indent << "<key>" << BracketsToCode(entry.key) << "</key>" << eol;
            if (dump)
                out << indent << (hasSearchMark(entry.key) ? "<search/>" : "<nosearch/>") << eol;
        }
        const QString &type = entry.type;
        if (same(type, typeDict) || same(type, typeArray)) {
            // The name is written in lower case however the file spelled it, so the tags match.
            const QString element = same(type, typeDict) ? typeDict : typeArray;
            if (!entry.node) {
                continue;
            } else if (entry.node->count() < 1) {
                out << indent << '<' << element << "/>" << eol;
            } else {
                out << indent << '<' << element << '>' << eol;
                entry.node->writeBody(out, depth + 1, dump);
                out << indent << "</" << element << '>' << eol;
            }
        } else if (same(type, typeData)) {
            // Load strips the indentation from further lines of data and joins them without a
            // break, so the added line ends do not enter the value.
            out << indent << "<data>" << eol << indent << BracketsToCode(entry.value) << eol << indent << "</data>"
                << eol;
        } else if (same(type, typeBoolean)) {
            out << indent << (same(entry.value, u"true"_s) ? "<true/>" : "<false/>") << eol;
        } else {
            // Any other type is written under its own name, so an element unknown to this class is
            // kept, less its attributes.
            out << indent << '<' << type << '>' << BracketsToCode(entry.value) << "</" << type << '>' << eol;
        }
    }
}

void plistDict::Write(QTextStream &stream, int depth) const
{
    // Writes the content alone: the tags around the root come from plist::documentText.
    writeBody(stream, depth, false);
}

QString plistDict::dumpText(int depth) const
{
    QString text;
    QTextStream out(&text);
    writeBody(out, depth, true);
    out.flush();
    return text;
}

void plistDict::Dump(int depth) const
{
    // Appends to the clipboard, so the caller must first put there what should stand before it.
    plist::setClipboardText(plist::clipboardText() + dumpText(depth));
}
