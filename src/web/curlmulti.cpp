#include "web/curlmulti.h"

#include <QSocketNotifier>

#include <malloc.h>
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

// Every transfer allocates and frees blocks of tens to hundreds of KB: its body, its page's text,
// its icon's pictures. By default glibc hands memory back to the system whenever a free leaves more
// than 128 KB at the top of the heap, and maps larger blocks on their own, so the next bookmark
// faults the same pages in again: page faults were half the time spent turning a page into text.
// Blocks up to 4 MiB now come from the heap, and up to 16 MiB of free heap is kept for reuse.
void keepFreedMemoryForReuse()
{
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 16 << 20);
    mallopt(M_TOP_PAD, 1 << 20);
}

// libcurl is set up once for the process, before the first handle, and never torn down: other
// threads (the thread pool's image work) may still use OpenSSL at exit.
void initializeCurl()
{
    static const CURLcode initialized = [] {
        shrinkDefaultThreadStacks();
        keepFreedMemoryForReuse();
        return curl_global_init(CURL_GLOBAL_DEFAULT);
    }();
    Q_UNUSED(initialized);
}

} // namespace

CurlMulti::CurlMulti(int connectionBound, Completion completion, QObject *parent)
    : QObject(parent)
    , m_completion(std::move(completion))
    , m_timer(this)
{
    initializeCurl();
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    // The cache of idle connections is as large as the bound, and a new connection past the bound
    // closes the oldest idle one rather than waiting for it.
    curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, long(connectionBound));
    curl_multi_setopt(m_multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, long(connectionBound));
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMulti::~CurlMulti()
{
    // Closing the cached connections calls onSocket for each: the notifiers are still here.
    curl_multi_cleanup(m_multi);
}

bool CurlMulti::add(CURL *easy)
{
    return curl_multi_add_handle(m_multi, easy) == CURLM_OK;
}

void CurlMulti::remove(CURL *easy)
{
    curl_multi_remove_handle(m_multi, easy);
}

int CurlMulti::onSocket(CURL *, curl_socket_t socket, int what, void *self, void *)
{
    static_cast<CurlMulti *>(self)->watch(socket, what);
    return 0;
}

int CurlMulti::onTimer(CURLM *, long timeoutMs, void *self)
{
    // libcurl must not be called back from here: the time-out runs from the event loop, even at 0.
    QTimer &timer = static_cast<CurlMulti *>(self)->m_timer;
    if (timeoutMs < 0)
        timer.stop();
    else
        timer.start(int(qMin(timeoutMs, long(INT_MAX))));
    return 0;
}

void CurlMulti::watch(curl_socket_t socket, int what)
{
    if (what == CURL_POLL_REMOVE) {
        // The notifier may be the one whose signal is being delivered, and libcurl may reuse the
        // descriptor for a new socket at once: disable it now, delete it later.
        const Watch watch = m_watches.take(socket);
        for (QSocketNotifier *notifier : { watch.read, watch.write }) {
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        }
        return;
    }
    Watch &watch = m_watches[socket];
    const auto want = [&](QSocketNotifier *&notifier, QSocketNotifier::Type type, bool wanted, int event) {
        if (!notifier && wanted) {
            notifier = new QSocketNotifier(socket, type, this);
            connect(notifier, &QSocketNotifier::activated, this, [this, socket, event] { act(socket, event); });
        }
        if (notifier)
            notifier->setEnabled(wanted);
    };
    want(watch.read, QSocketNotifier::Read, what == CURL_POLL_IN || what == CURL_POLL_INOUT, CURL_CSELECT_IN);
    want(watch.write, QSocketNotifier::Write, what == CURL_POLL_OUT || what == CURL_POLL_INOUT, CURL_CSELECT_OUT);
}

void CurlMulti::act(curl_socket_t socket, int events)
{
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    takeFinished();
}

void CurlMulti::takeFinished()
{
    int queued = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL *easy = message->easy_handle;
        const CURLcode result = message->data.result;
        curl_multi_remove_handle(m_multi, easy);
        m_completion(easy, result);
    }
}
