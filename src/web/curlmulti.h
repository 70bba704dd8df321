#pragma once

#include <QObject>

#include <curl/curl.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// A libcurl multi handle worked by a thread of its own, so that handshakes and the sockets' work go
// on beside whatever the thread that made it does with the answers. Transfers are added and removed
// from the thread that made it, and each one that ends is handed to the completion function there,
// from its event loop. While a transfer runs, its handle and the callbacks set on it belong to the
// transfer thread. Connections and looked-up names are kept across transfers; at most
// connectionBound connections are open at any time, busy or idle.
class CurlMulti : public QObject {
    Q_OBJECT

public:
    using Completion = std::function<void(CURL *easy, CURLcode result)>;

    CurlMulti(int connectionBound, Completion completion, QObject *parent = nullptr);
    ~CurlMulti() override;

    // Starts a transfer; it ends in one call of the completion function unless removed first (with
    // CURLE_FAILED_INIT when libcurl does not take it).
    void add(CURL *easy);
    // Stops a transfer, or drops its end when it has ended but has not been handed on yet. Returns
    // once the transfer thread has let go of the handle; no completion for it comes afterwards.
    void remove(CURL *easy);

private:
    void work();
    void runCommands();
    void takeFinished();
    void queueFinished(const std::vector<std::pair<CURL *, CURLcode>> &finished);
    void handOn();

    CURLM *m_multi;
    Completion m_completion;

    std::mutex m_mutex; // guards everything below but the thread
    std::condition_variable m_removalsDoneChanged;
    std::vector<CURL *> m_toAdd;
    std::vector<CURL *> m_toRemove;
    unsigned long m_removalsAsked = 0;
    unsigned long m_removalsDone = 0;
    std::deque<std::pair<CURL *, CURLcode>> m_finished;
    bool m_handOnPosted = false;
    bool m_stopping = false;

    std::thread m_thread; // last: it starts once the rest is made
};
