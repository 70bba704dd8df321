#pragma once

#include "sync/openengine.h"
#include "sync/synchronizer.h"
#include "sync/syncplace.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

namespace pellux::sync {

// When the window's database is synced, and the sync itself off the window's thread: on request, a
// quiet while after the last change, and every few minutes; one sync at a time, a request made
// meanwhile served by one more sync after it. Each sync opens a connection of its own to the
// database file (connections belong to the thread that made them).
class SyncRunner : public QObject {
    Q_OBJECT

public:
    static constexpr int DefaultQuietMs = 5'000;
    // How long going away waits for a sync under way before leaving it to the end of the process.
    static constexpr int StopWaitMs = 3'000;

    explicit SyncRunner(const QString &databaseFile, QObject *parent = nullptr);
    ~SyncRunner() override;

    // Nothing is synced while the place is not set.
    void setPlace(const SyncPlace &place);
    const SyncPlace &place() const { return m_place; }
    void setQuietMs(int ms) { m_quiet.setInterval(ms); }
    // How a sync reaches the place; runs on the sync's thread. Tests put a wrapped engine here.
    using EngineOpener = std::function<OpenedEngine(const SyncPlace &)>;
    void setEngineOpener(EngineOpener opener) { m_openEngine = std::move(opener); }

    // Syncs now, or once more after the sync under way.
    void syncNow(const SyncOptions &options = {});
    // The database changed here: a sync follows once no change came for the quiet while.
    void noteChange();

    bool isRunning() const { return m_running; }
    bool hasChangePending() const { return m_quiet.isActive(); }

signals:
    void started();
    void finished(const pellux::sync::SyncReport &report);

private:
    void start(const SyncOptions &options);
    void end(const SyncReport &report);

    QString m_databaseFile;
    SyncPlace m_place;
    EngineOpener m_openEngine;
    QTimer m_quiet;
    QTimer m_period;
    bool m_running = false;
    bool m_again = false;
    SyncOptions m_againOptions;
    QPointer<QThread> m_thread;
    std::shared_ptr<std::atomic_bool> m_stop;
};

} // namespace pellux::sync
