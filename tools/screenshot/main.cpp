// Opens the main window on a sample database in a temporary home and saves a picture of it.
//
// Usage: pellux_screenshot <picture.png>

#include "app/appstate.h"
#include "store/bookmarkstore.h"
#include "store/categorylist.h"
#include "store/database.h"
#include "ui/app.h"
#include "ui/mainwindow.h"

#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// One made-up bookmark. A letter of 0 marks a page still waiting for its title: fill() then stops
// after the placeholder, so the title, domain and color of that entry go unused.
struct Sample {
    const char *title;
    const char *address;
    const char *domain;
    QColor color;
    char letter;
    bool round;
};

// A favicon as a site might have it: a coloured tile or disc with a white letter.
QImage favicon(const Sample &sample)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, 16);
    fill.setColorAt(0, sample.color.lighter(125));
    fill.setColorAt(1, sample.color);
    p.setPen(sample.color.darker(130));
    p.setBrush(fill);
    // The half-pixel inset puts the one-pixel outline on pixel centres: a line centred on 0.5
    // covers 0 to 1, and the opposite one at 15.5 covers 15 to 16, so the border stays crisp and
    // inside the image.
    if (sample.round)
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    else
        p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont font(u"DejaVu Sans"_s);
    font.setBold(true);
    font.setPixelSize(11);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(QLatin1Char(sample.letter)));
    p.end();
    return image;
}

// Takes each sample through the stages of a real bookmark: a placeholder with just the address,
// then the page details, then the icon. All three calls must use the same table and id to reach
// the same bookmark.
void fill(Database &db, BookmarkStore &store)
{
    CategoryList categories(db);
    const Sample reading[] = {
        { "The Morning Ledger \u2013 World news", "http://ledger.example/world", "http://ledger.example/",
            QColor(30, 60, 110), 'L', false },
        { "Field Notes on Urban Gardening", "http://fieldnotes.example/gardens", "http://fieldnotes.example/",
            QColor(60, 150, 70), 'F', true },
        { "Longform Weekly: Essays and Reviews", "https://longform.example/", "https://longform.example/",
            QColor(200, 70, 50), 'W', false },
        { "Retrieving title...", "http://slowsite.example/", "", QColor(), 0, false },
        { "Astronomy Picture Archive", "http://sky.example/archive", "http://sky.example/", QColor(20, 20, 60), 'A',
            true },
        { "Recipes from the Coast", "http://coastkitchen.example/", "http://coastkitchen.example/",
            QColor(230, 140, 30), 'R', false },
        { "Cycling Routes of the Alps", "http://alpine-routes.example/", "http://alpine-routes.example/",
            QColor(0, 130, 160), 'C', true },
        { "Plain Text Typography", "http://typography.example/", "http://typography.example/", QColor(90, 90, 90), 'T',
            false },
    };
    const char *others[] = { "Development", "Design", "Travel", "Music" };
    // The returned table name is what the store calls below need; the other categories are created
    // without bookmarks.
    const QString table = categories.Initialize(u"Reading"_s);
    for (const char *name : others)
        categories.Initialize(QString::fromUtf8(name));
    int handle = 1000;
    for (const Sample &sample : reading) {
        // The counter is raised before use, so the eight samples get 1001 to 1008 and the bookmark
        // after the loop gets 1009.
        const QString id = QString::number(++handle);
        store.insertPlaceholder(table, id, QString::fromUtf8(sample.address));
        if (!sample.letter)
            continue;
        store.updatePage(table, id, { QString::fromUtf8(sample.title), {}, {}, QString::fromUtf8(sample.domain) });
        // The store takes the picture and its mask as two separate PNGs, so the alpha channel is
        // split off first.
        const MaskedPicture icon = MaskedPicture::fromAlpha(favicon(sample));
        store.storeIcon(table, id, icon.imagePng(), icon.maskPng(), true);
    }
    // One bookmark whose site gave no icon shows the generic one.
    const QString id = QString::number(++handle);
    store.insertPlaceholder(table, id, u"http://noicon.example/"_s);
    store.updatePage(table, id, { u"A Site Without an Icon"_s, {}, {}, u"http://noicon.example/"_s });
    store.storeIcon(table, id, {}, {}, false);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pellux_screenshot <picture.png>\n");
        return 2;
    }
    // Declared before everything that uses it, so it is destroyed last and the folder is removed
    // only after the window, state and application are gone.
    QTemporaryDir home;
    // These are set before App and AppState exist, so that paths they derive from the environment
    // fall inside the temporary folder and not in the user's own home.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + u"/.config"_s).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + u"/.local/share"_s).toUtf8());

    App app(argc, argv);
    AppState state;
    state.CheckLinks();
    {
        // The inner block ends this store before the window is built on the same, by then filled,
        // database.
        BookmarkStore store(state.database(), {});
        fill(state.database(), store);
    }

    Main window(state.prefs(), state.database());
    // Opens nothing and returns false, so no browser is started through this hook.
    window.setUrlOpener([](const QUrl &) { return false; });
    window.show();
    window.activateWindow();
    const QString file = QString::fromLocal8Bit(argv[1]);
    // Starts counting here but fires only once exec() runs, giving the window 600 ms to appear.
    // Capturing by reference is sound because main() stays inside exec() while the timers are
    // pending.
    QTimer::singleShot(600, &window, [&] {
        window.bookmarkList()->setFocus();
        // Row 1 is the second row; the Rows flag extends the selection from column 0 across the
        // whole row.
        window.bookmarkList()->selectionModel()->select(
            window.bookmarkList()->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // A second wait lets the focus and selection be painted before the grab.
        QTimer::singleShot(300, &window, [&] {
            window.grab().save(file, "PNG");
            // Ends the event loop, so exec() below returns 0.
            QCoreApplication::exit(0);
        });
    });
    return app.exec();
}
