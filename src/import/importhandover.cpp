/*
 * Bookmarks and end markers share one queue, so their order holds without further bookkeeping.
 * Adding a step starts a zero-interval timer, which works the queue off in slices between other
 * events. The destructor runs what is left directly.
 */
#include "import/importhandover.h"

#include <QElapsedTimer>

ImportHandover::ImportHandover(Steps steps, QObject *parent)
    : QObject(parent)
    , m_steps(std::move(steps))
{
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &ImportHandover::runSlice);
}

ImportHandover::~ImportHandover()
{
    // Calls m_steps, so whatever its functions capture must outlive this object.
    while (!m_queue.isEmpty())
        run(m_queue.dequeue());
}

void ImportHandover::add(const ImportedBookmark &bookmark, const QString &category)
{
    enqueue(Bookmark { bookmark, category });
}

void ImportHandover::end(int categories)
{
    enqueue(End { categories });
}

void ImportHandover::enqueue(Step step)
{
    m_queue.enqueue(std::move(step));
    if (!m_timer.isActive())
        m_timer.start();
}

void ImportHandover::runSlice()
{
    QElapsedTimer slice;
    slice.start();
    // The clock is read only between steps, so one slow step can overrun SliceMs.
    for (int n = 0; n < SliceItems && !m_queue.isEmpty() && slice.elapsed() < SliceMs; ++n)
        run(m_queue.dequeue());
    // Left running, a zero-interval timer would keep firing with nothing to do.
    if (m_queue.isEmpty())
        m_timer.stop();
}

void ImportHandover::run(const Step &step)
{
    if (const auto *bookmark = std::get_if<Bookmark>(&step))
        m_steps.bookmark(bookmark->bookmark, bookmark->category);
    else
        m_steps.end(std::get<End>(step).categories);
}
