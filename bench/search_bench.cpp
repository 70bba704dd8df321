// Searching 100,000 bookmarks in 100 categories: from the typed text to the rows of the hits.
// Cold: the first search of a run, which builds the index from the database (or reads it from its
// cache file); warm: each further key; after a change: a key typed while downloads write rows.
#include "benchmain.h"
#include "searchlibrary.h"
#include "store/bookmarksearch.h"
#include "store/bookmarkstore.h"
#include "store/database.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace searchlibrary;

// One database with every bookmark, made once for all benchmarks.
struct Library {
    Library()
    {
        db.setFile(dir.filePath(u"Bookmarks.rsd"_s));
        if (!db.createFile() || !db.connect())
            qFatal("cannot create the benchmark database: %s", qPrintable(db.errorMessage()));
        fill(db);
        indexFile = dir.filePath(u"search.db"_s);
    }

    QTemporaryDir dir;
    Database db;
    QString indexFile;
};

Library &library()
{
    static Library instance;
    return instance;
}

void searchOnce(benchmark::State &state, BookmarkSearch &search, const QString &text)
{
    const QList<SearchHit> hits = search.find(text);
    if (hits.isEmpty())
        state.SkipWithError("the search found nothing");
    state.counters["hits"] = double(hits.size());
    benchmark::DoNotOptimize(hits.data());
}

// The first search of a run, without an index file: the index is built from the database.
void BM_SearchColdBuild(benchmark::State &state)
{
    Library &lib = library();
    const QString text = Queries[state.range(0)];
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(lib.indexFile);
        auto search = std::make_unique<BookmarkSearch>(lib.db, lib.indexFile);
        state.ResumeTiming();
        searchOnce(state, *search, text);
        state.PauseTiming();
        search.reset(); // writes the index file
        state.ResumeTiming();
    }
}

// The first search of a run that finds its index file from the run before.
void BM_SearchColdFromFile(benchmark::State &state)
{
    Library &lib = library();
    const QString text = Queries[state.range(0)];
    { BookmarkSearch(lib.db, lib.indexFile).refresh(); }
    for (auto _ : state) {
        state.PauseTiming();
        auto search = std::make_unique<BookmarkSearch>(lib.db, lib.indexFile);
        state.ResumeTiming();
        searchOnce(state, *search, text);
        state.PauseTiming();
        search.reset();
        state.ResumeTiming();
    }
}

// Every further key.
void BM_SearchWarm(benchmark::State &state)
{
    Library &lib = library();
    const QString text = Queries[state.range(0)];
    BookmarkSearch search(lib.db, lib.indexFile);
    search.refresh();
    for (auto _ : state)
        searchOnce(state, search, text);
}

// A key typed after a download wrote a bookmark's row.
void BM_SearchWarmAfterChange(benchmark::State &state)
{
    Library &lib = library();
    const QString text = Queries[state.range(0)];
    BookmarkSearch search(lib.db, lib.indexFile);
    BookmarkStore store(lib.db, {});
    search.refresh();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        store.SaveMark(u"Category7"_s, QString::number(3'000'000'007'000LL + n % PerCategory),
            u"Retitled %1"_s.arg(n), u"https://changed.example/"_s, {});
        ++n;
        state.ResumeTiming();
        searchOnce(state, search, text);
    }
}

} // namespace

BENCHMARK(BM_SearchColdBuild)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SearchColdFromFile)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SearchWarm)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchWarmAfterChange)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
