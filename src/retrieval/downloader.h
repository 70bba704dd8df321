#pragma once

#include "store/bookmarkstore.h"
#include "web/httpclient.h"
#include "web/httptags.h"

#include <QList>
#include <QObject>
#include <QString>

// Why a bookmark's page is fetched.
enum class FetchPurpose {
    Add, // a new bookmark: page, then icon
    Refresh, // a stored bookmark fetched again: page (its title kept when locked), then icon
    Check, // the link's health alone
};

// One row of the download table: which bookmark a request tag stands for.
struct DroppedRow {
    QString handle; // the bookmark's fHandle
    QString category; // the name of the table that holds it
    FetchPurpose purpose = FetchPurpose::Add;
};

// Adds bookmarks and fetches their pages: each Download writes a placeholder row into the category's
// table and starts a request whose tag is the bookmark's row in the download table; when the page
// is served (a 2xx answer after redirects), its title, keywords, description and base address are
// written into the bookmark's row. Stored bookmarks are fetched again the same way (Refetch). A
// title edited by hand is never replaced. Every fetch that ends, with an answer or without, records
// the link's health in the bookmark's row, unless the failure was no fault of the site (the proxy's,
// this machine's, or one of our bounds'); a fetch that gets no page writes nothing else, so what
// the bookmark held stays, except that a new bookmark's placeholder gives way to its address. Rows
// of the download table are only ever added; row 0 is never used.
class Downloader : public QObject {
    Q_OBJECT

public:
    Downloader(BookmarkStore &store, HttpClient &client, QObject *parent = nullptr);

    // Writes the bookmark with what is known of it (an import's title, else "Retrieving title...")
    // and starts fetching the address as given; returns the download's row (its request tag) at once,
    // or -1 when the bookmark could not be written (the store's errorMessage() tells why).
    int Download(const QString &address, const QString &category, const IntakeFields &known = {});
    // Fetches the page of a stored bookmark again, for a refresh or a check; returns its row.
    int Refetch(const QString &address, const QString &category, const QString &handle, FetchPurpose purpose);
    // Adds a row for a new download to the table and to the tag arrays, with a fresh handle.
    int Redimmer(const QString &category);

    const QList<DroppedRow> &Dropped() const { return m_dropped; }
    const HTTPTags &httpTags() const { return m_tags; }

    // Digits: the local time in seconds since 1904-01-01 00:00, a random 100..999, the row.
    static QString makeHandle(int row);

signals:
    // The site answered with a page, or with another status that leaves the link alive: its icon
    // should be fetched from address (the base address followed by "favicon.ico"), with a request
    // carrying the same tag.
    void iconRequested(int tag, const QString &address);
    // The bookmark's row changed; the bookmark list wants a rebuild. A check's road ends here.
    void pageHandled(int tag);
    // The fetch of the page ended and the link's health was written: deadReason is empty when the
    // page answered.
    void pageChecked(int tag, const QString &deadReason);
    // The page could not be fetched, or was not found or is gone (or its row is gone), for the
    // reason given; the bookmark keeps what it had.
    void downloadFailed(int tag, const QString &reason);

private:
    void HTTPMain_PageReceived(HttpRequest *request, const HttpResponse &response);
    void HTTPMain_Failed(HttpRequest *request, const QString &reason);
    void fetch(int row, const QString &address);
    int addRow(const DroppedRow &row);
    // Writes what a served page gives; false when the bookmark is gone.
    bool takePage(int row, const HttpResponse &response, const QString &base);
    // No page came: the health is written, the bookmark keeps what it had, and a new one shows its
    // address rather than a title that will never come.
    void missPage(int row, const QString &deadReason, const QString &reason, const QString &ipAddress = {});
    bool settleTitle(int row);
    // ipAddress: the server that answered; empty when none did.
    bool recordHealth(int row, const QString &deadReason, const QString &ipAddress = {});

    BookmarkStore &m_store;
    HttpClient &m_client;
    QList<DroppedRow> m_dropped { DroppedRow() };
    HTTPTags m_tags;
};
