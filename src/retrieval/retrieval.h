#pragma once

#include "retrieval/downloader.h"
#include "retrieval/faviconer.h"
#include "web/httpclient.h"

#include <QObject>
#include <QSet>
#include <QTimer>

#include <utility>

class BookmarkStore;

// The whole road of a bookmark's fetch through one HTTP client, with its bounds: for a new
// bookmark the placeholder row, its page, then its favicon; for a refresh of a stored one its page
// and favicon again; for a check its page's health alone. The main window and the command-line
// tool both fetch bookmarks through it. A bookmark is fetched by one road at a time.
class Retrieval : public QObject
{
    Q_OBJECT

public:
    explicit Retrieval(BookmarkStore &store, const HttpClient::Options &options = {}, QObject *parent = nullptr);
    ~Retrieval() override;

    // Writes the bookmark (with what is known of it) at once and starts fetching it; returns its
    // download row, or -1 when it could not be written (the store's errorMessage()).
    int Download(const QString &address, const QString &category, const IntakeFields &known = {});
    // Starts fetching stored bookmarks of a table again: title (unless edited by hand), keywords,
    // description, domain and icon. Bookmarks not found, or under way already, are left out;
    // returns the download rows started.
    QList<int> Refresh(const QString &table, const QStringList &handles);
    // Starts fetching a stored bookmark's page for its health alone; returns its download row, or
    // -1 when the bookmark is under way already (0 is a row like any other).
    int Check(const QString &table, const QString &handle, const QString &address);

    const Downloader &downloader() const { return m_downloader; }
    HttpClient &client() { return m_client; }
    // Bookmarks whose road has not ended yet.
    int unfinished() const { return int(m_unfinished.size()); }
    // Whether a bookmark's road has started and not ended.
    bool isUnderWay(const QString &table, const QString &handle) const;

signals:
    // A bookmark's row changed: the bookmark list wants a rebuild.
    void bookmarkChanged(int tag);
    // The fetch of a bookmark's page ended and its health was written: deadReason is empty when
    // the page answered.
    void checked(int tag, const QString &deadReason);
    // The bookmark's page could not be fetched, for the reason given; finished follows.
    void pageFailed(int tag, const QString &reason);
    // The road of a bookmark has ended: its steps have run, or one of them failed.
    void finished(int tag);
    // Every bookmark started so far is finished.
    void allFinished();

private:
    using Key = std::pair<QString, QString>; // table, handle

    int start(int tag);
    void finish(int tag);
    Key keyOf(int tag) const;

    HttpClient m_client;
    Downloader m_downloader;
    Faviconer m_faviconer;
    BookmarkStore &m_store;
    QSet<int> m_unfinished;
    QSet<Key> m_underWay;
    // While roads are under way the store's writes are grouped, and committed on every tick.
    QTimer m_commitTicks;
};
