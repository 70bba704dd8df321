/*
 * Builds sync documents by value for the merge tests: a complete bookmark, a copy with one field
 * changed, and a document around one bookmark. The printing functions let GoogleTest show readable
 * text when a comparison fails.
 */
#pragma once

#include "sync/syncdocument.h"

#include <QString>

#include <ostream>

// Small documents for the merge's cases: one bookmark, its fields set at given times.
namespace documents {

using namespace pellux::sync;

inline SyncBookmark bookmark(const QString &address, const QString &title, qint64 at)
{
    // Fields not set by name below keep an empty string. All carry the same time, so a later
    // edited() is the only newer field.
    SyncBookmark made;
    for (Field field : AllFields)
        made.at(field) = { QJsonValue(QString()), at };
    made.at(Field::Category) = { QStringLiteral("Work"), at };
    made.at(Field::Address) = { address, at };
    made.at(Field::Title) = { title, at };
    made.at(Field::Locked) = { false, at };
    made.at(Field::Favourite) = { false, at };
    made.at(Field::Created) = { 0, at };
    return made;
}

inline SyncDocument holding(const QString &handle, const SyncBookmark &bookmark)
{
    SyncDocument document;
    document.bookmarks.insert(handle, bookmark);
    // The bookmark's category is listed too, as a document keeps its categories apart from its
    // bookmarks.
    document.categories.insert(bookmark.text(Field::Category));
    return document;
}

inline SyncBookmark edited(SyncBookmark bookmark, Field field, const QJsonValue &value, qint64 at)
{
    bookmark.at(field) = { value, at };
    return bookmark;
}

} // namespace documents

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace pellux::sync {
// GoogleTest finds this through the argument's namespace, so it has to be declared in
// pellux::sync.
inline void PrintTo(const SyncDocument &document, std::ostream *out)
{
    *out << serialize(document).toStdString();
}
} // namespace pellux::sync
