#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

#include "store/maskedpicture.h"

class BookmarkStore;
class Downloader;
class HttpClient;
class HttpRequest;
class IconSet;
struct HttpResponse;

// Fetches the icon of every bookmark whose page was handled, one request per bookmark tagged with
// its download row, and stores it in the bookmark's row as a 16 by 16 picture and its mask. A
// request that gets no answer writes nothing; any answer, whatever its status, marks the row as
// processed, except that a refreshed bookmark keeps its icon when the answer holds none.
class Faviconer : public QObject {
    Q_OBJECT

public:
    // Icon requests start as the downloader asks for them.
    Faviconer(BookmarkStore &store, HttpClient &client, const Downloader &downloader, QObject *parent = nullptr);
    ~Faviconer() override;

    // Fetches address (the page's base address and "favicon.ico") for download row tag.
    void requestIcon(int tag, const QString &address);

    // The picture stored for a set: its favicon's colours, opaque, in the top left corner of a blank
    // 16 by 16 picture, with its mask in the same corner of a fully transparent one. *custom tells
    // whether the set held any image; without one both are blank.
    static MaskedPicture storedPicture(const IconSet &set, bool *custom);

    // What the icon step writes for an answer's body: the stored picture and mask as PNG bytes.
    struct StoredIcon {
        QByteArray png;
        QByteArray maskPng;
        bool custom = false;
    };
    static StoredIcon storedIcon(const QByteArray &body);

signals:
    // The icon step of download row tag was written; the bookmark list wants a rebuild.
    void iconStored(int tag);
    // The icon of download row tag got no answer (or too many redirects); nothing was written.
    void iconFailed(int tag);

private:
    void Faviconer_PageReceived(HttpRequest *request, const HttpResponse &response);
    void Faviconer_Failed(HttpRequest *request);
    void storeDecoded();
    void store(int tag, const StoredIcon &icon);

    struct DecodedIcons;

    BookmarkStore &m_store;
    HttpClient &m_client;
    const Downloader &m_downloader;
    std::shared_ptr<DecodedIcons> m_decoded;
};
