/*
 * Checks how offered addresses and pellux: links become bookmarks or refusals, and how a rate
 * bound limits the links. A single link is read on its own first, then the bound is tested with
 * times passed in as plain milliseconds, so no test has to wait. The last test joins both: a mixed
 * list goes through one bound, and order, counts and refusal texts must all agree.
 */
#include "app/offeredlinks.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The link and what reading it must give. When address is null the title is not looked at; an
// accepted link without a title expects an empty one.
struct LinkCase {
    const char *link;
    const char *address; // nullptr: refused
    const char *title;
};

const LinkCase LinkCases[] = {
    { "pellux:add?url=https%3A%2F%2Fexample.org%2F&title=Example", "https://example.org/", "Example" },
    // what the bookmarklet sends: the page's own query and its "&" and "=" survive, "+" is no space
    { "pellux:add?url=http%3A%2F%2Fexample.org%2Fs%3Fa%3D1%26b%3D2&title=C%2B%2B%20%26%20Z%C3%BCrich",
        "http://example.org/s?a=1&b=2", "C++ & Zürich" },
    { "PELLUX:add?title=First&url=https://example.org/x", "https://example.org/x", "First" },
    { "pellux:add?url=example.org", "example.org", "" },
    { "pellux:add?url=https%3A%2F%2Fexample.org%2F&title=Two%0Alines", "https://example.org/", "Two lines" },
    { "pellux:add?url=file%3A%2F%2F%2Fetc%2Fpasswd", nullptr, nullptr },
    { "pellux:add?url=file:///etc/passwd", nullptr, nullptr },
    { "pellux:add?url=javascript%3Aalert(1)", nullptr, nullptr },
    { "pellux:add?url=ftp%3A%2F%2Fexample.org%2F", nullptr, nullptr },
    { "pellux:add?title=No%20address", nullptr, nullptr },
    { "pellux:add?url=", nullptr, nullptr },
    { "pellux:add", nullptr, nullptr },
    { "pellux:add?url=https://a.example/&url=https://b.example/", nullptr, nullptr },
    { "pellux:open?url=https%3A%2F%2Fexample.org%2F", nullptr, nullptr },
    { "pellux:add?url=https%3A%2F%2Fexample.org%2F%zz", nullptr, nullptr },
    { "pellux:add?url=https%3A%2F%2Fexample%20org%2F", nullptr, nullptr },
};

TEST(OfferedLinks, LinksAddOnlyOneWebAddressWithItsTitle)
{
    for (const LinkCase &c : LinkCases) {
        SCOPED_TRACE(c.link);
        const LinkReading reading = readPelluxLink(QString::fromUtf8(c.link));
        if (!c.address) {
            // A refused link yields no bookmark but does give a reason, so the caller has
            // something to tell the user.
            EXPECT_FALSE(reading.bookmark);
            EXPECT_TRUE(reading.refusal.contains(u"refused"_s)) << reading.refusal.toStdString();
            continue;
        }
        ASSERT_TRUE(reading.bookmark) << reading.refusal.toStdString();
        EXPECT_EQ(reading.bookmark->address, QString::fromUtf8(c.address));
        EXPECT_EQ(reading.bookmark->title, QString::fromUtf8(c.title));
    }
}

TEST(OfferedLinks, RefusalQuotesALongLinkShortened)
{
    // The unwanted file address makes the link refused, and its 5000 further characters would
    // swell the message if it were quoted whole.
    const QString link = u"pellux:add?url=file%3A%2F%2F%2F"_s + QString(5000, u'a');
    const QString refusal = readPelluxLink(link).refusal;
    EXPECT_LT(refusal.size(), 400);
}

TEST(OfferedLinks, BoundLetsABurstThroughThenRefillsWithTime)
{
    LinkRateBound bound;
    int taken = 0;
    // All 1000 tries carry the same time, so nothing refills between them and only the full bucket
    // can be spent.
    for (int i = 0; i < 1000; ++i)
        taken += bound.take(1000) ? 1 : 0;
    EXPECT_EQ(taken, LinkRateBound::PerSecond);
    // One link refills in 1000 / PerSecond milliseconds. If PerSecond were 10, that is 100 ms: at
    // 1099 there is not yet a whole link, at 1199 there is one but not two, so the second try at
    // 1199 fails.
    EXPECT_FALSE(bound.take(1000 + 1000 / LinkRateBound::PerSecond - 1));
    EXPECT_TRUE(bound.take(1000 + 2 * 1000 / LinkRateBound::PerSecond - 1));
    EXPECT_FALSE(bound.take(1000 + 2 * 1000 / LinkRateBound::PerSecond - 1));
    // a long pause fills the bucket, never past its size
    taken = 0;
    // An hour would refill far more than the bucket holds. The 100 tries have to outnumber
    // PerSecond, or a bucket filled past its size would go unnoticed.
    for (int i = 0; i < 100; ++i)
        taken += bound.take(3'600'000) ? 1 : 0;
    EXPECT_EQ(taken, LinkRateBound::PerSecond);
}

TEST(OfferedLinks, OpenedUrisKeepOrderBoundOnlyLinksAndTellEveryRefusal)
{
    LinkRateBound bound;
    QStringList uris { u"https://first.example/"_s, u"pellux:add?url=https%3A%2F%2Flink.example%2F&title=Link"_s,
        u"file:///etc/passwd"_s, u"javascript:alert(1)"_s, u"pellux:add?url=javascript%3Aalert(1)"_s };
    for (int i = 0; i < 1000; ++i)
        uris.append(u"pellux:add?url=https%3A%2F%2Fburst.example%2F"_s + QString::number(i));
    uris.append(u"https://last.example/"_s);

    // The whole list is read at time 0, so the bucket does not refill along the way.
    const OpenedUris opened = readOpenedUris(uris, bound, 0);

    // two links of the bucket went to the first link and the refused one
    const int burstTaken = LinkRateBound::PerSecond - 2;
    // The three besides the burst are the two plain addresses and the first link. The last plain
    // address comes after the bucket is empty and still passes, as only links count against it.
    ASSERT_EQ(opened.bookmarks.size(), 3 + burstTaken);
    EXPECT_EQ(opened.bookmarks.first(), (OfferedBookmark { u"https://first.example/"_s, {} }));
    EXPECT_EQ(opened.bookmarks.at(1), (OfferedBookmark { u"https://link.example/"_s, u"Link"_s }));
    EXPECT_EQ(opened.bookmarks.at(2).address, u"https://burst.example/0"_s);
    EXPECT_EQ(opened.bookmarks.last(), (OfferedBookmark { u"https://last.example/"_s, {} }));
    // Three addresses are refused one by one, and the links over the bound share a single message.
    // If PerSecond were 10, 8 burst links would pass and that message would start with 992.
    ASSERT_EQ(opened.refusals.size(), 4);
    EXPECT_TRUE(opened.refusals.at(0).contains(u"file:///etc/passwd"_s));
    EXPECT_TRUE(opened.refusals.at(1).contains(u"javascript:alert(1)"_s));
    EXPECT_TRUE(
        opened.refusals.last().startsWith(QString::number(1000 - burstTaken) + u" pellux: links were refused"_s))
        << opened.refusals.last().toStdString();
}

} // namespace
