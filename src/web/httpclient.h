#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QQueue>
#include <QString>

#include "web/httpresponse.h"
#include "web/transferthread.h"

class HttpClient;

// One download's request: an integer tag, a body bound, and a count of the redirects it followed.
// get() may be called again on the same request, as following a redirect does; each call ends in
// exactly one pageReceived or failed, unless another get() replaces it first. Delete a request
// from its own signal only through deleteLater().
class HttpRequest : public QObject {
    Q_OBJECT

public:
    ~HttpRequest() override;

    int tag() const { return m_tag; }
    qint64 bodyLimit() const { return m_bodyLimit; }
    int redirects() const { return m_redirects; }

    // What kind of trouble ended the last get() in failed (or a refused redirect); None after an
    // answer.
    using Failure = HttpFailure;
    Failure failure() const { return m_failure; }

    // Starts (or queues) an asynchronous GET. An address without a scheme means http://; only
    // http and https addresses are fetched.
    void get(const QString &address);

    enum class Redirect {
        None, // not a redirect: the answer is the page
        Followed, // a new get() of the resolved "Location" has started
        Refused, // a redirect without a "Location", or past the bound: ends like a failed request
    };
    // Follows a 301, 302, 303, 307 or 308 answer: its "Location", resolved against the address that
    // gave it, is fetched next with the same tag. A refusal sets failure(): Redirects past the bound,
    // Bound without a "Location".
    Redirect followRedirect(const HttpResponse &response);

signals:
    // The whole answer is in (or as much of it as the bound allows), whatever its status.
    void pageReceived(const HttpResponse &response);
    // No whole answer: the host was not found, the connection was refused or broke, the
    // certificate did not verify, the answer was malformed or its head too large, the time-out
    // passed, or the address cannot be fetched.
    void failed(const QString &reason);

private:
    friend class HttpClient;
    HttpRequest(HttpClient *client, quint64 id, int tag, qint64 bodyLimit, QObject *parent);

    void start();
    void finish(const TransferEnd &end);
    void endTransfer();
    void failLater(const QString &reason, Failure failure);
    void wantSite(const QByteArray &site);

    QPointer<HttpClient> m_client; // requests owned elsewhere may outlive it, unused
    quint64 m_id; // the request's number on the transfer thread
    quint64 m_serial = 0; // of its latest transfer, so that the end of one replaced is told apart
    int m_tag;
    qint64 m_bodyLimit;
    int m_maxRedirects;
    int m_redirects = 0;
    QString m_address;
    QByteArray m_url; // the address as fetched, encoded
    bool m_running = false;
    Failure m_failure = Failure::None;
    bool m_queued = false;
    bool m_carriesOn = false; // an icon request: its bookmark's page is in
    QByteArray m_site; // counted among its client's wanted sites while queued or running; else empty
};

// Sends the requests of every download through one libcurl multi handle, with at most a bounded
// number of transfers under way and of connections open. Further requests wait in the order they
// came, except that those carrying on a bookmark already under way (its icon, a redirect) go before
// those beginning one, so they find their site's connection still open. The client and its requests
// belong to the thread that made them, whose event loop hands on the answers; libcurl works on a
// transfer thread of the client's own. Certificates are checked against the system's certificate
// folder, or what SSL_CERT_FILE and SSL_CERT_DIR name; proxies come from http_proxy, https_proxy
// and no_proxy.
class HttpClient : public QObject {
    Q_OBJECT

public:
    struct Options {
        int timeoutMs = 30'000; // for one transfer, from its start to its last byte
        qint64 pageBodyLimit = 2 << 20; // bytes of a page that are read; the rest is not fetched
        qint64 iconBodyLimit = 1 << 20;
        int maxParallel = 32;
        int maxRedirects = 10; // per request, so per bookmark
    };
    // Bytes of an answer's heads, interim ones included: no server grows our memory with them.
    static constexpr qint64 maxHeadBytes = 64 << 10;

    explicit HttpClient(QObject *parent = nullptr);
    explicit HttpClient(const Options &options, QObject *parent = nullptr);
    ~HttpClient() override;

    const Options &options() const { return m_options; }

    // A new request, owned by parent (by the client when parent is null). With a body bound of 0 the
    // transfer ends as soon as the final head is in: the page's status alone is wanted.
    HttpRequest *createRequest(int tag, qint64 bodyLimit, QObject *parent = nullptr);
    HttpRequest *createPageRequest(int tag, QObject *parent = nullptr);
    HttpRequest *createIconRequest(int tag, QObject *parent = nullptr);

    int runningTransfers() const { return m_running; }
    int waitingTransfers() const;

    static QByteArray userAgent();

private:
    friend class HttpRequest;

    void deliver(const TransferEnd &end);
    void forget(HttpRequest *request);
    void enqueue(HttpRequest *request);
    void dequeue(HttpRequest *request);
    void scheduleStart();
    void transferEnded();
    void startWaiting();
    void countWanted(const QByteArray &site, int change);
    bool othersWant(const QByteArray &site) const { return m_wantedSites.value(site) > 1; }

    Options m_options;
    quint64 m_lastRequestId = 0;
    QHash<quint64, HttpRequest *> m_requests; // every live request, by its number
    QQueue<QPointer<HttpRequest>> m_carryingOn;
    QQueue<QPointer<HttpRequest>> m_waiting;
    int m_running = 0;
    bool m_startScheduled = false;
    QHash<QByteArray, int> m_wantedSites; // requests queued or running, by scheme, host and port
    TransferThread m_transfers;
};
