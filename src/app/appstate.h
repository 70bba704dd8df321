#pragma once

#include <QString>

#include <memory>

class plist;
class Database;

namespace Additions {
// The one settings document and the one bookmark database of the run, wired by AppState::CheckLinks.
// Non-owning: AppState owns both and clears these when it goes.
extern plist *xPrefs;
extern Database *PelluxDB;
extern const QString Empty;
extern bool Maybe;
} // namespace Additions

// Brings the settings document and the bookmark database up, without any window. The GUI and the
// command-line tool both start this way; only the GUI acts on NoPrefs by showing the welcome dialog.
class AppState
{
public:
    AppState();
    ~AppState();
    AppState(const AppState &) = delete;
    AppState &operator=(const AppState &) = delete;

    // Settings file, stored database location, connection. Problems reach the user through Alert.
    void CheckLinks();
    // Chooses the database file from the stored location, setting up the default place when there is none.
    void DBasePath(const QString &storedLocation);

    plist &prefs() const { return *m_prefs; }
    Database &database() const { return *m_database; }

    // True once the default database location had to be set up: the welcome dialog is due.
    bool NoPrefs = false;

    // False when the settings file could not be read, nor moved aside for fresh settings. Saving
    // over it would throw away whatever the user keeps there, so the settings are then not written back.
    bool settingsLoaded() const { return m_settingsLoaded; }

    static QString settingsFile();
    static QString defaultDatabaseFile();

private:
    void replaceUnreadableSettings(const QString &settings);

    std::unique_ptr<plist> m_prefs;
    std::unique_ptr<Database> m_database;
    bool m_settingsLoaded = false;
};
