#include "ui/app.h"
#include "ui/mainwindow.h"
#include "ui/settingswindow.h"

#include "plist/plist.h"
#include "sync/syncplace.h"

int main(int argc, char **argv)
{
    App app(argc, argv);
    app.Open();

    Main window(app.state().prefs(), app.state().database());
    window.setSavesSettings(app.state().settingsLoaded());
    SettingsKeeper settings({
        [&window](const QString &title) { return window.Initialize(title); },
        [&window](const ImportedBookmark &bookmark, const QString &category) { window.importBookmark(bookmark, category); },
        [&window] { return window.frameGeometry(); },
        {},
        [&window](int categories) { window.endImport(categories); },
        [&app] { return pellux::sync::readSyncPlace(app.state().prefs()); },
        [&app, &window](const pellux::sync::SyncPlace &place) {
            pellux::sync::storeSyncPlace(app.state().prefs(), place);
            if (app.state().settingsLoaded())
                app.state().prefs().Save();
            window.syncPlaceChanged();
        },
    });
    const auto route = [&settings](Settings::Route route) { return [&settings, route] { settings.Show(route); }; };
    QObject::connect(&window, &Main::settingsRequested, [&settings](Settings::Route route) { settings.Show(route); });
    QObject::connect(&window, &Main::titlePreferencesRequested, route(Settings::Route::TitlePreferences));
    QObject::connect(&window, &Main::faviconPreferencesRequested, route(Settings::Route::FaviconPreferences));
    QObject::connect(&window, &Main::initialSetupRequested, route(Settings::Route::InitialSetup));
    QObject::connect(&window, &Main::defaultsChosen, [&settings] {
        if (Settings *open = settings.current())
            open->close();
    });

    window.show();
    if (app.state().NoPrefs)
        window.showFirstUse();
    return app.exec();
}
