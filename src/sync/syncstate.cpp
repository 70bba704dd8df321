/*
 * Stores what a machine remembers between syncs as one JSON file and reads it back. Saving joins
 * serialized documents by hand and writes the word base in place of an applied document equal to
 * the base, so loading has to read the base first. A base that does not parse or a missing device
 * id refuses the file, while an unusable applied entry is passed over.
 */
#include "sync/syncstate.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>

using namespace Qt::Literals::StringLiterals;

namespace pellux::sync {

namespace {

    std::optional<SyncDocument> documentFrom(const QJsonValue &value, QString *error)
    {
        return parseDocument(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact), error);
    }

    QString damaged(const QString &file)
    {
        return u"The sync state %1 is damaged; move it aside to sync again from the start."_s.arg(file);
    }

} // namespace

// The pointer leads into the applied list, so it holds only until that list is changed.
const SyncDocument *SyncState::appliedAt(qint64 generation) const
{
    for (const Applied &entry : applied)
        if (entry.generation == generation)
            return &entry.document;
    return nullptr;
}

QString stateFileOf(const QString &databaseFile)
{
    return databaseFile + u".sync-state"_s;
}

std::optional<SyncState> loadState(const QString &file, QString *error)
{
    QFile input(file);
    if (!input.exists())
        return SyncState {};
    if (!input.open(QIODevice::ReadOnly)) {
        *error = u"Could not read %1: %2"_s.arg(file, input.errorString());
        return std::nullopt;
    }
    const QJsonObject object = QJsonDocument::fromJson(input.readAll()).object();
    SyncState state;
    state.device = object.value(u"device"_s).toString();
    QString ignored;
    if (object.contains(u"base"_s)) {
        state.base = documentFrom(object.value(u"base"_s), &ignored);
        if (!state.base) {
            *error = damaged(file);
            return std::nullopt;
        }
    }
    for (const QJsonValue &entry : object.value(u"applied"_s).toArray()) {
        const QJsonValue stored = entry[u"document"_s];
        const std::optional<SyncDocument> document = stored == u"base"_s ? state.base : documentFrom(stored, &ignored);
        // Dropping an entry does not stop the sync: appliedAt() finds nothing for its mark, and
        // the base serves as the reference.
        if (document)
            state.applied.append({ entry[u"generation"_s].toInteger(), *document });
    }
    // This also catches a file that is not JSON: it parses to an empty object, which has no id.
    if (state.device.isEmpty()) {
        *error = damaged(file);
        return std::nullopt;
    }
    return state;
}

bool saveState(const QString &file, const SyncState &state, QString *error)
{
    // The documents go in as they serialize, not parsed back into objects: they run to megabytes.
    // A document written into the database that is also the base is kept once.
    QByteArray text = "{\"device\":" + QJsonDocument(QJsonArray { state.device }).toJson(QJsonDocument::Compact).mid(1);
    // The array is there to quote and escape the id. For a1 it gives ["a1"]; mid(1) took the
    // opening bracket and this takes the closing one, leaving the outer object open for the
    // members that follow.
    text.chop(1);
    if (state.base)
        text += ",\"base\":" + serialize(*state.base);
    text += ",\"applied\":[";
    for (const SyncState::Applied &entry : state.applied) {
        if (&entry != &state.applied.first())
            text += ',';
        text += "{\"generation\":" + QByteArray::number(entry.generation) + ",\"document\":"
            + (state.base && entry.document == *state.base ? QByteArray("\"base\"") : serialize(entry.document)) + '}';
    }
    text += "]}";
    QSaveFile output(file);
    // Until commit() succeeds the former file stays as it was, so a failed save leaves the last
    // good state for the next sync.
    if (!output.open(QIODevice::WriteOnly) || output.write(text) < 0 || !output.commit()) {
        *error = u"Could not write %1: %2"_s.arg(file, output.errorString());
        return false;
    }
    return true;
}

} // namespace pellux::sync
