/*
 * Keeps the sync place in the preferences and tries one out on request. For a server the probe
 * runs first, because its finding about conditional writes goes into the place the engine is
 * opened with; then the shared copy is read and parsed as a sync would do it, and the outcome is
 * put into words. A folder skips the probe.
 */
#include "sync/syncplace.h"

#include "plist/plist.h"
#include "sync/openengine.h"
#include "sync/syncdocument.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace pellux::sync {

namespace {

    const QString Section = u"Sync"_s;

    // Whether the engine opens, and what the shared copy holds.
    PlaceCheck readSharedCopy(const SyncPlace &place)
    {
        const QString &location = place.location;
        const OpenedEngine opened = openSyncEngine(place);
        if (!opened.engine)
            return { false, opened.error };
        const RemoteRead read = opened.engine->read();
        if (!read.ok)
            return { false, read.error };
        if (!read.exists)
            return { true, u"Reached %1. It holds no bookmarks yet: the first sync puts them there."_s.arg(location) };
        QString error;
        const std::optional<SyncDocument> document = parseDocument(read.bytes, &error);
        if (!document)
            return { false, u"Reached %1, but its sync file cannot be used: %2"_s.arg(location, error) };
        return { true, u"Reached %1. It holds %2 bookmarks."_s.arg(location).arg(document->bookmarks.size()) };
    }

} // namespace

SyncPlace readSyncPlace(plist &prefs)
{
    plistDict *settings = prefs.root->dictionary(Section);
    const int interval = settings->GetInteger(u"Interval"_s, SyncPlace::DefaultIntervalMinutes);
    // An interval of 0 or -5 becomes 15: SyncRunner turns this number into a timer period, and a
    // period of 0 would fire without pause.
    return { settings->GetString(u"Location"_s), settings->GetString(u"User"_s),
        interval > 0 ? interval : SyncPlace::DefaultIntervalMinutes, settings->GetBoolean(u"ConditionalWrites"_s, true) };
}

void storeSyncPlace(plist &prefs, const SyncPlace &place)
{
    const QFileInfo folder(place.location);
    plistDict *settings = prefs.root->dictionary(Section);
    // A server address is not a directory and is stored as given. A relative folder is made
    // absolute, so that it does not depend on the working directory of a later run.
    settings->SetString(u"Location"_s, folder.isDir() ? folder.absoluteFilePath() : place.location);
    settings->SetString(u"User"_s, place.user);
    settings->SetInteger(u"Interval"_s, place.intervalMinutes);
    settings->SetBoolean(u"ConditionalWrites"_s, place.conditionalWrites);
}

PlaceCheck checkSyncPlace(const QString &location, const QString &user)
{
    if (location.isEmpty())
        return { false, u"No server address or folder is given."_s };
    SyncPlace place { location, user };
    QString probed;
    if (isServerAddress(location)) {
        const ProbeReport probe = probeSyncServer(place);
        if (!probe.reachable)
            return { false, probe.text };
        place.conditionalWrites = probe.conditionalWrites;
        probed = probe.text + u'\n';
    }
    const PlaceCheck found = readSharedCopy(place);
    // The probe's text stays in front even when the reading fails, so the user sees how far the
    // check came.
    return { found.ok, probed + found.text, place.conditionalWrites };
}

} // namespace pellux::sync
