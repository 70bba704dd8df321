#pragma once

#include "retrieval/downloader.h"
#include "retrieval/faviconer.h"
#include "web/httpclient.h"

#include <QObject>
#include <QSet>

class BookmarkStore;

// The whole road of a new bookmark: the placeholder row, its page, then its favicon, through one
// HTTP client. The main window and the command-line tool both add bookmarks through it.
class Retrieval : public QObject
{
    Q_OBJECT

public:
    explicit Retrieval(BookmarkStore &store, const HttpClient::Options &options = {}, QObject *parent = nullptr);

    // Writes the bookmark (with its note, when one is given) at once and starts fetching it;
    // returns its download row.
    int Download(const QString &address, const QString &category, const QString &note = {});

    const Downloader &downloader() const { return m_downloader; }
    HttpClient &client() { return m_client; }
    // Bookmarks whose page and icon steps have not both run (or failed) yet.
    int unfinished() const { return int(m_unfinished.size()); }

signals:
    // A bookmark's row changed: the bookmark list wants a rebuild.
    void bookmarkChanged(int tag);
    // The bookmark's page could not be fetched, for the reason given; finished follows.
    void pageFailed(int tag, const QString &reason);
    // The page and icon steps of a bookmark have run, or one of them failed.
    void finished(int tag);
    // Every bookmark started so far is finished.
    void allFinished();

private:
    void finish(int tag);

    HttpClient m_client;
    Downloader m_downloader;
    Faviconer m_faviconer;
    QSet<int> m_unfinished;
};
