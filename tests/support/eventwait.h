#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

// Runs the event loop until done() holds or ms pass; true when done() holds. Unlike a wait that
// sleeps between rounds of events, the loop keeps serving sockets at full speed.
template <typename Done> bool waitUntil(Done done, int ms = 10'000)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    const QDeadlineTimer deadline(ms);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    check.start(2);
    loop.exec();
    return done();
}
