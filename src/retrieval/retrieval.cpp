#include "retrieval/retrieval.h"

Retrieval::Retrieval(BookmarkStore &store, const HttpClient::Options &options, QObject *parent)
    : QObject(parent)
    , m_client(options)
    , m_downloader(store, m_client)
    , m_faviconer(store, m_client, m_downloader)
{
    connect(&m_downloader, &Downloader::pageHandled, this, &Retrieval::bookmarkChanged);
    connect(&m_downloader, &Downloader::downloadFailed, this, [this](int tag, const QString &reason) {
        emit pageFailed(tag, reason);
        finish(tag);
    });
    connect(&m_faviconer, &Faviconer::iconStored, this, [this](int tag) {
        emit bookmarkChanged(tag);
        finish(tag);
    });
    connect(&m_faviconer, &Faviconer::iconFailed, this, &Retrieval::finish);
}

int Retrieval::Download(const QString &address, const QString &category, const QString &note)
{
    const int tag = m_downloader.Download(address, category, note);
    m_unfinished.insert(tag);
    return tag;
}

void Retrieval::finish(int tag)
{
    if (!m_unfinished.remove(tag))
        return;
    emit finished(tag);
    if (m_unfinished.isEmpty())
        emit allFinished();
}
