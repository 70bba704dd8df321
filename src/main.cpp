/*
 * Starts the program: it either hands its addresses to an instance that already holds the bus name
 * and exits, or opens settings and database, builds the window and runs the event loop. The
 * callbacks capture app, window and settings by reference, so these must live until exec()
 * returns, as locals of main do.
 */
#include "app/busservice.h"
#include "plist/plist.h"
#include "sync/syncplace.h"
#include "ui/app.h"
#include "ui/busentry.h"
#include "ui/mainwindow.h"
#include "ui/settingswindow.h"

#include <QTextStream>

int main(int argc, char **argv)
{
    App app(argc, argv);
    // Drops the program's own name and keeps the addresses.
    const QStringList handedOver = app.arguments().mid(1);
    // One window a session: a second start hands its addresses to the first and ends, before it
    // opens the database. Without a session bus Pellux runs alone.
    BusService bus;
    if (bus.claim(QDBusConnection::sessionBus()) == BusService::Claim::HeldByAnother) {
        const QString error = handOver(handedOver, QDBusConnection::sessionBus());
        if (!error.isEmpty())
            QTextStream(stderr) << error << '\n';
        return error.isEmpty() ? 0 : 1;
    }
    app.Open();

    Main window(app.state().prefs(), app.state().database());
    // Settings that failed to load are not saved; the sync callback below applies the same
    // condition before Save().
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
    // The inner lambda copies the route, because the parameter is gone by the time the signal
    // fires.
    const auto route = [&settings](Settings::Route route) { return [&settings, route] { settings.Show(route); }; };
    QObject::connect(&window, &Main::settingsRequested, [&settings](Settings::Route route) { settings.Show(route); });
    QObject::connect(&window, &Main::titlePreferencesRequested, route(Settings::Route::TitlePreferences));
    QObject::connect(&window, &Main::faviconPreferencesRequested, route(Settings::Route::FaviconPreferences));
    QObject::connect(&window, &Main::initialSetupRequested, route(Settings::Route::InitialSetup));
    QObject::connect(&window, &Main::defaultsChosen, [&settings] {
        // current() may be null, so there is something to close only when it returns a window.
        if (Settings *open = settings.current())
            open->close();
    });

    connectBusToWindow(bus, window);
    window.show();
    if (app.state().NoPrefs)
        window.showFirstUse();
    // Serving starts once the bus is connected to the window, so requests find a receiver; this
    // start's own addresses follow through the same object.
    bus.serve();
    if (!handedOver.isEmpty())
        bus.open(handedOver);
    return app.exec();
}
