/*
 * Merges rebuild requests: the first sets a pending flag and schedules run, by timer or by posted
 * call, and the others return at once until run clears the flag.
 */
#include "retrieval/refreshcoalescer.h"

#include <algorithm>

RefreshCoalescer::RefreshCoalescer(std::function<void()> rebuild, int intervalMs, QObject *parent)
    : QObject(parent)
    , m_rebuild(std::move(rebuild))
    , m_intervalMs(intervalMs)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RefreshCoalescer::run);
}

void RefreshCoalescer::request()
{
    if (m_pending)
        return;
    m_pending = true;
    // Measured from start to start: at 100 ms, a rebuild that took 60 ms holds the next back to
    // 240 ms, one of 10 ms leaves it at 100.
    const qint64 interval = std::max<qint64>(m_intervalMs, costTimes * m_lastCostMs);
    const qint64 wait = m_sinceLast.isValid() ? interval - m_sinceLast.elapsed() : 0;
    if (wait > 0) {
        m_timer.start(int(wait));
        return;
    }
    // A posted call queues behind the events already waiting, so every request they make joins it.
    QMetaObject::invokeMethod(this, &RefreshCoalescer::run, Qt::QueuedConnection);
}

void RefreshCoalescer::run()
{
    // Cleared before the rebuild, so that a request made during it is scheduled and not lost.
    m_pending = false;
    m_sinceLast.start();
    ++m_rebuilds;
    if (m_rebuild)
        m_rebuild();
    m_lastCostMs = m_sinceLast.elapsed();
}
