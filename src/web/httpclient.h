#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "web/plainhttpreply.h"

class HttpClient;

// One answer of a web server, as a request hands it on.
struct HttpResponse {
    QString url; // the address passed to the request's last get()
    int status = 0;
    QList<QNetworkReply::RawHeaderPair> headers;
    QByteArray body;
    bool truncated = false; // the body stopped at the request's bound; the rest was not fetched

    // The value of a header, its name compared ignoring case; empty when absent.
    QByteArray header(QByteArrayView name) const;
};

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

    // Starts (or queues) an asynchronous GET. An address without a scheme means http://.
    void get(const QString &address);

    enum class Redirect {
        None, // not a redirect: the answer is the page
        Followed, // a new get() of the resolved "Location" has started
        Refused, // a redirect without a "Location", or past the bound: ends like a failed request
    };
    // Follows a 301, 302, 303, 307 or 308 answer: its "Location", resolved against the address that
    // gave it, is fetched next with the same tag.
    Redirect followRedirect(const HttpResponse &response);

    // The address as a URL, http:// put in front when it has no scheme; empty unless it is an
    // http or https address with a host (no other scheme is ever fetched).
    static QUrl addressUrl(const QString &address);

signals:
    // The whole answer is in (or as much of it as the bound allows), whatever its status.
    void pageReceived(const HttpResponse &response);
    // No answer: the host was not found, the connection was refused or broken before any
    // answer, the time-out passed, or the address cannot be fetched.
    void failed(const QString &reason);

private:
    friend class HttpClient;
    HttpRequest(HttpClient *client, int tag, qint64 bodyLimit, QObject *parent);

    void start();
    void takeAvailable();
    void readBody();
    void finishTransfer();
    void timeOut();
    void endTransfer();
    void failLater(const QString &reason);

    QPointer<HttpClient> m_client; // requests owned elsewhere may outlive it, unused
    int m_tag;
    qint64 m_bodyLimit;
    int m_timeoutMs;
    int m_maxRedirects;
    int m_redirects = 0;
    QString m_address;
    QUrl m_url;
    QPointer<QNetworkReply> m_reply; // gone with the client's manager
    QByteArray m_body;
    QTimer m_timer;
    bool m_queued = false;
    bool m_carriesOn = false; // an icon request: its bookmark's page is in
};

// Sends the requests of every download through one network manager, with at most a bounded number
// of transfers under way. Further requests wait in the order they came, except that those carrying
// on a bookmark already under way (its icon, a redirect) go before those beginning one. Everything
// runs on the thread of the event loop.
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

    explicit HttpClient(QObject *parent = nullptr);
    explicit HttpClient(const Options &options, QObject *parent = nullptr);
    ~HttpClient() override;

    const Options &options() const { return m_options; }

    // A new request, owned by parent (by the client when parent is null).
    HttpRequest *createRequest(int tag, qint64 bodyLimit, QObject *parent = nullptr);
    HttpRequest *createPageRequest(int tag, QObject *parent = nullptr);
    HttpRequest *createIconRequest(int tag, QObject *parent = nullptr);

    int runningTransfers() const { return m_running; }
    int waitingTransfers() const;

    static QByteArray userAgent();

private:
    friend class HttpRequest;

    void enqueue(HttpRequest *request);
    void dequeue(HttpRequest *request);
    void scheduleStart();
    void transferEnded();
    void startWaiting();

    Options m_options;
    WebAccessManager m_manager;
    QQueue<QPointer<HttpRequest>> m_carryingOn;
    QQueue<QPointer<HttpRequest>> m_waiting;
    int m_running = 0;
    bool m_startScheduled = false;
};
