/*
 * Checks merge() on two documents and an optional common base, then the byte form that serialize()
 * writes and parseDocument() reads. The first test is a table: each case pairs a local and a
 * remote state with a function that judges the surviving bookmark, and the loop adds the checks
 * that hold for every case, on tombstones, on swapped sides and on repeated merges. The tests
 * after it build their documents by hand for matters of handles, categories and damaged bytes.
 */
#include "documents.h"

#include "sync/merge.h"

#include <gtest/gtest.h>

#include <functional>

using namespace documents;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString H = u"h1"_s;

// A document in which the bookmark is gone but its deletion is remembered. The category stays
// listed, so a case built on this differs from the base in the bookmark alone.
SyncDocument deleted(const QString &handle, qint64 at)
{
    SyncDocument document;
    document.tombstones.insert(handle, at);
    document.categories.insert(u"Work"_s);
    return document;
}

// Visits are counted per name in the map, and the last visit is set separately; neither goes
// through the timed fields that edited() changes.
SyncBookmark withVisits(SyncBookmark bookmark, QMap<QString, qint64> visits, qint64 lastVisit)
{
    bookmark.visits = std::move(visits);
    bookmark.lastVisit = lastVisit;
    return bookmark;
}

struct FieldCase {
    const char *name;
    SyncDocument local;
    SyncDocument remote;
    // What the bookmark holds afterwards; nullopt: it is deleted.
    std::function<void(const std::optional<SyncBookmark> &, const QList<Conflict> &)> expect;
};

} // namespace

TEST(Merge, FieldByFieldAgainstTheBase)
{
    // The state both sides started from: title "Old" at time 100, three visits counted under "A",
    // last visit 50. Each case changes a copy of it, so what differs from it counts as an edit.
    const SyncBookmark base = withVisits(bookmark(u"https://a.example/"_s, u"Old"_s, 100), { { u"A"_s, 3 } }, 50);
    const SyncDocument common = holding(H, base);
    // Makes the check for cases without a conflict: the given title survives and the note stays
    // empty, with no conflict text added. The inner lambda copies the title, because it runs long
    // after titled() has returned.
    const auto titled = [](const QString &title) {
        return [title](const std::optional<SyncBookmark> &kept, const QList<Conflict> &conflicts) {
            ASSERT_TRUE(kept);
            EXPECT_EQ(kept->text(Field::Title), title);
            EXPECT_TRUE(conflicts.isEmpty());
            EXPECT_EQ(kept->text(Field::Note), QString());
        };
    };
    const QList<FieldCase> cases {
        { "edited here only", holding(H, edited(base, Field::Title, u"Mine"_s, 200)), common, titled(u"Mine"_s) },
        { "edited there only", common, holding(H, edited(base, Field::Title, u"Theirs"_s, 200)), titled(u"Theirs"_s) },
        { "edited on both: the later wins, the other is kept", holding(H, edited(base, Field::Title, u"Mine"_s, 300)),
            holding(H, edited(base, Field::Title, u"Theirs"_s, 200)),
            [](const std::optional<SyncBookmark> &kept, const QList<Conflict> &conflicts) {
                ASSERT_TRUE(kept);
                EXPECT_EQ(kept->text(Field::Title), u"Mine"_s);
                // The edit at 300 beats the one at 200, and the losing title goes into the note.
                // The note was empty before, so its text starts with the line break that separates
                // the addition.
                EXPECT_EQ(kept->text(Field::Note), u"\n[Sync conflict: the other title was \"Theirs\"]"_s);
                ASSERT_EQ(conflicts.size(), 1);
                EXPECT_EQ(conflicts.first(), (Conflict { H, Field::Title, u"Mine"_s, u"Theirs"_s }));
            } },
        { "two notes: the later wins, the other is appended", holding(H, edited(base, Field::Note, u"mine"_s, 200)),
            holding(H, edited(base, Field::Note, u"theirs"_s, 300)),
            [](const std::optional<SyncBookmark> &kept, const QList<Conflict> &conflicts) {
                ASSERT_TRUE(kept);
                // Here the note itself is in conflict: the later text, from 300, comes first and
                // the earlier one is appended after a line break.
                EXPECT_EQ(kept->text(Field::Note), u"theirs\n[Sync conflict: the other note was \"mine\"]"_s);
                EXPECT_EQ(conflicts.size(), 1);
            } },
        { "edited on both, different fields", holding(H, edited(base, Field::Title, u"Mine"_s, 200)),
            holding(H, edited(base, Field::Category, u"Home"_s, 300)),
            [](const std::optional<SyncBookmark> &kept, const QList<Conflict> &conflicts) {
                // Each field was changed on one side only, so both edits are taken although their
                // times differ, and nothing is reported.
                ASSERT_TRUE(kept);
                EXPECT_EQ(kept->text(Field::Title), u"Mine"_s);
                EXPECT_EQ(kept->text(Field::Category), u"Home"_s);
                EXPECT_TRUE(conflicts.isEmpty());
            } },
        { "edit here beats a later delete there", holding(H, edited(base, Field::Title, u"Mine"_s, 200)),
            deleted(H, 900), titled(u"Mine"_s) },
        { "edit there beats a delete here", deleted(H, 900), holding(H, edited(base, Field::Favourite, true, 200)),
            [](const std::optional<SyncBookmark> &kept, const QList<Conflict> &) {
                // The edit at 200 is older than the deletion at 900 and still wins: a change since
                // the base outweighs a deletion whatever the times.
                ASSERT_TRUE(kept);
                EXPECT_TRUE(kept->at(Field::Favourite).value.toBool());
            } },
        { "deleted here, unchanged there", deleted(H, 200), common,
            [](const std::optional<SyncBookmark> &kept, const QList<Conflict> &) { EXPECT_FALSE(kept); } },
        { "deleted on both", deleted(H, 200), deleted(H, 300),
            [](const std::optional<SyncBookmark> &kept, const QList<Conflict> &) { EXPECT_FALSE(kept); } },
        { "absent there without a tombstone: sent again", common, SyncDocument {}, titled(u"Old"_s) },
        { "visits add up, the last visit is the later", holding(H, withVisits(base, { { u"A"_s, 5 } }, 70)),
            holding(H, withVisits(base, { { u"A"_s, 3 }, { u"B"_s, 4 } }, 60)),
            [](const std::optional<SyncBookmark> &kept, const QList<Conflict> &) {
                ASSERT_TRUE(kept);
                // "A" stands at 5 here and 3 there, and "B" at 4 there only. The total is 5 + 4 =
                // 9, not the 12 that adding every count would give, since the three visits in the
                // base are common to both sides.
                EXPECT_EQ(kept->totalVisits(), 9);
                EXPECT_EQ(kept->lastVisit, 70);
            } },
    };
    for (const FieldCase &test : cases) {
        SCOPED_TRACE(test.name);
        const MergeResult once = merge(test.local, test.remote, common);
        const auto kept
            = once.merged.bookmarks.contains(H) ? std::optional(once.merged.bookmarks.value(H)) : std::nullopt;
        // A failed ASSERT inside the function leaves that function only, so the checks below run
        // for the case all the same.
        test.expect(kept, once.conflicts);
        // A bookmark is either kept or remembered as deleted. Having both or neither would fail
        // here.
        EXPECT_EQ(once.merged.tombstones.contains(H), !kept);
        // The same states merged again, or the other way round, give the same.
        EXPECT_EQ(merge(test.remote, test.local, common).merged, once.merged);
        // The base stays the old one, as for a machine that merges again before it has recorded
        // the result. Edits already merged must not count twice, so neither visits nor conflict
        // notes may grow.
        EXPECT_EQ(merge(once.merged, test.remote, common).merged, once.merged);
        EXPECT_EQ(merge(test.local, once.merged, common).merged, once.merged);
    }
}

TEST(Merge, FirstSyncMatchesBookmarksByAddressWithinACategory)
{
    // L1 and the remote A9 share address and category and should become one. L2 has the same
    // address but lies in "Home", so it must stay apart.
    SyncDocument local = holding(u"L1"_s, bookmark(u"https://same.example/"_s, u"Here"_s, 100));
    local.bookmarks.insert(
        u"L2"_s, edited(bookmark(u"https://same.example/"_s, u"Other"_s, 100), Field::Category, u"Home"_s, 100));
    local.categories.insert(u"Home"_s);
    const SyncDocument remote = holding(u"A9"_s, bookmark(u"https://same.example/"_s, u"Here"_s, 200));

    // No base at all stands for a first sync, unlike the empty document that the next test passes.
    const MergeResult result = merge(local, remote, std::nullopt);
    EXPECT_EQ(result.merged.bookmarks.keys(), (QStringList { u"A9"_s, u"L2"_s }));
    // The remote handle is kept, and the rename tells the caller which local bookmark has to take
    // it over.
    EXPECT_EQ(result.localRenames, (QMap<QString, QString> { { u"L1"_s, u"A9"_s } }));
    // L1 disappears through a rename, not a deletion, so it must leave no tombstone.
    EXPECT_TRUE(result.merged.tombstones.isEmpty());
}

TEST(Merge, TwoBookmarksMadeApartUnderOneHandleBothStay)
{
    const SyncDocument local = holding(H, bookmark(u"https://a.example/"_s, u"A"_s, 100));
    const SyncDocument remote = holding(H, bookmark(u"https://b.example/"_s, u"B"_s, 100));
    // The base does not hold the handle, so these are two separate bookmarks that happen to share
    // it, not two edits of one.
    const MergeResult result = merge(local, remote, SyncDocument {});
    ASSERT_EQ(result.localRenames.size(), 1);
    const QString moved = result.localRenames.value(H);
    // The lists are compared in order, so the new handle must also come after "h1" in keys().
    EXPECT_EQ(result.merged.bookmarks.keys(), (QStringList { H, moved }));
    EXPECT_EQ(result.merged.bookmarks.value(H).text(Field::Address), u"https://b.example/"_s);
    EXPECT_EQ(result.merged.bookmarks.value(moved).text(Field::Address), u"https://a.example/"_s);
    // The local side still uses the old handle here, as if the rename had not been carried out.
    // Merging again must not produce a third bookmark.
    EXPECT_EQ(merge(local, result.merged, SyncDocument {}).merged, result.merged);
}

TEST(Merge, ACategoryMadeOnBothIsOne_OneDeletedStaysWhileItHoldsBookmarks)
{
    // The local side lists "Kept", through its bookmark, along with "New" and "Gone". The remote
    // side deleted both "Gone" and "Kept" at 200, so the two differ only in that "Kept" still
    // holds a bookmark.
    SyncDocument local
        = holding(H, edited(bookmark(u"https://a.example/"_s, u"A"_s, 100), Field::Category, u"Kept"_s, 100));
    local.categories += { u"New"_s, u"Gone"_s };
    SyncDocument remote;
    remote.categories = { u"New"_s };
    remote.deletedCategories = { { u"Gone"_s, 200 }, { u"Kept"_s, 200 } };
    SyncDocument base;
    base.categories = { u"Gone"_s, u"Kept"_s };

    const SyncDocument merged = merge(local, remote, base).merged;
    EXPECT_EQ(merged.categories, (QSet<QString> { u"New"_s, u"Kept"_s }));
    // "Kept" must also leave the list of deletions, or it would be listed as present and deleted
    // at once.
    EXPECT_EQ(merged.deletedCategories.keys(), QStringList { u"Gone"_s });
}

TEST(SyncDocument, SameStateSameBytes_DamageRefused)
{
    // The title has a letter outside ASCII and the time does not fit in 32 bits; both must come
    // through the round trip unchanged.
    SyncDocument document = holding(H,
        withVisits(
            bookmark(u"https://a.example/"_s, u"Ä title"_s, 1'702'000'000'123), { { u"dev"_s, 2 } }, 1'702'000'000));
    document.tombstones.insert(u"gone"_s, 5);
    const QByteArray bytes = serialize(document);
    QString error;
    const std::optional<SyncDocument> read = parseDocument(bytes, &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(*read, document);
    // Writing the parsed document again must give identical bytes, so equal states can be compared
    // as bytes.
    EXPECT_EQ(serialize(*read), bytes);

    QByteArray altered = bytes;
    // The replacement has the same length and leaves the structure intact, so only a check over
    // the content itself can notice it.
    altered.replace("a.example", "b.example");
    for (const QByteArray &damaged : { bytes.left(bytes.size() - 10), altered, QByteArray() }) {
        // Cleared for each input, so that a message left from the previous one cannot satisfy the
        // check below.
        error.clear();
        EXPECT_FALSE(parseDocument(damaged, &error));
        EXPECT_TRUE(error.contains(u"damaged or cut short"_s)) << error.toStdString();
    }
}
