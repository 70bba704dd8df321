#include "sync/syncstate.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

using namespace Qt::Literals::StringLiterals;

namespace pellux::sync {

namespace {

    QJsonValue documentValue(const SyncDocument &document)
    {
        return QJsonDocument::fromJson(serialize(document)).object();
    }

    std::optional<SyncDocument> documentFrom(const QJsonValue &value, QString *error)
    {
        return parseDocument(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact), error);
    }

    QString damaged(const QString &file)
    {
        return u"The sync state %1 is damaged; move it aside to sync again from the start."_s.arg(file);
    }

} // namespace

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
        const std::optional<SyncDocument> document = documentFrom(entry[u"document"_s], &ignored);
        if (document)
            state.applied.append({ entry[u"generation"_s].toInteger(), *document });
    }
    if (state.device.isEmpty()) {
        *error = damaged(file);
        return std::nullopt;
    }
    return state;
}

bool saveState(const QString &file, const SyncState &state, QString *error)
{
    QJsonObject object { { u"device"_s, state.device } };
    if (state.base)
        object.insert(u"base"_s, documentValue(*state.base));
    QJsonArray applied;
    for (const SyncState::Applied &entry : state.applied)
        applied.append(
            QJsonObject { { u"generation"_s, entry.generation }, { u"document"_s, documentValue(entry.document) } });
    object.insert(u"applied"_s, applied);
    QSaveFile output(file);
    if (!output.open(QIODevice::WriteOnly) || output.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) < 0
        || !output.commit()) {
        *error = u"Could not write %1: %2"_s.arg(file, output.errorString());
        return false;
    }
    return true;
}

} // namespace pellux::sync
