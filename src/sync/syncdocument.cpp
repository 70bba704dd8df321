/*
 * Converts sync documents to and from compact JSON and answers small questions about their
 * bookmarks. Writing builds the content object, hashes it and wraps both with a format number.
 * Reading goes the other way, and builds a document only once the checksum and the format number
 * have been accepted.
 */
#include "sync/syncdocument.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace pellux::sync {

namespace {

    // These keys, like the ones spelled out below, are the stored format: changing one makes
    // documents already written unreadable.
    const QString FormatKey = u"format"_s;
    const QString ChecksumKey = u"checksum"_s;
    const QString ContentKey = u"content"_s;

    QJsonObject stampsOf(const QMap<QString, qint64> &times)
    {
        QJsonObject object;
        for (auto it = times.cbegin(); it != times.cend(); ++it)
            object.insert(it.key(), it.value());
        return object;
    }

    // A value that is not a number becomes 0.
    QMap<QString, qint64> stampsFrom(const QJsonObject &object)
    {
        QMap<QString, qint64> times;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            times.insert(it.key(), it.value().toInteger());
        return times;
    }

    QJsonObject bookmarkObject(const SyncBookmark &bookmark)
    {
        QJsonObject object;
        // Each field is a pair of value and time, such as ["Qt", 1500] under "title".
        for (Field field : AllFields)
            object.insert(fieldName(field), QJsonArray { bookmark.at(field).value, bookmark.at(field).changed });
        object.insert(u"visits"_s, stampsOf(bookmark.visits));
        object.insert(u"lastVisit"_s, bookmark.lastVisit);
        return object;
    }

    SyncBookmark bookmarkFrom(const QJsonObject &object)
    {
        SyncBookmark bookmark;
        for (Field field : AllFields) {
            // A missing field gives an empty array, hence an undefined value with time 0, which
            // loses to any field with a later stamp.
            const QJsonArray pair = object.value(fieldName(field)).toArray();
            bookmark.at(field) = { pair.at(0), pair.at(1).toInteger() };
        }
        bookmark.visits = stampsFrom(object.value(u"visits"_s).toObject());
        bookmark.lastVisit = object.value(u"lastVisit"_s).toInteger();
        return bookmark;
    }

    QJsonObject contentOf(const SyncDocument &document)
    {
        QJsonObject bookmarks;
        for (auto it = document.bookmarks.cbegin(); it != document.bookmarks.cend(); ++it)
            bookmarks.insert(it.key(), bookmarkObject(it.value()));
        // A QSet has no fixed order, so the names are sorted; otherwise equal documents could
        // differ in bytes and checksum. JSON objects keep their keys sorted by themselves.
        QStringList categories(document.categories.cbegin(), document.categories.cend());
        std::sort(categories.begin(), categories.end());
        return { { u"bookmarks"_s, bookmarks }, { u"tombstones"_s, stampsOf(document.tombstones) },
            { u"categories"_s, QJsonArray::fromStringList(categories) },
            { u"deletedCategories"_s, stampsOf(document.deletedCategories) } };
    }

    SyncDocument documentFrom(const QJsonObject &content)
    {
        SyncDocument document;
        const QJsonObject bookmarks = content.value(u"bookmarks"_s).toObject();
        for (auto it = bookmarks.constBegin(); it != bookmarks.constEnd(); ++it)
            document.bookmarks.insert(it.key(), bookmarkFrom(it.value().toObject()));
        document.tombstones = stampsFrom(content.value(u"tombstones"_s).toObject());
        for (const QJsonValue &name : content.value(u"categories"_s).toArray())
            document.categories.insert(name.toString());
        document.deletedCategories = stampsFrom(content.value(u"deletedCategories"_s).toObject());
        return document;
    }

    // Hashes the compact form of the object, not the bytes received, so spacing and key order in a
    // stored document do not matter. Content keys this code does not read still count, as they
    // stay in the parsed object.
    QString checksumOf(const QJsonObject &content)
    {
        return QString::fromLatin1(
            QCryptographicHash::hash(QJsonDocument(content).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256)
                .toHex());
    }

} // namespace

QString fieldName(Field field)
{
    // Must follow the order of the enum, whose value is the index here. The names are also keys in
    // the stored document and appear in conflict markers.
    static const std::array<QString, FieldCount> names { u"category"_s, u"address"_s, u"title"_s, u"note"_s,
        u"keywords"_s, u"description"_s, u"locked"_s, u"favourite"_s, u"created"_s };
    return names[size_t(field)];
}

qint64 SyncBookmark::totalVisits() const
{
    qint64 total = 0;
    for (qint64 count : visits)
        total += count;
    return total;
}

bool SyncBookmark::sameContent(const SyncBookmark &other) const
{
    // Visits are compared by their sum, so A:2, B:1 equals A:3; a caller that cares which device
    // counted must compare the maps too.
    return std::all_of(AllFields.begin(), AllFields.end(),
               [&](Field field) { return at(field).value == other.at(field).value; })
        && totalVisits() == other.totalVisits() && lastVisit == other.lastVisit;
}

const SyncBookmark *SyncDocument::find(const QString &handle) const
{
    // The pointer leads into the map itself and must not be used after that bookmark is removed or
    // the document is gone.
    const auto found = bookmarks.constFind(handle);
    return found == bookmarks.cend() ? nullptr : &*found;
}

QByteArray serialize(const SyncDocument &document)
{
    const QJsonObject content = contentOf(document);
    const QJsonObject whole { { FormatKey, DocumentFormat }, { ChecksumKey, checksumOf(content) },
        { ContentKey, content } };
    return QJsonDocument(whole).toJson(QJsonDocument::Compact);
}

std::optional<SyncDocument> parseDocument(const QByteArray &bytes, QString *error)
{
    QJsonParseError parsing;
    const QJsonDocument json = QJsonDocument::fromJson(bytes, &parsing);
    const QJsonObject whole = json.object();
    const QJsonObject content = whole.value(ContentKey).toObject();
    // Broken JSON, or a top level that is not an object, yields empty objects here, so these tests
    // can run on any input. The checksum is computed anew from the parsed content.
    if (parsing.error != QJsonParseError::NoError || !whole.value(FormatKey).isDouble()
        || whole.value(ChecksumKey).toString() != checksumOf(content)) {
        *error = u"The sync document is damaged or cut short; it was not merged."_s;
        return std::nullopt;
    }
    // Tested after the checksum, so a damaged document is reported as damaged whatever number it
    // carries. An equal or lower number is accepted.
    if (whole.value(FormatKey).toInteger() > DocumentFormat) {
        *error = u"The sync document was written by a newer Pellux; update Pellux to sync."_s;
        return std::nullopt;
    }
    // The error text is left untouched on success, so callers go by the returned optional.
    return documentFrom(content);
}

} // namespace pellux::sync
