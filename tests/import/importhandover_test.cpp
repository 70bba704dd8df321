/*
 * Checks that a handover queues what an import gives it and passes it on from the event loop, in
 * slices and in order. The steps given to its constructor write into a Recorded, whose list then
 * shows how bookmarks and ends followed each other.
 */
#include "import/importhandover.h"
#include "support/eventwait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Three full slices and part of a fourth, so one import cannot pass in a single turn.
constexpr int Count = 3 * ImportHandover::SliceItems + 7;

// What the handover passed on, in order: "address>category" for a bookmark, "end N" for an end.
struct Recorded {
    QStringList steps;

    // The steps keep a pointer to this object, so it must outlive the handover, whose destructor
    // still calls them.
    ImportHandover::Steps recorder()
    {
        return {
            [this](const ImportedBookmark &b, const QString &category) { steps << b.address + u'>' + category; },
            [this](int categories) { steps << u"end %1"_s.arg(categories); },
        };
    }
};

void addImport(ImportHandover &handover, const QString &category)
{
    for (int i = 0; i < Count; ++i)
        handover.add({ u"https://site%1.test/"_s.arg(i), {} }, category);
    handover.end(1);
}

} // namespace

TEST(ImportHandover, PassesBookmarksOnASliceAtATimeInOrderEachEndAfterItsLast)
{
    Recorded recorded;
    ImportHandover handover(recorded.recorder());
    addImport(handover, u"A"_s);
    addImport(handover, u"B"_s);
    EXPECT_TRUE(recorded.steps.isEmpty()) << "nothing is written before the event loop runs";

    QCoreApplication::processEvents();
    EXPECT_GT(recorded.steps.size(), 0);
    EXPECT_LE(recorded.steps.size(), ImportHandover::SliceItems) << "one turn of the event loop, one slice";

    ASSERT_TRUE(waitUntil([&] { return handover.pending() == 0; }));
    ASSERT_EQ(recorded.steps.size(), 2 * (Count + 1));
    EXPECT_EQ(recorded.steps.first(), u"https://site0.test/>A"_s);
    // A's bookmarks fill places 0 to Count - 1, its end is at Count and B starts at Count + 1.
    EXPECT_EQ(recorded.steps.at(Count - 1), u"https://site%1.test/>A"_s.arg(Count - 1));
    EXPECT_EQ(recorded.steps.at(Count), u"end 1"_s);
    EXPECT_EQ(recorded.steps.at(Count + 1), u"https://site0.test/>B"_s);
    EXPECT_EQ(recorded.steps.last(), u"end 1"_s);
}

TEST(ImportHandover, WhatIsWaitingWhenItGoesIsPassedOnAtOnce)
{
    Recorded recorded;
    auto handover = std::make_unique<ImportHandover>(recorded.recorder());
    addImport(*handover, u"A"_s);
    QCoreApplication::processEvents();
    // At most one slice has gone by now; the destructor has to pass on the rest.
    handover.reset();
    ASSERT_EQ(recorded.steps.size(), Count + 1);
    EXPECT_EQ(recorded.steps.last(), u"end 1"_s);
}
