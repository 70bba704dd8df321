// Bookmarks per second through the whole page step: placeholder insert, download from a loopback
// server, tag scan, row update, and the merged list refresh.
#include "benchmain.h"
#include "store/bookmarkstore.h"
#include "store/categorylist.h"
#include "store/database.h"
#include "support/loopbackserver.h"
#include "retrieval/downloader.h"
#include "retrieval/refreshcoalescer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

// Each iteration queues all the downloads at once, then runs an event loop until every one has
// either been handled or failed.
static void downloadBookmarks(benchmark::State &state)
{
    const int count = int(state.range(0));
    LoopbackServer server;
    server.setHandler([](const LoopbackServer::Request &request) {
        // Dropping the leading slash turns the path "/42" into the title "Page 42 &amp; more",
        // whose entity gives the tag scan something to decode.
        return LoopbackServer::html("<html><head><title>Page " + request.path.mid(1)
            + " &amp; more</title><meta name=\"keywords\" content=\"a, b\"></head>" + QByteArray(2000, 'x')
            + "</html>");
    });
    // Declared outside the loop because the coalescer lives for one iteration only; the counters
    // report the values read after the last one.
    int rebuilds = 0;
    int mostOpen = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        Database database;
        database.setFile(dir.filePath(u"Bookmarks.rsd"_s));
        database.createFile();
        database.connect();
        const QString table = CategoryList(database).Initialize(u"Bench"_s);
        HttpClient client;
        BookmarkStore store(database, {});
        Downloader downloader(store, client);
        RefreshCoalescer refresh([] {});
        int ended = 0;
        QEventLoop loop;
        // Failures count as well as successes, otherwise a single failed download would keep the
        // loop waiting forever.
        auto end = [&] {
            if (++ended == count)
                loop.quit();
        };
        // Connected before the counter: slots run in connection order, so the last page's refresh
        // request is made before the loop is told to quit.
        QObject::connect(&downloader, &Downloader::pageHandled, &refresh, &RefreshCoalescer::request);
        QObject::connect(&downloader, &Downloader::pageHandled, end);
        QObject::connect(&downloader, &Downloader::downloadFailed, end);
        state.ResumeTiming();

        for (int i = 0; i < count; ++i)
            downloader.Download(server.url(u"/%1"_s.arg(i)), table);
        // quit() only affects a loop that is already running, so the last download must end after
        // this call begins.
        loop.exec();

        state.PauseTiming();
        // Lets events still pending after the last page run before the rebuilds are counted,
        // outside the measured time.
        QCoreApplication::processEvents();
        rebuilds = refresh.rebuilds();
        mostOpen = server.maxOpenConnections();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["rebuilds"] = rebuilds;
    state.counters["most_open_connections"] = mostOpen;
}
BENCHMARK(downloadBookmarks)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
