#pragma once

#include <QString>

class plist;

namespace pellux::sync {

// Where the bookmarks are synced and how often, as kept in the settings under "Sync".
struct SyncPlace {
    static constexpr int DefaultIntervalMinutes = 15;

    QString location; // a WebDAV address or a folder; empty: sync is off
    QString user;
    int intervalMinutes = DefaultIntervalMinutes;
    bool conditionalWrites = true; // what the server's probe found; false: writers take a lock file

    bool isSet() const { return !location.isEmpty(); }
};

SyncPlace readSyncPlace(plist &prefs);
// Writes the place into the settings (not to their file); a folder is kept by its absolute path.
void storeSyncPlace(plist &prefs, const SyncPlace &place);

// What a check of a place found, in words, off the window's thread: what a server's probe found,
// whether the engine opens and what reading the shared copy gives.
struct PlaceCheck {
    bool ok = false;
    QString text;
    bool conditionalWrites = true;
};
PlaceCheck checkSyncPlace(const QString &location, const QString &user);

} // namespace pellux::sync
