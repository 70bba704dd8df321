#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct BookmarkDetails;
class plistDict;

// The optional columns of the bookmark list: which are shown, kept in the settings under
// "Windows" → "Columns" (one boolean per caption), and what each shows of a bookmark. Index 0,
// "Domain", is always shown; the title column stands before all of them.
namespace BookmarkColumns {

constexpr int Count = 15;

// "Domain", "Address", "Visits", ... "Username", indexes 0 to 14.
const QStringList &captions();

// Count flags: Domain on, each other one as stored (off when absent or not a boolean).
QList<bool> load(plistDict *windows);
void store(plistDict *windows, const QList<bool> &shown);

// The column indexes shown, in caption order.
QList<int> shownIndexes(const QList<bool> &shown);
// Whether a shown column needs more of a bookmark than the list's rows hold.
bool needsRecords(const QList<bool> &shown);
// The text of an optional column for a bookmark of a category. Columns of what Pellux does not
// record (visits, dates, server, rating, user name) stay empty.
QString cellText(int column, const BookmarkDetails &bookmark, const QString &category);

} // namespace BookmarkColumns
