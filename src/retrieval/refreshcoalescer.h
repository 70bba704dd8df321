#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Runs a rebuild once for all the requests for it made within one turn of the event loop, and at
// most once per interval while requests keep coming, so a burst of finished downloads rebuilds the
// bookmark list a few times rather than once per page. After a quiet interval the first request
// is served on the next turn. A rebuild that grows costly (a long list) spaces the next ones out
// further, so that rebuilds take at most a share of the thread's time and the window stays live.
class RefreshCoalescer : public QObject {
    Q_OBJECT

public:
    static constexpr int defaultIntervalMs = 100;
    // The interval is at least this many times the last rebuild's cost.
    static constexpr int costTimes = 4;

    explicit RefreshCoalescer(
        std::function<void()> rebuild, int intervalMs = defaultIntervalMs, QObject *parent = nullptr);

    // Asks for a rebuild; it runs when control is back in the event loop.
    void request();
    bool isPending() const { return m_pending; }
    // How many rebuilds have run.
    int rebuilds() const { return m_rebuilds; }

private:
    void run();

    std::function<void()> m_rebuild;
    int m_intervalMs;
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_lastCostMs = 0;
    bool m_pending = false;
    int m_rebuilds = 0;
};
