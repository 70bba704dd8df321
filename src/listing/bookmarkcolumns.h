#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

struct BookmarkDetails;
class plistDict;

// The optional columns of the bookmark list: which are shown, kept in the settings under
// "Windows" → "Columns" (one boolean per caption), and what each shows of a bookmark. Index 0,
// "Domain", is always shown; the title column stands before all of them.
namespace BookmarkColumns {

// The columns, in the order of their captions.
enum Column {
    Domain,
    Address,
    Visits,
    Description,
    Keywords,
    Notes,
    ServerLocation,
    Status,
    Rating,
    LastVisit,
    DateCreated,
    DateModified,
    Category,
    LastUpdate,
    Username,
    Count
};

// "Domain", "Address", "Visits", ... "Username", indexes 0 to 14.
const QStringList &captions();

// Count flags: Domain on, each other one as stored (off when absent or not a boolean).
QList<bool> load(plistDict *windows);
void store(plistDict *windows, const QList<bool> &shown);

// The column indexes shown, in caption order.
QList<int> shownIndexes(const QList<bool> &shown);
// Whether a shown column needs more of a bookmark than the list's rows hold.
bool needsRecords(const QList<bool> &shown);
// The text of an optional column for a bookmark of a category. Dates read in the user's locale,
// short, and stay empty when the event never happened; "Status" is why the last fetch failed, "OK"
// after one that answered, empty before the first. Columns of what Pellux does not record
// (modification, server, rating, user name) stay empty.
QString cellText(int column, const BookmarkDetails &bookmark, const QString &category);
// What the list sorts an optional column by: the number for visits, the time for dates (never
// before every time), the text for the rest.
QVariant sortKey(int column, const BookmarkDetails &bookmark, const QString &category);
// Orders two sort keys: numbers by value, texts case ignored.
bool sortsBefore(const QVariant &left, const QVariant &right);

} // namespace BookmarkColumns
