#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// One answer of a web server, as a request hands it on.
struct HttpResponse {
    QString url; // the address passed to the request's last get()
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body; // decoded when the server compressed it
    bool truncated = false; // the body stopped at the request's bound; the rest was not fetched
    QString location; // a redirect's "Location", resolved against url; empty when it has none
    QString primaryIp {}; // the address of the server that answered

    // The value of a header, its name compared ignoring case; empty when absent.
    QByteArray header(QByteArrayView name) const;
};

// What kind of trouble ended a transfer without an answer. Proxy, Local and Bound are no fault of
// the site: the proxy of the environment could not be reached or would not pass the request on,
// this machine could not open a connection (out of sockets or memory, no network), or the answer
// went past one of our own bounds.
enum class HttpFailure {
    None,
    BadAddress,
    HostNotFound,
    Refused,
    TimedOut,
    Tls,
    Redirects,
    Proxy,
    Local,
    Bound,
    Other
};

// The statuses whose "Location" names where the page went.
inline bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}
