/*
 * Sorts URIs handed over from outside into bookmarks to add and refusal messages. A "pellux:" link
 * must first pass the rate bound and is then parsed; a plain web address skips both steps, and
 * anything else is refused. The bound keeps its state between calls, so the caller passes in the
 * same one each time.
 */
#include "app/offeredlinks.h"

#include "web/address.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString LinkScheme = u"pellux"_s;
const QString LinkForm = u"pellux:add?url=ADDRESS&title=TITLE"_s;

// Whatever a page put in a link is quoted in the message, but not at any length.
QString quoted(const QString &text)
{
    constexpr int Shown = 120;
    return u"“"_s + (text.size() > Shown ? text.left(Shown) + u"…"_s : text) + u"”"_s;
}

LinkReading refused(const QString &message)
{
    return { std::nullopt, message };
}

} // namespace

bool isPelluxLink(const QString &uri)
{
    return uri.startsWith(LinkScheme + u':', Qt::CaseInsensitive);
}

LinkReading readPelluxLink(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(LinkScheme, Qt::CaseInsensitive) != 0 || url.path() != u"add"_s)
        return refused(
            u"The link %1 was refused: Pellux reads only links of the form %2."_s.arg(quoted(link), LinkForm));
    const QUrlQuery query(url);
    // Asking for all values lets a repeated url= be refused instead of one being picked silently.
    const QStringList addresses = query.allQueryItemValues(u"url"_s, QUrl::FullyDecoded);
    if (addresses.size() != 1 || addresses.first().trimmed().isEmpty())
        return refused(u"The link %1 was refused: it must name one address (url=ADDRESS)."_s.arg(quoted(link)));
    const QString address = addresses.first().trimmed();
    if (!isTypedWebAddress(address))
        return refused(
            u"The link %1 was refused: %2 is no http or https address."_s.arg(quoted(link), quoted(address)));
    return { OfferedBookmark { address, query.queryItemValue(u"title"_s, QUrl::FullyDecoded).simplified() }, {} };
}

bool LinkRateBound::take(qint64 nowMs)
{
    // From an empty bucket, 300 ms bring 300 × 5 = 1500: one link passes and 500 stays. The cap is
    // 5000, five links, however long the pause.
    if (m_lastMs)
        m_filled = std::min(PerSecond * LinkCost, m_filled + (nowMs - *m_lastMs) * PerSecond);
    // Stored even when the link is refused, or the same stretch of time would be credited twice.
    m_lastMs = nowMs;
    if (m_filled < LinkCost)
        return false;
    m_filled -= LinkCost;
    return true;
}

OpenedUris readOpenedUris(const QStringList &uris, LinkRateBound &bound, qint64 nowMs)
{
    OpenedUris opened;
    int overBound = 0;
    for (const QString &uri : uris) {
        if (isPelluxLink(uri)) {
            // Asked before the link is read, so malformed links use up the bound as well.
            if (!bound.take(nowMs)) {
                ++overBound;
                continue;
            }
            LinkReading reading = readPelluxLink(uri);
            if (reading.bookmark)
                opened.bookmarks.append(*reading.bookmark);
            else
                opened.refusals.append(reading.refusal);
        } else if (isTypedWebAddress(uri.trimmed())) {
            opened.bookmarks.append({ uri.trimmed(), {} });
        } else {
            opened.refusals.append(
                u"%1 was refused: Pellux takes only http and https addresses and pellux: links."_s.arg(quoted(uri)));
        }
    }
    if (overBound > 0)
        opened.refusals.append(
            u"%1 pellux: %2 refused: Pellux takes at most %3 a second."_s.arg(QString::number(overBound),
                overBound == 1 ? u"link was"_s : u"links were"_s, QString::number(LinkRateBound::PerSecond)));
    return opened;
}
