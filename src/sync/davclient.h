#pragma once

#include "web/certificatestore.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <curl/curl.h>

namespace pellux::sync {

// How to reach a WebDAV server: who asks, and how long a transfer may stall.
struct DavAccess {
    QString user;
    QString password; // empty: ~/.netrc, as libcurl reads it, may name one
    int connectTimeoutMs = 15'000;
    int stallTimeoutMs = 30'000; // a transfer that moves no byte for this long fails
};

// One answer of the server, or why there was none.
struct DavResponse {
    bool transferred = false; // false: no answer; `error` says why
    QString error;
    int status = 0;
    QByteArray reason;
    QByteArray etag; // as the server wrote it, quotes and weakness mark kept
    QByteArray body;

    bool succeeded() const { return transferred && status >= 200 && status < 300; }
    // "404 Not Found", for messages.
    QString statusText() const;
};

// Blocking WebDAV requests over one libcurl handle, which keeps its connection between them.
// Credentials go to libcurl only: they are never part of an address or a message.
class DavClient {
public:
    explicit DavClient(DavAccess access);
    ~DavClient();
    DavClient(const DavClient &) = delete;
    DavClient &operator=(const DavClient &) = delete;

    DavResponse send(
        const QByteArray &method, const QUrl &url, const QList<QByteArray> &headers = {}, const QByteArray &body = {});

private:
    struct Exchange;
    void prepare(Exchange &exchange, const QUrl &url, curl_slist *headers);
    void useNetrc();
    static QString transportError(CURLcode result, const char *detail);

    DavAccess m_access;
    CertificateStore m_certificates;
    CURL *m_easy;
};

} // namespace pellux::sync
