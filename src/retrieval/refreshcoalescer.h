#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Runs a rebuild once for all the requests for it made within one turn of the event loop, and at
// most once per interval while requests keep coming, so a burst of finished downloads rebuilds the
// bookmark list a few times rather than once per page. After a quiet interval the first request
// is served on the next turn.
class RefreshCoalescer : public QObject {
    Q_OBJECT

public:
    static constexpr int defaultIntervalMs = 100;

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
    bool m_pending = false;
    int m_rebuilds = 0;
};
