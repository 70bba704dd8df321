#include "retrieval/downloader.h"

#include "store/bookmarkstore.h"
#include "web/basepath.h"
#include "web/pagetext.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QVariantMap>

using namespace Qt::Literals::StringLiterals;

Downloader::Downloader(BookmarkStore &store, HttpClient &client, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_client(client)
{
}

int Downloader::Download(const QString &address, const QString &category, const QString &note)
{
    const int row = Redimmer(category);
    HttpRequest *request = m_client.createPageRequest(row, this);
    connect(request, &HttpRequest::pageReceived, this,
        [this, request](const HttpResponse &response) { HTTPMain_PageReceived(request, response); });
    connect(request, &HttpRequest::failed, this,
        [this, request](const QString &reason) { HTTPMain_Failed(request, reason); });

    m_store.insertPlaceholder(category, m_dropped.at(row).handle, address, note);
    request->get(address);
    return row;
}

int Downloader::Redimmer(const QString &category)
{
    const int row = int(m_dropped.size());
    m_dropped.append({ makeHandle(row), category });
    m_tags.append();
    return row;
}

QString Downloader::makeHandle(int row)
{
    // The wall-clock reading, free of time-zone rules: both ends are taken as if they were UTC.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime wallClock(now.date(), now.time(), Qt::UTC);
    const QDateTime epoch(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC);
    return QString::number(epoch.secsTo(wallClock)) + QString::number(QRandomGenerator::global()->bounded(100, 1000))
        + QString::number(row);
}

void Downloader::HTTPMain_PageReceived(HttpRequest *request, const HttpResponse &response)
{
    switch (request->followRedirect(response)) {
    case HttpRequest::Redirect::Followed:
        return;
    case HttpRequest::Redirect::Refused:
        HTTPMain_Failed(request,
            response.location.isEmpty() ? u"A redirect without a target"_s : u"Too many redirects"_s);
        return;
    case HttpRequest::Redirect::None:
        break;
    }

    const int row = request->tag();
    request->deleteLater();
    const QString base = BasePath(response.url);
    GetTags(decodePage(response.body, response.header("Content-Type"), response.truncated).trimmed(), row, m_tags);
    if (!writePage(row, base)) {
        emit downloadFailed(row, u"The bookmark was deleted while its page was on the way"_s);
        return;
    }
    emit iconRequested(row, base + u"favicon.ico"_s);
    emit pageHandled(row);
}

void Downloader::HTTPMain_Failed(HttpRequest *request, const QString &reason)
{
    request->deleteLater();
    emit downloadFailed(request->tag(), reason);
}

bool Downloader::writePage(int row, const QString &base)
{
    const DroppedRow &dropped = m_dropped.at(row);
    // False too when the bookmark was deleted while its page was on the way.
    const PageFields page { m_tags.Title.at(row), m_tags.Keywords.at(row), m_tags.Description.at(row), base };
    return m_store.updatePage(dropped.category, dropped.handle, page);
}
