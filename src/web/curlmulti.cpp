#include "web/curlmulti.h"

#include <QMetaObject>

#include <pthread.h>

namespace {

// libcurl looks each host name up on a thread of its own, made with the process's default
// attributes. With the usual 8 MiB stacks glibc keeps only five stacks for reuse and unmaps the
// rest, and every unmapping stops each core for a TLB flush: a tenth of an import's time on named
// sites. A lookup needs little stack; with 1 MiB (the size threads get on Windows, where Qt and its
// thread pool run as well) every lookup of a full set of transfers reuses a kept stack.
void shrinkDefaultThreadStacks()
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 1 << 20);
    pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
}

// libcurl is set up once for the process, before the first handle, and never torn down: other
// threads (the thread pool's image work) may still use OpenSSL at exit.
CURLM *newMultiHandle()
{
    static const CURLcode initialized = [] {
        shrinkDefaultThreadStacks();
        return curl_global_init(CURL_GLOBAL_DEFAULT);
    }();
    Q_UNUSED(initialized);
    return curl_multi_init();
}

// How long the transfer thread sleeps at most when nothing happens; libcurl wakes it sooner for its
// own time-outs, and add() and remove() wake it at once.
constexpr int IdleWaitMs = 1000;

} // namespace

CurlMulti::CurlMulti(int connectionBound, Completion completion, QObject *parent)
    : QObject(parent)
    , m_multi(newMultiHandle())
    , m_completion(std::move(completion))
{
    // The cache of idle connections is as large as the bound, and a new connection past the bound
    // closes the oldest idle one rather than waiting for it.
    curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, long(connectionBound));
    curl_multi_setopt(m_multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, long(connectionBound));
    m_thread = std::thread(&CurlMulti::work, this);
}

CurlMulti::~CurlMulti()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    curl_multi_wakeup(m_multi);
    m_thread.join();
    // Transfers of requests that outlive their client stay unfinished; the cached connections close.
    curl_multi_cleanup(m_multi);
}

void CurlMulti::add(CURL *easy)
{
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        // One wake-up serves every command given before the thread next looks.
        wake = m_toAdd.empty() && m_toRemove.empty();
        m_toAdd.push_back(easy);
    }
    if (wake)
        curl_multi_wakeup(m_multi);
}

void CurlMulti::remove(CURL *easy)
{
    std::unique_lock lock(m_mutex);
    m_toRemove.push_back(easy);
    const unsigned long ticket = ++m_removalsAsked;
    lock.unlock();
    curl_multi_wakeup(m_multi);
    lock.lock();
    m_removalsDoneChanged.wait(lock, [&] { return m_removalsDone >= ticket; });
    std::erase_if(m_finished, [easy](const auto &finished) { return finished.first == easy; });
}

void CurlMulti::work()
{
    pthread_setname_np(pthread_self(), "Pellux transfer");
    for (;;) {
        runCommands();
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
        }
        int running = 0;
        curl_multi_perform(m_multi, &running);
        takeFinished();
        curl_multi_poll(m_multi, nullptr, 0, IdleWaitMs, nullptr);
    }
}

void CurlMulti::runCommands()
{
    std::vector<CURL *> toAdd;
    std::vector<CURL *> toRemove;
    unsigned long removals = 0;
    {
        const std::lock_guard lock(m_mutex);
        toAdd.swap(m_toAdd);
        toRemove.swap(m_toRemove);
        removals = m_removalsAsked;
    }
    // Additions first: a handle removed right after it was added must not start afterwards. A
    // handle is added again only after its removal has returned, so never in the same batch.
    std::vector<std::pair<CURL *, CURLcode>> refused;
    for (CURL *easy : toAdd) {
        if (curl_multi_add_handle(m_multi, easy) != CURLM_OK)
            refused.emplace_back(easy, CURLE_FAILED_INIT);
    }
    // Queued before the removals count as done, so that a removal drops them too.
    queueFinished(refused);
    if (!toRemove.empty()) {
        for (CURL *easy : toRemove)
            curl_multi_remove_handle(m_multi, easy);
        {
            const std::lock_guard lock(m_mutex);
            m_removalsDone = removals;
        }
        m_removalsDoneChanged.notify_all();
    }
}

void CurlMulti::takeFinished()
{
    std::vector<std::pair<CURL *, CURLcode>> finished;
    int queued = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        finished.emplace_back(message->easy_handle, message->data.result);
        curl_multi_remove_handle(m_multi, message->easy_handle);
    }
    queueFinished(finished);
}

void CurlMulti::queueFinished(const std::vector<std::pair<CURL *, CURLcode>> &finished)
{
    if (finished.empty())
        return;
    bool postHandOn = false;
    {
        const std::lock_guard lock(m_mutex);
        m_finished.insert(m_finished.end(), finished.begin(), finished.end());
        postHandOn = !std::exchange(m_handOnPosted, true);
    }
    if (postHandOn)
        QMetaObject::invokeMethod(this, &CurlMulti::handOn, Qt::QueuedConnection);
}

// One end at a time, taken under the lock: a completion function may remove (and so drop the end
// of) another transfer that ended in the same batch.
void CurlMulti::handOn()
{
    for (;;) {
        std::pair<CURL *, CURLcode> finished;
        {
            const std::lock_guard lock(m_mutex);
            if (m_finished.empty()) {
                m_handOnPosted = false;
                return;
            }
            finished = m_finished.front();
            m_finished.pop_front();
        }
        m_completion(finished.first, finished.second);
    }
}
