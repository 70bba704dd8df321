/*
 * Reads and writes the flags of the optional columns in the settings and turns a bookmark into
 * cell text and sort keys. Flag lists and captions() are indexed by the Column enum, so both must
 * keep its order. A caption is also the key its flag is stored under, so rewording one loses the
 * stored choice. Sort keys are either qint64 or text, and sortsBefore picks the comparison from
 * that type.
 */
#include "listing/bookmarkcolumns.h"

#include "plist/plistdict.h"
#include "store/bookmarkstore.h"

#include <QLocale>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace BookmarkColumns {
namespace {

    const QString ColumnsKey = u"Columns"_s;

    plistDict *columnsNode(plistDict *windows, bool create)
    {
        if (!windows)
            return nullptr;
        // A value of another type under the key counts as absent when reading; when writing it is
        // removed first, so that child() is not asked for a dictionary where something else
        // stands.
        if (windows->Exists(ColumnsKey) && windows->GetType(ColumnsKey).compare(u"dict"_s, Qt::CaseInsensitive) != 0) {
            if (!create)
                return nullptr;
            windows->Remove(ColumnsKey);
        }
        if (!create && !windows->Exists(ColumnsKey))
            return nullptr;
        return windows->child(ColumnsKey);
    }

    // The time a date column shows; invalid for the others.
    QDateTime timeOf(int column, const BookmarkLife &life)
    {
        switch (column) {
        case LastVisit:
            return life.accessed;
        case DateCreated:
            return life.created;
        case LastUpdate:
            return life.checked;
        default:
            return {};
        }
    }

    bool isDate(int column)
    {
        return column == LastVisit || column == DateCreated || column == LastUpdate;
    }

} // namespace

const QStringList &captions()
{
    static const QStringList list = { u"Domain"_s, u"Address"_s, u"Visits"_s, u"Description"_s, u"Keywords"_s,
        u"Notes"_s, u"Server Location"_s, u"Status"_s, u"Rating"_s, u"Last Visit"_s, u"Date Created"_s,
        u"Date Modified"_s, u"Category"_s, u"Last Update"_s, u"Username"_s };
    return list;
}

QList<bool> load(plistDict *windows)
{
    QList<bool> shown(Count, false);
    shown[Domain] = true;
    plistDict *node = columnsNode(windows, false);
    if (!node)
        return shown;
    // Starts at 1 because Domain is already on: a stored flag for it is not even read.
    for (int i = 1; i < Count; ++i) {
        const QString &key = captions()[i];
        if (node->GetType(key).compare(u"boolean"_s, Qt::CaseInsensitive) == 0)
            shown[i] = node->GetBoolean(key);
    }
    return shown;
}

void store(plistDict *windows, const QList<bool> &shown)
{
    plistDict *node = columnsNode(windows, true);
    if (!node)
        return;
    for (int i = 1; i < Count; ++i) {
        const QString &key = captions()[i];
        if (node->Exists(key) && node->GetType(key).compare(u"boolean"_s, Qt::CaseInsensitive) != 0)
            node->Remove(key);
        // value() gives false past the end, so a list shorter than Count stores the remaining
        // columns as off.
        node->SetBoolean(key, shown.value(i));
    }
}

QList<int> shownIndexes(const QList<bool> &shown)
{
    QList<int> indexes;
    for (int i = 0; i < Count; ++i)
        if (shown.value(i))
            indexes.append(i);
    return indexes;
}

bool needsRecords(const QList<bool> &shown)
{
    // Visits, status and dates come from the bookmark's life, which the list's rows already carry.
    return shown.value(Address) || shown.value(Description) || shown.value(Keywords) || shown.value(Notes);
}

QString cellText(int column, const BookmarkDetails &bookmark, const QString &category)
{
    switch (column) {
    case Domain:
        return bookmark.domain;
    case Address:
        return bookmark.address;
    case Description:
        return bookmark.description;
    case Keywords:
        return bookmark.keywords;
    case Notes:
        return bookmark.note;
    case Category:
        return category;
    case Visits:
        return QString::number(bookmark.life.visits);
    case Status:
        if (bookmark.life.dead())
            return bookmark.life.deadReason;
        return bookmark.life.checked.isValid() ? u"OK"_s : QString();
    default:
        break;
    }
    // The date columns arrive here, and so do those without a case above, for which timeOf gives
    // an invalid time and the cell stays empty.
    const QDateTime when = timeOf(column, bookmark.life);
    return when.isValid() ? QLocale().toString(when.toLocalTime(), QLocale::ShortFormat) : QString();
}

QVariant sortKey(int column, const BookmarkDetails &bookmark, const QString &category)
{
    // The qint64 makes sortsBefore compare by value: 9 comes before 10, while as text "10" would
    // come before "9".
    if (column == Visits)
        return qint64(bookmark.life.visits);
    if (isDate(column)) {
        const QDateTime when = timeOf(column, bookmark.life);
        // Both branches are qint64, so a date that is not set still compares as a number and comes
        // first in ascending order.
        return when.isValid() ? when.toSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    }
    return cellText(column, bookmark, category);
}

bool sortsBefore(const QVariant &left, const QVariant &right)
{
    if (left.typeId() == QMetaType::LongLong && right.typeId() == QMetaType::LongLong)
        return left.toLongLong() < right.toLongLong();
    return left.toString().compare(right.toString(), Qt::CaseInsensitive) < 0;
}

} // namespace BookmarkColumns
