#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QMap>
#include <QSet>
#include <QString>

#include <array>
#include <optional>

namespace pellux::sync {

// The fields of a bookmark that travel, each with the time it last changed, so that the later of two
// changes of one field wins. Visits and the last visit travel apart: they add up and take the later.
enum class Field { Category, Address, Title, Note, Keywords, Description, Locked, Favourite, Created };
inline constexpr int FieldCount = 9;
inline constexpr std::array<Field, FieldCount> AllFields { Field::Category, Field::Address, Field::Title, Field::Note,
    Field::Keywords, Field::Description, Field::Locked, Field::Favourite, Field::Created };
QString fieldName(Field field);

struct Stamped {
    QJsonValue value;
    qint64 changed = 0; // milliseconds since 1970
    bool operator==(const Stamped &) const = default;
};

struct SyncBookmark {
    std::array<Stamped, FieldCount> fields;
    // Visits counted by each machine (by its device id): a count only grows, so taking the larger of
    // two readings of one machine's count never counts a visit twice.
    QMap<QString, qint64> visits;
    qint64 lastVisit = 0; // seconds since 1970; 0: never

    const Stamped &at(Field field) const { return fields[size_t(field)]; }
    Stamped &at(Field field) { return fields[size_t(field)]; }
    QString text(Field field) const { return at(field).value.toString(); }
    qint64 totalVisits() const;
    // The same values, whatever their times.
    bool sameContent(const SyncBookmark &other) const;
    bool operator==(const SyncBookmark &) const = default;
};

// Every category and bookmark of one machine, or of the shared copy, with the deletions it knows.
struct SyncDocument {
    QMap<QString, SyncBookmark> bookmarks; // by handle
    QMap<QString, qint64> tombstones; // handle: when it was deleted (ms)
    QSet<QString> categories; // table names
    QMap<QString, qint64> deletedCategories;

    // The live bookmark under a handle; null when there is none.
    const SyncBookmark *find(const QString &handle) const;
    bool operator==(const SyncDocument &) const = default;
};

inline constexpr int DocumentFormat = 1;

// The same document always gives the same bytes.
QByteArray serialize(const SyncDocument &document);
// Refuses (nullopt, with a sentence in *error) a document that is cut short, damaged, or of a newer
// format: it is never merged.
std::optional<SyncDocument> parseDocument(const QByteArray &bytes, QString *error);

} // namespace pellux::sync
