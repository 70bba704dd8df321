#include "ui/app.h"
#include "ui/mainwindow.h"
#include "ui/settingswindow.h"

int main(int argc, char **argv)
{
    App app(argc, argv);
    app.Open();

    Main window(app.state().prefs(), app.state().database());
    window.setSavesSettings(app.state().settingsLoaded());
    Settings::setLinks({
        [&window](const QString &title) { return window.Initialize(title); },
        [&window](const ImportedBookmark &bookmark, const QString &category) {
            window.Download(bookmark.address, category, bookmark.folder);
        },
        [&window] { return window.frameGeometry(); },
        {},
    });
    const auto route = [](Settings::Route route) { return [route] { Settings::Show(route); }; };
    QObject::connect(&window, &Main::titlePreferencesRequested, route(Settings::Route::TitlePreferences));
    QObject::connect(&window, &Main::faviconPreferencesRequested, route(Settings::Route::FaviconPreferences));
    QObject::connect(&window, &Main::initialSetupRequested, route(Settings::Route::InitialSetup));
    QObject::connect(&window, &Main::defaultsChosen, [] {
        if (Settings *open = Settings::current())
            open->close();
    });

    window.show();
    if (app.state().NoPrefs)
        window.showFirstUse();
    return app.exec();
}
