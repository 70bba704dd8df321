// How live the main window stays while it imports: a Safari file's bookmarks go through the
// window's own import path (a category made by Main::Initialize, each bookmark handed to
// Main::importBookmark, then Main::endImport) while a 10 ms timer on the window's thread notes how
// late each of its ticks fires. Ends when the import's closing message comes, that is when every
// page has come or failed; prints the ticks' lateness (median, 99th percentile, worst) and the
// time the import took. Not a Google Benchmark: the figure is a distribution over one long run.
//
//   bench_window_lateness BOOKMARKS.plist
//
// The home (HOME, XDG_*) and the certificates to trust (SSL_CERT_DIR) come from the environment,
// as bench/bulk_import.py's `window` step sets them.
#include "app/additions.h"
#include "app/appstate.h"
#include "import/safariimport.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int TickMs = 10;

// The lateness of each tick: how much more than a tick passed since the one before.
class TickRecorder {
public:
    TickRecorder()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(TickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_lateness.push_back(std::max<qint64>(0, now - m_last - qint64(TickMs) * 1000000) / 1e6);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }

    void stop() { m_timer.stop(); }

    void report() const
    {
        std::vector<double> sorted = m_lateness;
        std::sort(sorted.begin(), sorted.end());
        const auto at = [&sorted](double share) { return sorted[size_t(share * double(sorted.size() - 1))]; };
        std::printf("ticks %zu, lateness median %.1f ms, p99 %.1f ms, worst %.1f ms, over 50 ms %td\n",
            sorted.size(), at(0.5), at(0.99), sorted.back(),
            std::count_if(sorted.begin(), sorted.end(), [](double ms) { return ms > 50; }));
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    std::vector<double> m_lateness;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_window_lateness BOOKMARKS.plist\n");
        return 2;
    }
    AppState state;
    state.CheckLinks();
    Main window(state.prefs(), state.database());
    window.show();
    QCoreApplication::processEvents();

    QString summary;
    Additions::setAlertSink([&summary](const QString &message) {
        summary = message;
        QCoreApplication::quit();
    });
    SafariImport import(QString::fromLocal8Bit(argv[1]));
    if (!import.readable()) {
        std::fprintf(stderr, "%s\n", qPrintable(import.errorMessage()));
        return 1;
    }

    TickRecorder ticks;
    QElapsedTimer took;
    QTimer::singleShot(TickMs * 5, [&] {
        took.start();
        const QList<bool> all(import.Collection().size(), true);
        import.Import(
            all, [&window](const QString &title) { return window.Initialize(title); },
            [&window](const ImportedBookmark &bookmark, const QString &category) {
                window.importBookmark(bookmark, category);
            });
        window.endImport(int(all.size()));
    });
    app.exec();
    ticks.stop();
    std::printf("import %.2f s: %s\n", took.elapsed() / 1000.0, qPrintable(summary));
    ticks.report();
    return 0;
}
