// Typing into the main window's search field over 100,000 bookmarks: from the key to the hits
// listed in the bookmark list (with the icons of the rows on show). First key: the first of a run,
// once the field has the focus (which reads the search index from its file); warm: each further key.
#include "benchmain.h"
#include "searchlibrary.h"
#include "app/appstate.h"
#include "support/temphome.h"
#include "ui/mainwindow.h"
#include "ui/searchfield.h"

#include <QApplication>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace searchlibrary;

namespace {

struct Home {
    Home()
    {
        state.CheckLinks();
        fill(state.database());
    }

    TempHome home;
    AppState state;
};

Home &home()
{
    static Home instance;
    return instance;
}

// One key: the text changes, and the list is rebuilt once the event loop runs.
void type(benchmark::State &state, Main &window, const QString &text)
{
    window.searchField()->setText(text);
    QCoreApplication::processEvents();
    if (window.bookmarkList()->model()->rowCount() == 0)
        state.SkipWithError("the search listed nothing");
    state.counters["hits"] = double(window.bookmarkList()->model()->rowCount());
}

void clear(Main &window)
{
    window.searchField()->clear();
    QCoreApplication::processEvents();
}

void BM_SearchWindowFirstKey(benchmark::State &state)
{
    Home &h = home();
    const QString text = Queries[state.range(0)];
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<Main>(h.state.prefs(), h.state.database());
        window->show();
        QCoreApplication::processEvents();
        window->prepareSearch();
        state.ResumeTiming();
        type(state, *window, text);
        state.PauseTiming();
        window.reset(); // writes the index file for the next run
        state.ResumeTiming();
    }
}

void BM_SearchWindowWarmKey(benchmark::State &state)
{
    Home &h = home();
    const QString text = Queries[state.range(0)];
    Main window(h.state.prefs(), h.state.database());
    window.show();
    type(state, window, text);
    for (auto _ : state) {
        state.PauseTiming();
        clear(window);
        state.ResumeTiming();
        type(state, window, text);
    }
}

} // namespace

BENCHMARK(BM_SearchWindowFirstKey)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SearchWindowWarmKey)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return runBenchmarks<QApplication>(argc, argv);
}
