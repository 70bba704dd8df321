/*
 * Decides when a sync runs and gives each one a thread and a database connection of its own.
 * Timers and requests meet in syncNow(), which starts a thread or, while one is running, notes
 * that another sync is due. The thread works on copies of the settings and shares just the stop
 * flag and the report with this object, which reads the report after the thread has finished.
 * end() then tells the listeners and serves the noted request.
 */
#include "sync/syncrunner.h"

#include "store/database.h"

using namespace Qt::Literals::StringLiterals;

namespace pellux::sync {

namespace {

    SyncReport runSync(const QString &databaseFile, const OpenedEngine &opened, const SyncOptions &options,
        const std::shared_ptr<std::atomic_bool> &stop)
    {
        SyncReport report;
        if (!opened.engine) {
            report.error = opened.error;
            return report;
        }
        Database db;
        db.setFile(databaseFile);
        if (!db.connect()) {
            report.error = db.errorMessage();
            return report;
        }
        Synchronizer synchronizer(db, *opened.engine);
        // Stopped between steps, a sync leaves what the next one completes.
        synchronizer.setStopAt([stop](Synchronizer::Step) { return stop->load(); });
        return synchronizer.run(options);
    }

} // namespace

SyncRunner::SyncRunner(const QString &databaseFile, QObject *parent)
    : QObject(parent)
    , m_databaseFile(databaseFile)
    , m_openEngine(openSyncEngine)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(DefaultQuietMs);
    connect(&m_quiet, &QTimer::timeout, this, [this] { syncNow(); });
    connect(&m_period, &QTimer::timeout, this, [this] { syncNow(); });
}

SyncRunner::~SyncRunner()
{
    if (!m_thread)
        return;
    // The sync looks at this flag between its steps. The finished handler goes away with this
    // object, so the thread is deleted below instead of by deleteLater().
    m_stop->store(true);
    // A sync that does not stop in time (a read hanging on the network) is left to the process's
    // end; it reports to no one.
    if (m_thread->wait(StopWaitMs))
        delete m_thread;
}

void SyncRunner::setPlace(const SyncPlace &place)
{
    m_place = place;
    if (place.isSet())
        m_period.start(place.intervalMinutes * 60'000);
    else
        m_period.stop();
}

void SyncRunner::syncNow(const SyncOptions &options)
{
    if (!m_place.isSet())
        return;
    m_quiet.stop();
    if (m_running) {
        // Requests do not queue up: three made during one sync give one more, with the options of
        // the last.
        m_again = true;
        m_againOptions = options;
        return;
    }
    start(options);
}

void SyncRunner::noteChange()
{
    // Starts the countdown afresh if it is running: with the default 5 s, changes at 0 s and 3 s
    // give one sync at 8 s.
    if (m_place.isSet())
        m_quiet.start();
}

void SyncRunner::start(const SyncOptions &options)
{
    m_running = true;
    m_stop = std::make_shared<std::atomic_bool>(false);
    auto report = std::make_shared<SyncReport>();
    m_thread
        = QThread::create([report, databaseFile = m_databaseFile, place = m_place, openEngine = m_openEngine, options,
                              stop = m_stop] { *report = runSync(databaseFile, openEngine(place), options, stop); });
    // Queued to this object's thread, and dropped with it when it goes first.
    connect(m_thread, &QThread::finished, this, [this, report] {
        m_thread->deleteLater();
        end(*report);
    });
    emit started();
    m_thread->start();
}

void SyncRunner::end(const SyncReport &report)
{
    // Cleared before the signal, so that a listener calling syncNow() starts a sync instead of
    // having it put off.
    m_running = false;
    emit finished(report);
    if (m_again) {
        m_again = false;
        syncNow(m_againOptions);
    }
}

} // namespace pellux::sync
