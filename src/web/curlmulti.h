#pragma once

#include <QHash>
#include <QObject>
#include <QTimer>

#include <curl/curl.h>

#include <functional>

class QSocketNotifier;

// A libcurl multi handle driven by the Qt event loop of the thread it lives on: the sockets
// libcurl asks about are watched by QSocketNotifiers, its time-outs run on a QTimer (all of them
// its children, so they move with it), and each transfer that ends is handed to the completion
// function from the event loop, never from inside libcurl. Connections and looked-up names are
// kept in it across transfers; at most connectionBound connections are open at any time, busy or
// idle.
class CurlMulti : public QObject {
    Q_OBJECT

public:
    using Completion = std::function<void(CURL *easy, CURLcode result)>;

    CurlMulti(int connectionBound, Completion completion, QObject *parent = nullptr);
    ~CurlMulti() override;

    // Starts a transfer; it ends in one call of the completion function unless removed first.
    bool add(CURL *easy);
    // Stops a transfer without calling the completion function.
    void remove(CURL *easy);

private:
    // The two notifiers of one socket; a notifier that is not wanted is disabled, not deleted.
    struct Watch {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };

    static int onSocket(CURL *easy, curl_socket_t socket, int what, void *self, void *);
    static int onTimer(CURLM *, long timeoutMs, void *self);
    void watch(curl_socket_t socket, int what);
    void act(curl_socket_t socket, int events);
    void takeFinished();

    CURLM *m_multi;
    Completion m_completion;
    QHash<curl_socket_t, Watch> m_watches;
    QTimer m_timer;
};
