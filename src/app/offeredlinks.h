#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A bookmark handed to the window from outside: by a "pellux:" link, or an address named on a second
// start's command line or in a launcher's Open.
struct OfferedBookmark {
    QString address;
    QString title; // kept until the page's own arrives; empty when none was given

    bool operator==(const OfferedBookmark &) const = default;
};

// What a link "pellux:add?url=ADDRESS&title=TITLE" (both percent-encoded) asks for, or why it is
// refused. Any web page can send such a link, so all it can ever do is add an http or https bookmark.
struct LinkReading {
    std::optional<OfferedBookmark> bookmark;
    QString refusal; // a message for the user when there is no bookmark
};

bool isPelluxLink(const QString &uri);
LinkReading readPelluxLink(const QString &link);

// A bucket of PerSecond links, refilled at PerSecond a second: a page that sends links in a loop adds
// a handful, not thousands. Times are milliseconds of one monotonic clock.
class LinkRateBound {
public:
    static constexpr int PerSecond = 5;

    // Whether one more link arriving at nowMs is let through.
    bool take(qint64 nowMs);

private:
    static constexpr qint64 LinkCost = 1000; // the bucket is counted in thousandths of a link
    qint64 m_filled = PerSecond * LinkCost;
    std::optional<qint64> m_lastMs;
};

// What a list of URIs handed over comes to: the bookmarks to add, in order, and a message for each
// refusal (a link over the bound is not read; one message counts those).
struct OpenedUris {
    QList<OfferedBookmark> bookmarks;
    QStringList refusals;
};
OpenedUris readOpenedUris(const QStringList &uris, LinkRateBound &bound, qint64 nowMs);
