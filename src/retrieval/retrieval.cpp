/*
 * Joins the signals of the downloader and the faviconer into one road per bookmark, known by its
 * download row. start enters the row as unfinished and its table and handle as under way; finish
 * takes both out, whichever step ended the road. The first road switches on the store's grouped
 * writes and the commit timer, and the end of the last one switches them off.
 */
#include "retrieval/retrieval.h"

#include "store/bookmarkstore.h"

namespace {

// How long fetched pages and icons may wait to be committed together. A bulk fetch writes a
// few dozen in that time; a crash loses at most these, and their bookmarks keep their placeholders.
constexpr int CommitIntervalMs = 50;

} // namespace

// Members are built in the order the header declares them: the client comes first and goes last,
// because the downloader and the faviconer are both given a reference to it.
Retrieval::Retrieval(BookmarkStore &store, const HttpClient::Options &options, QObject *parent)
    : QObject(parent)
    , m_client(options)
    , m_downloader(store, m_client)
    , m_faviconer(store, m_client, m_downloader)
    , m_store(store)
{
    // This does not end the road: pageHandled does so for a check, an icon signal or
    // downloadFailed for the others.
    connect(&m_downloader, &Downloader::pageChecked, this, [this](int tag, const QString &deadReason) {
        emit checked(tag, deadReason);
        emit bookmarkChanged(tag);
    });
    connect(&m_downloader, &Downloader::pageHandled, this, [this](int tag) {
        emit bookmarkChanged(tag);
        if (m_downloader.Dropped().at(tag).purpose == FetchPurpose::Check)
            finish(tag);
    });
    // The failure must be told before the road ends, since ImportTally marks it on the first
    // signal and counts it on the second.
    connect(&m_downloader, &Downloader::downloadFailed, this, [this](int tag, const QString &reason) {
        emit pageFailed(tag, reason);
        finish(tag);
    });
    connect(&m_faviconer, &Faviconer::iconStored, this, [this](int tag) {
        emit bookmarkChanged(tag);
        finish(tag);
    });
    connect(&m_faviconer, &Faviconer::iconFailed, this, &Retrieval::finish);
    m_commitTicks.setInterval(CommitIntervalMs);
    connect(&m_commitTicks, &QTimer::timeout, this, [this] { m_store.commitGroupedWrites(); });
}

Retrieval::~Retrieval()
{
    // The store is only referenced and may live on; if roads are cut short here, the timer that
    // commits its grouped writes goes away with this object.
    m_store.setWritesGrouped(false);
}

int Retrieval::Download(const QString &address, const QString &category, const IntakeFields &known)
{
    const int tag = m_downloader.Download(address, category, known);
    return tag < 0 ? tag : start(tag);
}

QList<int> Retrieval::Refresh(const QString &table, const QStringList &handles)
{
    QList<int> tags;
    for (const QString &handle : handles) {
        // A handle listed twice is fetched once, because start has entered it by the time the
        // second one is looked at.
        if (isUnderWay(table, handle))
            continue;
        const BookmarkDetails bookmark = m_store.details(table, handle);
        if (bookmark.found)
            tags << start(m_downloader.Refetch(bookmark.address, table, handle, FetchPurpose::Refresh));
    }
    return tags;
}

int Retrieval::Check(const QString &table, const QString &handle, const QString &address)
{
    if (isUnderWay(table, handle))
        return -1;
    return start(m_downloader.Refetch(address, table, handle, FetchPurpose::Check));
}

bool Retrieval::isUnderWay(const QString &table, const QString &handle) const
{
    return m_underWay.contains({ table, handle });
}

Retrieval::Key Retrieval::keyOf(int tag) const
{
    const DroppedRow &row = m_downloader.Dropped().at(tag);
    return { row.category, row.handle };
}

int Retrieval::start(int tag)
{
    if (m_unfinished.isEmpty()) {
        m_store.setWritesGrouped(true);
        m_commitTicks.start();
    }
    // The tag has to be in before the fetch reports its end, as finish passes over tags it does
    // not know.
    m_unfinished.insert(tag);
    m_underWay.insert(keyOf(tag));
    return tag;
}

void Retrieval::finish(int tag)
{
    if (!m_unfinished.remove(tag))
        return;
    m_underWay.remove(keyOf(tag));
    if (m_unfinished.isEmpty()) {
        m_commitTicks.stop();
        m_store.setWritesGrouped(false);
    }
    emit finished(tag);
    // Asked again because a listener to finished may have started another road; allFinished then
    // waits for that one.
    if (m_unfinished.isEmpty())
        emit allFinished();
}
