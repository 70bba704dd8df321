#pragma once

#include "web/httpresponse.h"

#include <QObject>
#include <QThread>

#include <functional>

class TransferWorker;

// What one transfer is to fetch, for which request.
struct TransferOrder {
    quint64 request = 0; // the same for every transfer of one request
    quint64 serial = 0; // which of the request's transfers this is
    QByteArray url; // encoded
    qint64 bodyLimit = 0; // 0: the transfer ends with the final head
    bool closeAfter = false; // the connection closes with the transfer rather than wait for another
};

// How a transfer ended: with an answer (failure None), or with a failure of a kind and its reason.
struct TransferEnd {
    quint64 request = 0;
    quint64 serial = 0;
    HttpResponse response; // without its url, which only the request knows
    HttpFailure failure = HttpFailure::None;
    QString reason;
};

// A libcurl multi handle on a thread of its own, with an event loop that runs nothing else: so
// neither TLS handshakes nor the handling of sockets wait for the work of the thread that asked,
// nor does that work wait for them. Orders and cancellations go in as queued calls and are done in
// the order given; the end of each transfer comes back as a queued call of the end handler on the
// receiver's thread. A transfer cancelled before its end was handed on may still send it; the
// receiver tells it by its serial. Ending the thread drops every transfer under way.
class TransferThread {
public:
    using EndHandler = std::function<void(const TransferEnd &end)>;

    // At most connectionBound connections are open at any time; a transfer gives up after
    // timeoutMs.
    TransferThread(int connectionBound, int timeoutMs, QObject *receiver, EndHandler onEnd);
    ~TransferThread();
    TransferThread(const TransferThread &) = delete;
    TransferThread &operator=(const TransferThread &) = delete;

    void start(const TransferOrder &order);
    // Stops the request's transfer under way, if any; its end is not sent unless already on its way.
    void cancel(quint64 request);
    // Stops the request's transfer and lets go of what its transfers shared (libcurl's handle
    // with its TLS sessions).
    void release(quint64 request);

private:
    template <typename Call> void post(Call call);

    QThread m_thread;
    TransferWorker *m_worker;
};
