// Listing a large category: the first listing decodes every icon, a second one takes them from
// the icon cache. The store's rows alone, and the bookmark list's model filled from them.
#include "benchmain.h"
#include "listing/bookmarklistmodel.h"
#include "store/bookmarkstore.h"
#include "store/categorylist.h"
#include "store/database.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Both listing functions check their result against this count, and the items rate multiplies it
// by the iterations.
constexpr int Rows = 20000;
const QString Table = u"Large"_s;

MaskedPicture genericIcon()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(qRgb(128, 128, 128));
    return MaskedPicture::fromAlpha(image);
}

// Every row has an icon of its own, so the first listing decodes 20,000 picture pairs.
MaskedPicture rowIcon(int row)
{
    // Red holds the low byte of the row number and green the next one, so each row below 65,536
    // gets its own colour pair: row 300 gives red 44 and green 1.
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(qRgba(row % 256, (row / 256) % 256, 90, 255));
    // The diagonal gets varying alpha, so the picture isn't plainly opaque: row 300 starts at 2100
    // % 256 = 52 and ends at 67.
    for (int i = 0; i < 16; ++i)
        image.setPixel(i, i, qRgba(255, 255, 255, (row * 7 + i) % 256));
    return MaskedPicture::fromAlpha(image);
}

// One database file with the large category, made once for every benchmark.
struct LargeCategory {
    LargeCategory()
    {
        db.setFile(dir.filePath(u"Bookmarks.rsd"_s));
        if (!db.createFile() || !db.connect())
            qFatal("cannot create the benchmark database: %s", qPrintable(db.errorMessage()));
        CategoryList(db).Initialize(Table);
        BookmarkStore store(db, genericIcon());
        // One transaction spans the three store calls made for each row, 60,000 in all.
        db.transaction();
        for (int row = 0; row < Rows; ++row) {
            // The handle ties the three calls together: the placeholder is inserted under it, then
            // the page data and the icon are stored for the same handle. The LL suffix is needed
            // because the sum doesn't fit in 32 bits.
            const QString handle = QString::number(3'000'000'000'000LL + row);
            const MaskedPicture icon = rowIcon(row);
            store.insertPlaceholder(Table, handle, u"https://site%1.example/page"_s.arg(row));
            store.updatePage(Table, handle,
                { u"Page %1 of a site"_s.arg(row), u"some, keywords"_s, u"A description"_s,
                    u"https://site%1.example/"_s.arg(row) });
            store.storeIcon(Table, handle, icon.imagePng(), icon.maskPng(), true);
        }
        db.commit();
    }

    // Declared before the database so that it is destroyed after it: the folder is removed only
    // once the database object is gone.
    QTemporaryDir dir;
    Database db;
};

LargeCategory &largeCategory()
{
    // Built on the first call, which both benchmarks make before their timed loop, so filling the
    // database is never measured.
    static LargeCategory category;
    return category;
}

void storeListing(benchmark::State &state, BookmarkStore &store)
{
    const QList<BookmarkRow> rows = store.list(Table);
    if (rows.size() != Rows)
        state.SkipWithError("the category does not list every row");
    benchmark::DoNotOptimize(rows.data());
}

void modelListing(benchmark::State &state, BookmarkStore &store)
{
    // A new model for each call leaves only the store to carry anything over between listings.
    // Making and destroying the model is part of the measured time.
    BookmarkListModel model(store, genericIcon());
    model.showCategory(Table);
    if (model.rowCount() != Rows)
        state.SkipWithError("the model does not list every row");
}

using Listing = void (*)(benchmark::State &, BookmarkStore &);

// The listing is passed in as a function, so the same loop measures the store alone or the model
// on top of it.
void BM_FirstListing(benchmark::State &state, Listing listing)
{
    LargeCategory &category = largeCategory();
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<BookmarkStore>(category.db, genericIcon()); // an empty icon cache
        state.ResumeTiming();
        listing(state, *store);
        state.PauseTiming();
        // Destroyed while the clock is stopped; left to the end of the loop body, the destructor
        // would run in measured time.
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

void BM_CachedListing(benchmark::State &state, Listing listing)
{
    LargeCategory &category = largeCategory();
    BookmarkStore store(category.db, genericIcon());
    // This listing outside the loop fills the store's icon cache. The same store must then serve
    // every iteration, or the icons would be decoded again.
    listing(state, store);
    for (auto _ : state)
        listing(state, store);
    state.SetItemsProcessed(state.iterations() * Rows);
}

} // namespace

BENCHMARK_CAPTURE(BM_FirstListing, Store, storeListing)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CachedListing, Store, storeListing)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FirstListing, Model, modelListing)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CachedListing, Model, modelListing)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
