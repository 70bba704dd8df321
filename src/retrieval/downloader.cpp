/*
 * Fetches pages for bookmarks and writes the outcome to the store. Each job is a row in m_dropped,
 * and its index travels as the request's tag, so a reply finds its bookmark's category and handle
 * again. A reply or failure first passes redirect and link-health handling, then the store is
 * updated, and signals carrying the row number report the result. A store write that returns false
 * ends the job as failed, whatever the network said.
 */
#include "retrieval/downloader.h"

#include "retrieval/linkhealth.h"
#include "store/bookmarkstore.h"
#include "web/basepath.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QVariantMap>

using namespace Qt::Literals::StringLiterals;

namespace {

// Takes the place of the network's own reason when a store write returns false.
const QString RowGone = u"The bookmark was deleted while its page was on the way"_s;

} // namespace

Downloader::Downloader(BookmarkStore &store, HttpClient &client, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_client(client)
{
}

int Downloader::Download(const QString &address, const QString &category, const IntakeFields &known)
{
    // The row comes first because the placeholder is stored under its handle. If the insert fails,
    // no request starts and the row stays in the list unused.
    const int row = Redimmer(category);
    if (!m_store.insertPlaceholder(category, m_dropped.at(row).handle, address, known))
        return -1;
    fetch(row, address);
    return row;
}

int Downloader::Refetch(const QString &address, const QString &category, const QString &handle, FetchPurpose purpose)
{
    const int row = addRow({ handle, category, purpose });
    fetch(row, address);
    return row;
}

int Downloader::Redimmer(const QString &category)
{
    // The current size is the index addRow is about to give, so the handle ends in its own row
    // number.
    return addRow({ makeHandle(int(m_dropped.size())), category });
}

int Downloader::addRow(const DroppedRow &row)
{
    // Both containers grow together and the shown methods remove nothing, so one row number fits
    // both for as long as a request runs.
    m_dropped.append(row);
    m_tags.append();
    return int(m_dropped.size()) - 1;
}

void Downloader::fetch(int row, const QString &address)
{
    // A check wants the status alone: the transfer ends with the final head.
    HttpRequest *request = m_dropped.at(row).purpose == FetchPurpose::Check ? m_client.createRequest(row, 0, this)
                                                                            : m_client.createPageRequest(row, this);
    // Both handlers are connected before get() starts the transfer, so no early signal is lost.
    connect(request, &HttpRequest::pageReceived, this,
        [this, request](const HttpResponse &response) { HTTPMain_PageReceived(request, response); });
    connect(request, &HttpRequest::failed, this,
        [this, request](const QString &reason) { HTTPMain_Failed(request, reason); });
    request->get(address);
}

QString Downloader::makeHandle(int row)
{
    // The wall-clock reading, free of time-zone rules: both ends are taken as if they were UTC.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime wallClock(now.date(), now.time(), Qt::UTC);
    const QDateTime epoch(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC);
    // The parts are joined as text, not added: 3800000000 seconds, random 417 and row 2 give
    // "38000000004172". The upper bound of 1000 is exclusive, so the random part has three digits.
    return QString::number(epoch.secsTo(wallClock)) + QString::number(QRandomGenerator::global()->bounded(100, 1000))
        + QString::number(row);
}

void Downloader::HTTPMain_PageReceived(HttpRequest *request, const HttpResponse &response)
{
    switch (request->followRedirect(response)) {
    case HttpRequest::Redirect::Followed:
        // The same request carries on to the new target and will signal again, so it is neither
        // deleted nor reported yet.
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
    const QString deadReason = LinkHealth::deadReason(response);
    if (m_dropped.at(row).purpose == FetchPurpose::Check) {
        // A dead link still counts as a handled check; the verdict itself goes out through
        // pageChecked. Only a failed store write makes the check fail.
        if (recordHealth(row, deadReason, response.primaryIp))
            emit pageHandled(row);
        else
            emit downloadFailed(row, RowGone);
        return;
    }
    if (!deadReason.isEmpty()) {
        missPage(row, deadReason, deadReason, response.primaryIp);
        return;
    }
    // Only a page served as asked for speaks for the bookmark: an error page's title names the error.
    const QString base = PageBasePath(response.url);
    // Integer division picks out the 2xx range: 206 / 100 is 2, so the page is stored, while 403 /
    // 100 is 4, so only the health is recorded, without a dead reason, and the title settled.
    const bool written = response.status / 100 == 2 ? takePage(row, response, base)
                                                    : recordHealth(row, {}, response.primaryIp) && settleTitle(row);
    if (!written) {
        emit downloadFailed(row, RowGone);
        return;
    }
    emit iconRequested(row, base + u"favicon.ico"_s);
    emit pageHandled(row);
}

void Downloader::HTTPMain_Failed(HttpRequest *request, const QString &reason)
{
    // Deletion waits for the event loop, so the tag and failure can still be read below.
    request->deleteLater();
    const int row = request->tag();
    // A failure that is no fault of the site (the proxy's, this machine's, one of our bounds')
    // leaves its health as it was.
    if (!LinkHealth::speaksOfTheSite(request->failure())) {
        emit downloadFailed(row, settleTitle(row) ? reason : RowGone);
        return;
    }
    missPage(row, LinkHealth::deadReason(request->failure(), reason), reason);
}

void Downloader::missPage(int row, const QString &deadReason, const QString &reason, const QString &ipAddress)
{
    // The title is settled only if the health was recorded, and pageChecked therefore goes out
    // before downloadFailed.
    const bool written = recordHealth(row, deadReason, ipAddress) && settleTitle(row);
    emit downloadFailed(row, written ? reason : RowGone);
}

bool Downloader::settleTitle(int row)
{
    const DroppedRow &dropped = m_dropped.at(row);
    // Purposes other than Add succeed here without touching the store.
    return dropped.purpose != FetchPurpose::Add || m_store.settlePlaceholder(dropped.category, dropped.handle);
}

bool Downloader::recordHealth(int row, const QString &deadReason, const QString &ipAddress)
{
    const DroppedRow &dropped = m_dropped.at(row);
    if (!m_store.recordCheck(dropped.category, dropped.handle, QDateTime::currentDateTimeUtc(), deadReason, ipAddress))
        return false;
    // Sent only after the store has accepted the result; an empty deadReason means the link was
    // not found dead.
    emit pageChecked(row, deadReason);
    return true;
}

bool Downloader::takePage(int row, const HttpResponse &response, const QString &base)
{
    // Fills this row's slots in m_tags, which are read back just below, so the row must have been
    // added before.
    GetPageTags(response.body, response.header("Content-Type"), response.truncated, row, m_tags);
    const DroppedRow &dropped = m_dropped.at(row);
    const PageFields page { m_tags.Title.at(row), m_tags.Keywords.at(row), m_tags.Description.at(row), base,
        QDateTime::currentDateTimeUtc(), response.primaryIp };
    // False too when the bookmark was deleted while its page was on the way.
    if (!m_store.updatePage(dropped.category, dropped.handle, page))
        return false;
    // The update above already carried the time and address of the visit, so recordHealth is not
    // called on this path and the signal is sent from here.
    emit pageChecked(row, {});
    return true;
}
