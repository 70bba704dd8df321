// What a sync costs: 10,000 bookmarks in 10 categories on machine A, synced through Apache's WebDAV
// module on loopback (started here, as the tests start it); then machine B's first sync; then 10
// edits on A synced, and taken in by B. Prints each sync's time and the bytes it sent and received.
// Not a Google Benchmark: each step is one sync that changes what the next one finds.
//
//   bench_sync_timing [BOOKMARKS]
#include "store/bookmarkstore.h"
#include "store/categorylist.h"
#include "store/database.h"
#include "support/webdavserver.h"
#include "sync/synchronizer.h"
#include "sync/webdavengine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using namespace pellux::sync;

namespace {

constexpr int Categories = 10;

// The engine, counting what goes through it.
class CountingEngine : public SyncEngine {
public:
    explicit CountingEngine(SyncEngine &inner)
        : m_inner(inner)
    {
    }

    RemoteRead read() override
    {
        RemoteRead read = m_inner.read();
        received += read.bytes.size();
        return read;
    }
    RemoteWrite write(const QByteArray &bytes, const QByteArray &expectedVersion) override
    {
        sent += bytes.size();
        return m_inner.write(bytes, expectedVersion);
    }
    void retire(const QList<SideCopy> &merged) override { m_inner.retire(merged); }

    qint64 sent = 0;
    qint64 received = 0;

private:
    SyncEngine &m_inner;
};

struct Machine {
    Machine()
    {
        db.setFile(dir.filePath(u"Bookmarks.rsd"_s));
        if (!db.createFile() || !db.connect())
            std::fprintf(stderr, "the database could not be made: %s\n", qPrintable(db.errorMessage()));
    }

    void fill(int count)
    {
        CategoryList categories(db);
        BookmarkStore store(db, MaskedPicture());
        for (int c = 0; c < Categories; ++c)
            categories.Initialize(u"Category%1"_s.arg(c));
        db.transaction();
        for (int n = 0; n < count; ++n)
            store.insertPlaceholder(u"Category%1"_s.arg(n % Categories), u"h%1"_s.arg(n),
                u"https://site%1.example/articles/%2.html"_s.arg(n).arg(n * 7),
                { u"folder %1"_s.arg(n % 50), u"Page %1 about something worth keeping"_s.arg(n) });
        db.commit();
    }

    QTemporaryDir dir;
    Database db;
};

bool syncTimed(const char *step, Machine &machine, SyncEngine &engine)
{
    CountingEngine counting(engine);
    Synchronizer synchronizer(machine.db, counting);
    QElapsedTimer clock;
    clock.start();
    const SyncReport report = synchronizer.run({});
    const double ms = clock.nsecsElapsed() / 1e6;
    if (!report.ok) {
        std::fprintf(stderr, "%s: %s\n", step, qPrintable(report.error));
        return false;
    }
    std::printf("%-32s %8.0f ms  sent %9lld bytes  received %9lld bytes  (%lld changes in, %lld out)\n", step, ms,
        counting.sent, counting.received, qlonglong(report.received.size()), qlonglong(report.sent.size()));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10'000;
    WebDavServer server(u"bench"_s, u"bench-password"_s);
    if (!server.isRunning()) {
        std::fprintf(stderr, "Apache did not start: %s\n", qPrintable(server.errorLog()));
        return 1;
    }
    // Writable by Apache, which runs as a user of its own when run as root.
    QDir(server.folder()).mkpath(u"sync"_s);
    QFile::setPermissions(server.folder() + u"/sync"_s, QFile::Permissions(0x7777));
    WebDavSettings settings;
    settings.address = QUrl(server.url(u"/sync/"_s));
    settings.access = { u"bench"_s, u"bench-password"_s };
    WebDavEngine engine(settings);

    Machine a, b;
    a.fill(count);
    BookmarkStore edits(a.db, MaskedPicture());
    bool ok = syncTimed("A: first sync", a, engine) && syncTimed("B: first sync", b, engine)
        && syncTimed("A: nothing changed", a, engine);
    for (int n = 0; n < 10; ++n)
        edits.SaveMark(u"Category%1"_s.arg(n % Categories), u"h%1"_s.arg(n), u"Edited %1"_s.arg(n),
            u"https://site%1.example/articles/%2.html"_s.arg(n).arg(n * 7), u"a note"_s);
    ok = ok && syncTimed("A: 10 edits", a, engine) && syncTimed("B: takes the 10 edits", b, engine);
    return ok ? 0 : 1;
}
