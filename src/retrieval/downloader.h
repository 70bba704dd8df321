#pragma once

#include "web/httpclient.h"
#include "web/httptags.h"

#include <QList>
#include <QObject>
#include <QString>

class BookmarkStore;

// One row of the download table: which bookmark a request tag stands for.
struct DroppedRow {
    QString handle; // the bookmark's fHandle
    QString category; // the name of the table that holds it
};

// Adds bookmarks and fetches their pages: each Download writes a placeholder row into the category's
// table and starts a request whose tag is the bookmark's row in the download table; when the page
// comes, its title, keywords, description and base address are written into the bookmark's row.
// Rows of the download table are only ever added; row 0 is never used.
class Downloader : public QObject {
    Q_OBJECT

public:
    Downloader(BookmarkStore &store, HttpClient &client, QObject *parent = nullptr);

    // Writes the bookmark with the title "Retrieving title..." (and the note, when one is given)
    // and starts fetching the address as given; returns the download's row (its request tag) at once.
    int Download(const QString &address, const QString &category, const QString &note = {});
    // Adds a row for a new download to the table and to the tag arrays, with a fresh handle.
    int Redimmer(const QString &category);

    const QList<DroppedRow> &Dropped() const { return m_dropped; }
    const HTTPTags &httpTags() const { return m_tags; }

    // Digits: the local time in seconds since 1904-01-01 00:00, a random 100..999, the row.
    static QString makeHandle(int row);

signals:
    // A page was written into the bookmark's row: its icon should be fetched from address (the
    // base address followed by "favicon.ico"), with a request carrying the same tag.
    void iconRequested(int tag, const QString &address);
    // The bookmark's row changed; the bookmark list wants a rebuild.
    void pageHandled(int tag);
    // The page could not be fetched (or its row is gone), for the reason given; the bookmark keeps
    // its placeholder.
    void downloadFailed(int tag, const QString &reason);

private:
    void HTTPMain_PageReceived(HttpRequest *request, const HttpResponse &response);
    void HTTPMain_Failed(HttpRequest *request, const QString &reason);
    bool writePage(int row, const QString &base);

    BookmarkStore &m_store;
    HttpClient &m_client;
    QList<DroppedRow> m_dropped { DroppedRow() };
    HTTPTags m_tags;
};
