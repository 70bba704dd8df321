#include "retrieval/retrieval.h"
#include "store/bookmarkstore.h"
#include "support/eventwait.h"
#include "support/loopbackserver.h"
#include "support/tempcategory.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QSet>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

// Quitting in the middle of an import: the transfers under way end with their connections, and
// what had come in is in the file for any other reader.
TEST(RetrievalTest, QuittingWithAFullSetOfTransfersUnderWayKeepsWhatCame)
{
    TempCategory temp(u"Web Pages"_s);
    ASSERT_TRUE(temp.ready);
    LoopbackServer server;
    server.setHandler([](const LoopbackServer::Request &request) {
        if (request.path.startsWith("/fast"))
            return LoopbackServer::html("<title>Came " + request.path.mid(5) + "</title>");
        return LoopbackServer::Reply { .silent = !request.path.startsWith("/favicon") };
    });
    BookmarkStore store(temp.database, {});
    auto retrieval = std::make_unique<Retrieval>(store);
    const int bound = retrieval->client().options().maxParallel;
    QSet<int> finished;
    QObject::connect(retrieval.get(), &Retrieval::finished, [&](int tag) { finished.insert(tag); });

    QList<int> fast;
    for (int i = 0; i < 4; ++i)
        fast << retrieval->Download(server.url(u"/fast%1"_s.arg(i)), temp.table);
    for (int i = 0; i < bound + 8; ++i)
        retrieval->Download(server.url(u"/held%1"_s.arg(i)), temp.table);
    ASSERT_TRUE(waitUntil([&] {
        return finished.size() == fast.size() && retrieval->client().runningTransfers() == bound
            && server.openConnections() == bound;
    }));
    retrieval.reset();
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));

    Database reader;
    reader.setFile(temp.database.file());
    ASSERT_TRUE(reader.connect());
    for (int i = 0; i < fast.size(); ++i) {
        RecordSet record = reader.selectWhere(temp.table, u"fAddress"_s, server.url(u"/fast%1"_s.arg(i)));
        ASSERT_FALSE(record.atEnd());
        EXPECT_EQ(record.field(u"fTitle"_s).stringValue(), u"Came %1"_s.arg(i));
    }
}

// The icon's decoding outlives the retrieval when the window closes mid-import: what it decoded
// is dropped, and nothing is written for it.
TEST(RetrievalTest, AnIconStillDecodingWhenTheRetrievalGoesIsDropped)
{
    TempCategory temp(u"Web Pages"_s);
    ASSERT_TRUE(temp.ready);
    LoopbackServer server;
    server.route("/page", LoopbackServer::html("<title>Came</title>"));
    server.route("/favicon.ico", LoopbackServer::pngIcon(Qt::red));
    BookmarkStore store(temp.database, {});
    auto retrieval = std::make_unique<Retrieval>(store);

    // Every thread of the pool waits at a gate, so the icon's decoding cannot begin.
    QThreadPool &pool = *QThreadPool::globalInstance();
    QSemaphore gate;
    for (int i = 0; i < pool.maxThreadCount(); ++i)
        pool.start([&gate] { gate.acquire(); });
    retrieval->Download(server.url(u"/page"_s), temp.table);
    ASSERT_TRUE(waitUntil([&] {
        return server.requestCount("/favicon.ico") == 1 && retrieval->client().runningTransfers() == 0;
    }));
    retrieval.reset();
    gate.release(pool.maxThreadCount());
    pool.waitForDone();
    QCoreApplication::processEvents();

    Database reader;
    reader.setFile(temp.database.file());
    ASSERT_TRUE(reader.connect());
    RecordSet record = reader.selectWhere(temp.table, u"fAddress"_s, server.url(u"/page"_s));
    ASSERT_FALSE(record.atEnd());
    EXPECT_EQ(record.field(u"fTitle"_s).stringValue(), u"Came"_s);
    EXPECT_FALSE(record.field(u"fProcessed"_s).booleanValue());
}
