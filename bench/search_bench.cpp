// Searching 100,000 bookmarks in 100 categories: from the typed text to the rows of the hits.
// Cold: the first search of a run, which builds the index from the database (or reads it from its
// cache file); warm: each further key; after a change: a key typed while downloads write rows.
#include "store/bookmarksearch.h"
#include "store/bookmarkstore.h"
#include "store/categorylist.h"
#include "store/database.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int Categories = 100;
constexpr int PerCategory = 1000;

const QStringList Topics = { u"recipes"_s, u"bread"_s, u"travel"_s, u"trains"_s, u"music"_s, u"guitar"_s,
    u"science"_s, u"physics"_s, u"garden"_s, u"roses"_s, u"news"_s, u"politics"_s, u"code"_s, u"compilers"_s,
    u"films"_s, u"cinema"_s, u"running"_s, u"shoes"_s, u"photos"_s, u"cameras"_s, u"Zürich"_s, u"Café"_s };

QString topic(int n)
{
    return Topics[n % Topics.size()];
}

QByteArray iconPng(int n)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(qRgba(n % 256, (n / 256) % 256, 90, 255));
    return MaskedPicture::fromAlpha(image).imagePng();
}

// One database with every bookmark, made once for all benchmarks.
struct Library {
    Library()
    {
        db.setFile(dir.filePath(u"Bookmarks.rsd"_s));
        if (!db.createFile() || !db.connect())
            qFatal("cannot create the benchmark database: %s", qPrintable(db.errorMessage()));
        CategoryList categories(db);
        db.transaction();
        for (int c = 0; c < Categories; ++c) {
            const QString table = categories.Initialize(u"Category %1"_s.arg(c));
            const QString insert = u"INSERT INTO %1 (fTitle, fAddress, fDomain, fKeywords, fDescription, fNote, "
                                   "fHandle, fProcessed, fCustomIcon, fFavicon, fFavimask) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, 1, 1, ?, ?)"_s.arg(Database::quoted(table));
            for (int i = 0; i < PerCategory; ++i) {
                const int n = c * PerCategory + i;
                const QString site = u"https://site%1.example/"_s.arg(n);
                db.execute(insert,
                    { u"Page %1 on %2 and %3"_s.arg(n).arg(topic(n), topic(n / 7)), site + u"articles/%1.html"_s.arg(n),
                        site, u"%1, %2, %3"_s.arg(topic(n / 3), topic(n / 11), topic(n / 13)),
                        u"A page about %1 with notes on %2, collected over the years for later reading."_s.arg(
                            topic(n / 5), topic(n / 17)),
                        n % 10 == 0 ? u"read again"_s : QString(), QString::number(3'000'000'000'000LL + n),
                        iconPng(n), iconPng(n + 1) });
            }
        }
        db.commit();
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

const QString Queries[] = { u"site4242."_s, u"zürich trains"_s, u"recipes bread read"_s };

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
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
