#include "retrieval/faviconer.h"

#include <QMutex>
#include <QPointer>
#include <QThreadPool>

#include "store/bookmarkstore.h"
#include "retrieval/downloader.h"
#include "web/httpclient.h"
#include "web/iconset.h"

// Icons decoded on the thread pool, on their way back: the pool's tasks add to the list, and the
// faviconer takes all that came in one turn of its event loop, so that a bulk import costs its
// event loop one event for many icons. A task that ends after the faviconer went finds it gone.
struct Faviconer::DecodedIcons {
    QMutex mutex;
    Faviconer *owner = nullptr; // null once the faviconer is gone
    QList<std::pair<int, StoredIcon>> icons; // by download row

    void add(int tag, StoredIcon icon)
    {
        const QMutexLocker lock(&mutex);
        if (!owner)
            return;
        icons.append({ tag, std::move(icon) });
        if (icons.size() == 1)
            QMetaObject::invokeMethod(owner, &Faviconer::storeDecoded, Qt::QueuedConnection);
    }
};

Faviconer::Faviconer(BookmarkStore &store, HttpClient &client, const Downloader &downloader, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_client(client)
    , m_downloader(downloader)
    , m_decoded(std::make_shared<DecodedIcons>())
{
    m_decoded->owner = this;
    connect(&downloader, &Downloader::iconRequested, this, &Faviconer::requestIcon);
}

Faviconer::~Faviconer()
{
    const QMutexLocker lock(&m_decoded->mutex);
    m_decoded->owner = nullptr;
}

void Faviconer::requestIcon(int tag, const QString &address)
{
    HttpRequest *request = m_client.createIconRequest(tag, this);
    connect(request, &HttpRequest::pageReceived, this,
        [this, request](const HttpResponse &response) { Faviconer_PageReceived(request, response); });
    connect(request, &HttpRequest::failed, this, [this, request] { Faviconer_Failed(request); });
    request->get(address);
}

void Faviconer::Faviconer_PageReceived(HttpRequest *request, const HttpResponse &response)
{
    switch (request->followRedirect(response)) {
    case HttpRequest::Redirect::Followed:
        return;
    case HttpRequest::Redirect::Refused:
        Faviconer_Failed(request);
        return;
    case HttpRequest::Redirect::None:
        break;
    }
    const int tag = request->tag();
    request->deleteLater();
    if (tag <= 0 || tag >= m_downloader.Dropped().size())
        return;
    // Decoding the icon and encoding what is stored is the heaviest step of a bookmark's road and
    // needs nothing of ours: it runs on the thread pool while the event loop serves the transfers.
    QThreadPool::globalInstance()->start(
        [decoded = m_decoded, tag, body = response.body] { decoded->add(tag, storedIcon(body)); });
}

void Faviconer::storeDecoded()
{
    QList<std::pair<int, StoredIcon>> icons;
    {
        const QMutexLocker lock(&m_decoded->mutex);
        icons.swap(m_decoded->icons);
    }
    // Whoever hears of a stored icon may end the retrieval, and this faviconer with it.
    const QPointer<Faviconer> alive(this);
    for (const auto &[tag, icon] : std::as_const(icons)) {
        if (!alive)
            return;
        store(tag, icon);
    }
}

Faviconer::StoredIcon Faviconer::storedIcon(const QByteArray &body)
{
    bool custom = false;
    const MaskedPicture picture = storedPicture(IconSet(body), &custom);
    return { picture.imagePng(), picture.maskPng(), custom };
}

void Faviconer::store(int tag, const StoredIcon &icon)
{
    const DroppedRow &row = m_downloader.Dropped().at(tag);
    // A refresh that finds no icon keeps the one the bookmark has: a site's icon missing for a
    // while is no reason to lose it.
    if (row.purpose == FetchPurpose::Refresh && !icon.custom) {
        emit iconFailed(tag);
        return;
    }
    // A row deleted while its icon was on the way is skipped; its road ends all the same.
    if (m_store.storeIcon(row.category, row.handle, icon.png, icon.maskPng, icon.custom))
        emit iconStored(tag);
    else
        emit iconFailed(tag);
}

void Faviconer::Faviconer_Failed(HttpRequest *request)
{
    request->deleteLater();
    emit iconFailed(request->tag());
}

MaskedPicture Faviconer::storedPicture(const IconSet &set, bool *custom)
{
    const MaskedPicture blank = IconSet::blankPicture();
    *custom = set.Count() != 0;
    if (!*custom)
        return blank;
    // The favicon's own colours go in, opaque, and its mask beside them: drawing them once with the
    // mask gives each pixel its true colour. (Mixed with the blank white first, partly transparent
    // edges would be mixed with white twice and come out pale.) The favicon is 16 pixels wide but
    // may be taller or shorter: its top 16 rows are kept, and rows below a shorter one stay blank
    // and transparent.
    const MaskedPicture chosen = set.Favicon();
    QImage image = blank.image();
    QImage mask = blank.mask();
    const int rows = qMin(chosen.size().height(), mask.height());
    const int columns = qMin(chosen.size().width(), mask.width());
    for (int y = 0; y < rows; ++y) {
        const auto *colours = reinterpret_cast<const QRgb *>(chosen.image().constScanLine(y));
        auto *stored = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < columns; ++x)
            stored[x] = colours[x] | 0xff000000u;
        std::copy_n(chosen.mask().constScanLine(y), columns, mask.scanLine(y));
    }
    return MaskedPicture(image, mask);
}
