/*
 * Checks how BookmarkStore keeps bookmarks as rows of category tables, from the placeholder row
 * through page data and icon to editing, marking, moving, copying and deleting. Tests that need a
 * working database build their own Fixture or MoveFixture, so no row carries over from one test to
 * another. They act through the store and read the result back either through the store or
 * straight from the Database, where raw columns and NULLs can be seen. The store finds a bookmark
 * by table name and handle, and a write to a handle that is not there has to report failure rather
 * than create a row.
 */
#include "store/bookmarkstore.h"
#include "store/categorylist.h"
#include "tempdatabase.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Makes a square of one colour. In the mask, grey 0 shows the picture and 255 makes it
// transparent, so the default mask leaves the whole square visible.
MaskedPicture solid(QRgb colour, int size = 16, int maskGrey = 0)
{
    QImage image(size, size, QImage::Format_ARGB32);
    // fill() writes the raw pixel value. The colours used here come from qRgb(), which sets alpha
    // to 255, so the picture itself is opaque.
    image.fill(colour);
    QImage mask(size, size, QImage::Format_Grayscale8);
    mask.fill(maskGrey);
    return MaskedPicture(image, mask);
}

// A category "Marks" in a fresh database, and a store whose generic icon is plain grey.
struct Fixture {
    // Runs after the members are built, so the store already exists when its table "Marks" is
    // created.
    Fixture()
    {
        CategoryList categories(temp.db);
        categories.Initialize(u"Marks"_s);
    }

    void add(const QString &handle, const QString &address = u"example.com"_s)
    {
        // ASSERT_TRUE leaves only this helper when it fails; the calling test runs on with the row
        // missing.
        ASSERT_TRUE(store.insertPlaceholder(u"Marks"_s, handle, address)) << temp.db.errorMessage().toStdString();
    }

    // Reads through the store, so the result is in list order and callers can compare it as an
    // exact sequence.
    QStringList handles()
    {
        QStringList result;
        for (const BookmarkRow &row : store.list(u"Marks"_s))
            result << row.handle;
        return result;
    }

    // Has to stay the first member: members are built in the order of declaration, and the store
    // is constructed from temp.db and generic.
    TempDatabase temp;
    MaskedPicture generic = solid(qRgb(128, 128, 128));
    BookmarkStore store { temp.db, generic };
};

} // namespace

// Takes one bookmark through insertPlaceholder(), updatePage() and storeIcon(), in the order of a
// download, and checks the stored row along the way.
TEST(BookmarkStore, DownloadStepsFillTheRow)
{
    Fixture f;
    ASSERT_TRUE(f.temp.connected);
    f.add(u"3000000001231"_s, u"http://example.com/a?b=1"_s);
    RecordSet row = f.temp.db.selectWhere(u"Marks"_s, u"fHandle"_s, u"3000000001231"_s);
    ASSERT_FALSE(row.atEnd());
    EXPECT_EQ(row.field(u"fTitle"_s).stringValue(), u"Retrieving title..."_s);
    EXPECT_EQ(row.field(u"fAddress"_s).stringValue(), u"http://example.com/a?b=1"_s);
    // The flag is stored as the text "False", not as a number or a bool. Both the raw value and
    // its reading through booleanValue() are held here, since a non-empty text could easily be
    // taken for true.
    EXPECT_EQ(row.field(u"fProcessed"_s).value(), QVariant(u"False"_s));
    EXPECT_FALSE(row.field(u"fProcessed"_s).booleanValue());
    // These columns have to be NULL rather than empty or zero in a new row. The names must match
    // the table's columns letter for letter, fVisists included.
    for (const QString &unset : { u"fDomain"_s, u"fNote"_s, u"fFavicon"_s, u"fCustomIcon"_s, u"fVisists"_s })
        EXPECT_TRUE(row.field(unset).isNull()) << unset.toStdString();

    // Titles that look like numbers stay as written.
    const PageFields page { u"007"_s, u"news, sport"_s, u"1.50"_s, u"http://example.com/"_s };
    // The values in page are, in order, title, keywords, description and domain, as the checks
    // below show. Converted to numbers on the way, "007" would come back as 7 and "1.50" as 1.5.
    ASSERT_TRUE(f.store.updatePage(u"Marks"_s, u"3000000001231"_s, page));
    const BookmarkDetails details = f.store.details(u"Marks"_s, u"3000000001231"_s);
    EXPECT_TRUE(details.found);
    EXPECT_EQ(details.title, u"007"_s);
    EXPECT_EQ(details.keywords, u"news, sport"_s);
    EXPECT_EQ(details.description, u"1.50"_s);
    EXPECT_EQ(details.address, u"http://example.com/a?b=1"_s);

    const MaskedPicture red = solid(qRgb(255, 0, 0));
    ASSERT_TRUE(f.store.storeIcon(u"Marks"_s, u"3000000001231"_s, red.imagePng(), red.maskPng(), true));
    // Selected again because the earlier record was read before updatePage() and storeIcon()
    // changed the row.
    row = f.temp.db.selectWhere(u"Marks"_s, u"fHandle"_s, u"3000000001231"_s);
    EXPECT_TRUE(row.field(u"fProcessed"_s).booleanValue());
    EXPECT_TRUE(row.field(u"fCustomIcon"_s).booleanValue());
    // The mask is kept byte for byte as the PNG that was passed in, not encoded again.
    EXPECT_EQ(row.field(u"fFavimask"_s).pictureValue(), red.maskPng());

    const QList<BookmarkRow> rows = f.store.list(u"Marks"_s);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].title, u"007"_s);
    EXPECT_EQ(rows[0].domain, u"http://example.com/"_s);
    // Red instead of the fixture's grey proves that the list decoded the stored icon and did not
    // fall back on the generic one.
    EXPECT_EQ(rows[0].icon.image().pixel(5, 5), qRgb(255, 0, 0));
}

// Handle 9 is never inserted, which to the store looks the same as a row deleted while its page
// was being fetched. Every call has to report that through its return value.
TEST(BookmarkStore, ARowDeletedMeanwhileIsSkipped)
{
    Fixture f;
    ASSERT_TRUE(f.temp.connected);
    EXPECT_FALSE(f.store.updatePage(u"Marks"_s, u"9"_s, { u"t"_s, {}, {}, {} }));
    EXPECT_FALSE(f.store.storeIcon(u"Marks"_s, u"9"_s, {}, {}, false));
    EXPECT_FALSE(f.store.SaveMark(u"Marks"_s, u"9"_s, u"t"_s, u"a"_s, u"n"_s));
    EXPECT_FALSE(f.store.details(u"Marks"_s, u"9"_s).found);
    EXPECT_EQ(f.store.DeleteMark(u"Marks"_s, { u"9"_s }), 0);
    // None of the failed writes may have inserted a row in place of the missing one.
    EXPECT_TRUE(f.store.list(u"Marks"_s).isEmpty());
}

// A stored icon is shown only if fCustomIcon reads as true and the bytes decode to a picture. In
// all other cases the row gets the generic icon.
TEST(BookmarkStore, ListShowsStoredIconsOnlyWhenMarkedCustom)
{
    Fixture f;
    ASSERT_TRUE(f.temp.connected);
    const MaskedPicture red = solid(qRgb(255, 0, 0));
    QImage tall(16, 10, QImage::Format_Grayscale8); // an icon shorter than the picture
    tall.fill(0);
    // The field generic tells which colour to expect: grey 128 if true, red if false. Rows 2 and 3
    // hold a good picture, but their flag is false or NULL. Rows 5 and 6 are marked custom but
    // have bytes that do not decode, or none. Row 4 has its flag as text, which counts as true.
    const struct {
        QString handle;
        QVariant custom;
        QByteArray icon;
        QByteArray mask;
        bool generic;
    } cases[] = {
        { u"1"_s, true, red.imagePng(), red.maskPng(), false },
        { u"2"_s, false, red.imagePng(), red.maskPng(), true },
        { u"3"_s, QVariant(), red.imagePng(), red.maskPng(), true },
        { u"4"_s, u"True"_s, red.imagePng(), MaskedPicture(tall.convertToFormat(QImage::Format_ARGB32), tall).maskPng(),
            false },
        { u"5"_s, true, QByteArray("not a picture"), {}, true },
        { u"6"_s, true, {}, {}, true },
    };
    for (const auto &c : cases) {
        f.add(c.handle);
        // Written into the record directly, so that fCustomIcon can hold NULL or the text "True"
        // as well as a bool.
        ASSERT_TRUE(
            f.temp.db.selectWhere(u"Marks"_s, u"fHandle"_s, c.handle)
                .update({ { u"fCustomIcon"_s, c.custom }, { u"fFavicon"_s, c.icon }, { u"fFavimask"_s, c.mask } }));
    }
    const QList<BookmarkRow> rows = f.store.list(u"Marks"_s);
    // The loop below pairs rows with cases by index, which relies on the list keeping the order of
    // insertion.
    ASSERT_EQ(rows.size(), std::size(cases));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].handle, cases[i].handle);
        EXPECT_EQ(rows[i].title, u"Retrieving title..."_s);
        EXPECT_EQ(rows[i].icon.image().pixel(0, 0), cases[i].generic ? qRgb(128, 128, 128) : qRgb(255, 0, 0));
    }
    // The short mask covers the top rows; below it the picture is transparent.
    EXPECT_EQ(qGray(rows[3].icon.mask().pixel(3, 9)), 0);
    // The mask is 10 rows high, so y = 9 is the last row it covers and y = 10 the first one beyond
    // it, in a picture of 16 rows.
    EXPECT_EQ(qGray(rows[3].icon.mask().pixel(3, 10)), 255);
}

// QImage copies that share their pixels have the same cacheKey(), while a picture decoded anew
// gets another one. Equal keys therefore show that the decoded icon was reused, which a comparison
// of pixels could not.
TEST(BookmarkStore, ListingAgainDecodesNoIconAgain)
{
    Fixture f;
    ASSERT_TRUE(f.temp.connected);
    const MaskedPicture icons[] = { solid(qRgb(255, 0, 0)), solid(qRgb(0, 0, 255)) };
    for (int i = 0; i < 4; ++i) {
        const QString handle = QString::number(i);
        f.add(handle);
        // Rows 0 and 2 store the same red bytes, rows 1 and 3 the same blue ones.
        f.store.storeIcon(u"Marks"_s, handle, icons[i % 2].imagePng(), icons[i % 2].maskPng(), true);
    }
    const QList<BookmarkRow> first = f.store.list(u"Marks"_s);
    const QList<BookmarkRow> second = f.store.list(u"Marks"_s);
    ASSERT_EQ(second.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The same decoded picture, shared, not an equal copy.
        EXPECT_EQ(second[i].icon.image().cacheKey(), first[i].icon.image().cacheKey());
        // Different rows share a picture too if their bytes are equal: row 2 is compared with row
        // 0 and row 3 with row 1.
        EXPECT_EQ(second[i].icon.image().cacheKey(), first[i % 2].icon.image().cacheKey());
    }
    // Rules out that all rows merely share one picture, such as the generic icon.
    EXPECT_NE(first[0].icon.image().cacheKey(), first[1].icon.image().cacheKey());
}

// Row 11 is edited and row 12 is there to show that no other row changes. Keywords and description
// are filled first, so that a write which cleared them would be noticed.
TEST(BookmarkStore, SaveMarkWritesOnlyTitleAddressAndNote)
{
    Fixture f;
    ASSERT_TRUE(f.temp.connected);
    f.add(u"11"_s);
    f.add(u"12"_s);
    ASSERT_TRUE(f.store.updatePage(u"Marks"_s, u"11"_s, { u"Old"_s, u"k1, k2"_s, u"desc"_s, u"http://d/"_s }));
    // The quotes and the semicolon would end a string or a statement if the title were pasted into
    // the SQL text, so it has to come back exactly as given.
    ASSERT_TRUE(f.store.SaveMark(u"Marks"_s, u"11"_s, u"New \"title\"; 'x'"_s, u"http://new/"_s, u"a note"_s));
    const BookmarkDetails saved = f.store.details(u"Marks"_s, u"11"_s);
    EXPECT_EQ(saved.title, u"New \"title\"; 'x'"_s);
    EXPECT_EQ(saved.address, u"http://new/"_s);
    EXPECT_EQ(saved.note, u"a note"_s);
    EXPECT_EQ(saved.keywords, u"k1, k2"_s);
    EXPECT_EQ(saved.description, u"desc"_s);
    EXPECT_EQ(f.store.list(u"Marks"_s)[0].title, u"New \"title\"; 'x'"_s);
    EXPECT_EQ(f.store.details(u"Marks"_s, u"12"_s).title, u"Retrieving title..."_s);
}

// DeleteMark() returns the number of rows it really removed, not the number of handles it was
// given.
TEST(BookmarkStore, DeleteMarkRemovesExactlyTheGivenRows)
{
    Fixture f;
    ASSERT_TRUE(f.temp.connected);
    for (int i = 1; i <= 7; ++i)
        f.add(QString::number(i));
    // The steps build on each other and must stay in this order. Of the seven rows, the first step
    // leaves 1, 3, 5 and 6. The second asks for 4 and 1 but finds only 1, so it counts 1. An empty
    // list removes nothing and counts 0.
    const struct {
        QStringList remove;
        int deleted;
        QStringList left;
    } steps[] = {
        { { u"2"_s, u"4"_s, u"7"_s }, 3, { u"1"_s, u"3"_s, u"5"_s, u"6"_s } },
        { { u"4"_s, u"1"_s }, 1, { u"3"_s, u"5"_s, u"6"_s } }, // 4 is gone already
        { {}, 0, { u"3"_s, u"5"_s, u"6"_s } },
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.remove.join(u',').toStdString());
        EXPECT_EQ(f.store.DeleteMark(u"Marks"_s, step.remove), step.deleted);
        EXPECT_EQ(f.handles(), step.left);
    }
}

// A table made by something else can lack the bookmark columns and still turn up among the
// categories. The store has to answer for it as it does for a table that does not exist: empty
// lists and false results.
TEST(BookmarkStore, TablesOfAnotherShapeOrMissingListNothing)
{
    Fixture f;
    ASSERT_TRUE(f.temp.connected);
    ASSERT_TRUE(f.temp.db.execute(u"CREATE TABLE Shaped (a, b)"_s));
    ASSERT_TRUE(f.temp.db.insertRecord(u"Shaped"_s, { { u"a"_s, 1 } }));
    CategoryList categories(f.temp.db);
    // Reads the table names from the database; Shaped is listed although it has only the columns a
    // and b.
    categories.DebriefCatz();
    EXPECT_EQ(categories.names(), QStringList({ u"Marks"_s, u"Shaped"_s }));
    for (const QString &table : { u"Shaped"_s, u"Missing"_s }) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_TRUE(f.store.list(table).isEmpty());
        EXPECT_FALSE(f.store.details(table, u"1"_s).found);
        EXPECT_FALSE(f.store.SaveMark(table, u"1"_s, u"t"_s, u"a"_s, u"n"_s));
        EXPECT_EQ(f.store.DeleteMark(table, { u"1"_s }), 0);
        EXPECT_FALSE(f.store.insertPlaceholder(table, u"1"_s, u"a"_s));
    }
    // The row of the foreign table survives, even though DeleteMark() was called with "1" and its
    // column a holds 1.
    EXPECT_EQ(f.temp.db.selectAll(u"Shaped"_s).recordCount(), 1);
}

TEST(BookmarkStore, KeywordList)
{
    // If there is a comma, the text is split at commas, each part is trimmed and empty parts are
    // kept, so "a,,b," gives four. Without a comma, each semicolon ends a keyword and text after
    // the last one is left out: "news;sport;weather" gives two, and "news" alone gives none.
    const struct {
        QString keywords;
        QStringList listed;
    } cases[] = {
        { u"news, sport ,weather"_s, { u"news"_s, u"sport"_s, u"weather"_s } },
        { u"news;sport;weather;"_s, { u"news"_s, u"sport"_s, u"weather"_s } },
        { u"news;sport;weather"_s, { u"news"_s, u"sport"_s } },
        { u"news"_s, {} },
        { QString(), {} },
        { u" a ; b,c "_s, { u"a ; b"_s, u"c"_s } }, // a comma wins over semicolons
        { u"a,,b,"_s, { u"a"_s, QString(), u"b"_s, QString() } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keywords.toStdString());
        EXPECT_EQ(BookmarkStore::keywordList(c.keywords), c.listed);
    }
}

TEST(BookmarkStore, ToolRelayDispatchesOnCaptions)
{
    const QStringList captions = { u"Add Bookmark"_s, u"INFO"_s, u"delete"_s, u"make favorite"_s, u"Update"_s };
    // Buttons count from 1, so button n stands for captions[n - 1]. With five captions, buttons 0
    // and 6 lie just outside the range and give None. Upper and lower case in a caption make no
    // difference.
    const ToolAction expected[] = { ToolAction::None, ToolAction::AddBookmark, ToolAction::Info, ToolAction::Delete,
        ToolAction::Favorite, ToolAction::Update, ToolAction::None };
    for (int button = 0; button <= 6; ++button) {
        SCOPED_TRACE(button);
        EXPECT_EQ(BookmarkStore::ToolRelay(captions, button), expected[button]);
    }
}

TEST(BookmarkStore, UnconnectedDatabaseListsNothing)
{
    // Never given a file and never connected. The store must still be usable and answer with empty
    // or false results.
    Database db;
    BookmarkStore store(db, solid(qRgb(1, 2, 3)));
    EXPECT_TRUE(store.list(u"Marks"_s).isEmpty());
    EXPECT_FALSE(store.insertPlaceholder(u"Marks"_s, u"1"_s, u"a"_s));
    EXPECT_FALSE(store.details(u"Marks"_s, u"1"_s).found);
}

TEST(BookmarkStore, UntouchedRowsReadAsNeverOpenedAndNotChecked)
{
    Fixture f;
    // A row as an earlier version wrote it: the life columns all NULL.
    ASSERT_TRUE(f.temp.db.insertRecord(u"Marks"_s, { { u"fHandle"_s, u"1"_s }, { u"fTitle"_s, u"Old"_s } }));
    const BookmarkLife life = f.store.details(u"Marks"_s, u"1"_s).life;
    // A NULL time reads as an invalid QDateTime, not as some early date, so callers can tell
    // "never" by isValid().
    EXPECT_FALSE(life.created.isValid());
    EXPECT_FALSE(life.accessed.isValid());
    EXPECT_FALSE(life.checked.isValid());
    EXPECT_EQ(life.visits, 0);
    EXPECT_FALSE(life.favourite);
    // A bookmark counts as dead only once a check has left a reason; with no check recorded it
    // does not.
    EXPECT_FALSE(life.dead());
    EXPECT_FALSE(life.titleLocked);
}

// The same life data can be reached by list(), records() and details(), and all three have to
// agree after the same series of writes.
TEST(BookmarkStore, MarksAndHistoryReadBackInListDetailsAndRecords)
{
    Fixture f;
    // One second earlier, so that the comparison with created still holds if the stored time has
    // lost its fraction of a second.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    f.add(u"1"_s);
    f.add(u"2"_s);
    // A fixed time in whole seconds, so the value read back can be compared for equality.
    const QDateTime opened = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    const QDateTime fetched = opened.addDays(3);
    ASSERT_TRUE(f.store.setFavourite(u"Marks"_s, { u"1"_s, u"2"_s }, true));
    // Both bookmarks were marked just before; this clears only the second, so the flag has to be
    // set per handle.
    ASSERT_TRUE(f.store.setFavourite(u"Marks"_s, { u"2"_s }, false));
    ASSERT_TRUE(f.store.recordVisit(u"Marks"_s, u"1"_s, opened.addSecs(-60)));
    // The second visit raises the count to 2 and replaces the earlier time, so accessed is
    // expected to be the later of the two.
    ASSERT_TRUE(f.store.recordVisit(u"Marks"_s, u"1"_s, opened));
    ASSERT_TRUE(f.store.recordCheck(u"Marks"_s, u"1"_s, fetched, u"Not found (404)"_s));
    // An empty reason records a successful check: checked is set as for row 1, but the bookmark is
    // not dead.
    ASSERT_TRUE(f.store.recordCheck(u"Marks"_s, u"2"_s, fetched, {}));
    // The last argument sets the title lock outright instead of leaving it to a comparison of
    // titles.
    ASSERT_TRUE(f.store.SaveMark(u"Marks"_s, u"1"_s, u"Mine"_s, u"example.com"_s, {}, true));

    const QList<BookmarkRow> rows = f.store.list(u"Marks"_s);
    const QList<BookmarkDetails> records = f.store.records(u"Marks"_s);
    ASSERT_EQ(rows.size(), 2);
    ASSERT_EQ(records.size(), 2);
    for (const BookmarkLife &first : { rows[0].life, records[0].life, f.store.details(u"Marks"_s, u"1"_s).life }) {
        EXPECT_TRUE(first.favourite);
        EXPECT_EQ(first.visits, 2);
        EXPECT_EQ(first.accessed, opened);
        EXPECT_EQ(first.checked, fetched);
        EXPECT_EQ(first.deadReason, u"Not found (404)"_s);
        EXPECT_TRUE(first.titleLocked);
        EXPECT_GE(first.created, before);
    }
    const BookmarkLife second = rows[1].life;
    EXPECT_FALSE(second.favourite);
    EXPECT_EQ(second.checked, fetched);
    EXPECT_FALSE(second.dead());
    EXPECT_FALSE(second.titleLocked);

    EXPECT_FALSE(f.store.recordVisit(u"Marks"_s, u"gone"_s, opened));
    EXPECT_FALSE(f.store.recordCheck(u"Marks"_s, u"gone"_s, fetched, {}));
}

// Without a lock argument, SaveMark() compares the new title with the stored one and locks it if
// they differ. updatePage() then leaves a locked title alone.
TEST(BookmarkStore, ATitleChangedInSaveMarkIsLockedAgainstPages)
{
    Fixture f;
    f.add(u"1"_s);
    f.add(u"2"_s);
    ASSERT_TRUE(f.store.updatePage(u"Marks"_s, u"1"_s, { u"Fetched"_s, {}, {}, {} }));
    ASSERT_TRUE(f.store.updatePage(u"Marks"_s, u"2"_s, { u"Fetched"_s, {}, {}, {} }));
    // Passes the stored title "Fetched" again, so only address and note change and row 1 stays
    // unlocked.
    ASSERT_TRUE(f.store.SaveMark(u"Marks"_s, u"1"_s, u"Fetched"_s, u"http://other/"_s, u"note"_s));
    EXPECT_FALSE(f.store.details(u"Marks"_s, u"1"_s).life.titleLocked) << "address and note are no title edit";
    // "Mine" differs from the stored "Fetched", which locks the title of row 2.
    ASSERT_TRUE(f.store.SaveMark(u"Marks"_s, u"2"_s, u"Mine"_s, u"example.com"_s, {}));
    EXPECT_TRUE(f.store.details(u"Marks"_s, u"2"_s).life.titleLocked);
    EXPECT_FALSE(f.store.SaveMark(u"Marks"_s, u"gone"_s, u"Mine"_s, {}, {}));

    // A page that comes later brings everything but the locked title.
    for (const QString &handle : { u"1"_s, u"2"_s })
        ASSERT_TRUE(f.store.updatePage(u"Marks"_s, handle, { u"Fetched again"_s, u"new"_s, {}, {} }));
    EXPECT_EQ(f.store.details(u"Marks"_s, u"1"_s).title, u"Fetched again"_s);
    EXPECT_EQ(f.store.details(u"Marks"_s, u"2"_s).title, u"Mine"_s);
    EXPECT_EQ(f.store.details(u"Marks"_s, u"2"_s).keywords, u"new"_s);
    // The lock given with the edit wins: cleared, the next page brings its title again.
    ASSERT_TRUE(f.store.SaveMark(u"Marks"_s, u"2"_s, u"Mine too"_s, u"example.com"_s, {}, false));
    EXPECT_FALSE(f.store.details(u"Marks"_s, u"2"_s).life.titleLocked);
    ASSERT_TRUE(f.store.updatePage(u"Marks"_s, u"2"_s, { u"Fetched again"_s, {}, {}, {} }));
    EXPECT_EQ(f.store.details(u"Marks"_s, u"2"_s).title, u"Fetched again"_s);
}

// A second connection to the same file sees only what has been committed, so comparing it with the
// store's own view shows when a group of writes is committed.
TEST(BookmarkStore, GroupedWritesReachTheFileTogether)
{
    Fixture f;
    f.add(u"1"_s);
    f.add(u"2"_s);
    Database other;
    other.setFile(f.temp.db.file());
    ASSERT_TRUE(other.connect());
    // Runs a new query at each call, so the answer reflects the file at that moment.
    const auto titleInFile = [&](const QString &handle) {
        return other.selectWhere(u"Marks"_s, u"fHandle"_s, handle).field(u"fTitle"_s).stringValue();
    };

    f.store.setWritesGrouped(true);
    ASSERT_TRUE(f.store.updatePage(u"Marks"_s, u"1"_s, { u"One"_s, {}, {}, {} }));
    ASSERT_TRUE(f.store.storeIcon(u"Marks"_s, u"1"_s, {}, {}, false));
    EXPECT_EQ(f.store.details(u"Marks"_s, u"1"_s).title, u"One"_s) << "the writer reads its own writes";
    // Both writes are still pending, so the other connection finds the placeholder title.
    EXPECT_EQ(titleInFile(u"1"_s), BookmarkStore::PlaceholderTitle);
    f.store.commitGroupedWrites();
    EXPECT_EQ(titleInFile(u"1"_s), u"One"_s);

    // Inside a transaction of someone else's, a write belongs to that transaction.
    ASSERT_TRUE(f.temp.db.transaction());
    ASSERT_TRUE(f.store.updatePage(u"Marks"_s, u"2"_s, { u"Two"_s, {}, {}, {} }));
    // Takes the update with it, which works only if the store neither committed nor put the write
    // into a group of its own.
    ASSERT_TRUE(f.temp.db.rollback());
    // Has nothing to write after the rollback; it must not bring the title "Two" back.
    f.store.commitGroupedWrites();
    EXPECT_EQ(titleInFile(u"2"_s), BookmarkStore::PlaceholderTitle);

    ASSERT_TRUE(f.store.recordCheck(u"Marks"_s, u"2"_s, QDateTime::currentDateTimeUtc(), u"Gone (410)"_s));
    // Grouping was still on for recordCheck(), so turning it off has to commit what is pending.
    // The next check finds the reason in fUpdate through the other connection.
    f.store.setWritesGrouped(false);
    EXPECT_EQ(other.selectWhere(u"Marks"_s, u"fHandle"_s, u"2"_s).field(u"fUpdate"_s).stringValue(), u"Gone (410)"_s);
    ASSERT_TRUE(f.store.updatePage(u"Marks"_s, u"2"_s, { u"Two"_s, {}, {}, {} }));
    EXPECT_EQ(titleInFile(u"2"_s), u"Two"_s) << "ungrouped, each write commits";
}

namespace {

// A category "Other" beside "Marks", and a bookmark in "Marks" with every column filled.
struct MoveFixture : Fixture {
    // The base Fixture and the member filled are both ready before this body runs, so "Marks"
    // exists and the row can be inserted from filled.
    MoveFixture()
    {
        CategoryList categories(temp.db);
        categories.Initialize(u"Other"_s);
        add(u"kept"_s);
        EXPECT_TRUE(temp.db.insertRecord(u"Other"_s, { { u"fHandle"_s, u"already there"_s } }));
        EXPECT_TRUE(temp.db.insertRecord(u"Marks"_s, filled));
    }

    // The rows of a table whole, keyed by handle, without their rowids.
    QHash<QString, QVariantList> rows(const QString &table)
    {
        StoredRows stored;
        // EXPECT is used because the ASSERT macros return without a value and so cannot be used in
        // a function that returns one.
        EXPECT_TRUE(temp.db.readAllRows(table, &stored));
        QHash<QString, QVariantList> byHandle;
        // Looks the column up by name, so the table has to contain fHandle: without it the index
        // would be -1 and at() out of range. Rows with equal handles would collapse into one
        // entry.
        const qsizetype handle = stored.columns.indexOf(u"fHandle"_s);
        for (const QVariantList &values : std::as_const(stored.values))
            byHandle.insert(values.at(handle).toString(), values);
        return byHandle;
    }

    // Gives each of the 21 columns a value, so a column lost on the way shows up as a difference.
    // The two byte arrays state their length of 9 because they contain a zero byte, at which a
    // plain string would end.
    const QVariantMap filled { { u"fTitle"_s, u"Title"_s }, { u"fAddress"_s, u"http://a.example/"_s },
        { u"fDomain"_s, u"http://a.example/"_s }, { u"fNote"_s, u"Note\rtwo lines"_s }, { u"fUsername"_s, u"me"_s },
        { u"fPassword"_s, u"secret"_s }, { u"fFavicon"_s, QByteArray("\x89PNG\0icon", 9) },
        { u"fFavimask"_s, QByteArray("\x89PNG\0mask", 9) }, { u"fCustomIcon"_s, true }, { u"fLocked"_s, true },
        { u"fUpdate"_s, u"Not Found (404)"_s }, { u"fProcessed"_s, true }, { u"fVisists"_s, 7 }, { u"fColor"_s, 1 },
        { u"fAccessed"_s, 1700000000 }, { u"fModified"_s, 1700000100 }, { u"fCreated"_s, 1600000000 },
        { u"fIPAddress"_s, u"127.0.0.1"_s }, { u"fHandle"_s, u"moving"_s }, { u"fKeywords"_s, u"a, b"_s },
        { u"fDescription"_s, u"What it is"_s } };
};

} // namespace

TEST(BookmarkStore, AMovedBookmarkKeepsEveryFieldAndItsHandleInItsNewTableOnly)
{
    MoveFixture f;
    // Ties the test data to the number of columns: a column added to the table but not to filled
    // makes one of these two counts fail.
    ASSERT_EQ(f.filled.size(), 21);
    const QVariantList before = f.rows(u"Marks"_s).value(u"moving"_s);
    ASSERT_EQ(before.size(), 21);

    ASSERT_TRUE(f.store.moveMarks(u"Marks"_s, { u"moving"_s }, u"Other"_s)) << f.store.errorMessage().toStdString();
    // Compares whole rows by position, so both tables must have their columns in the same order.
    // The handle is part of the row and has to be unchanged.
    EXPECT_EQ(f.rows(u"Other"_s).value(u"moving"_s), before);
    EXPECT_EQ(f.handles(), QStringList { u"kept"_s });
    // Listed after the rows the category had.
    QStringList listed;
    for (const BookmarkRow &row : f.store.list(u"Other"_s))
        listed << row.handle;
    EXPECT_EQ(listed, (QStringList { u"already there"_s, u"moving"_s }));
    const BookmarkDetails moved = f.store.details(u"Other"_s, u"moving"_s);
    EXPECT_TRUE(moved.life.favourite);
    EXPECT_TRUE(moved.life.titleLocked);
    EXPECT_EQ(moved.life.visits, 7);
    EXPECT_EQ(moved.life.deadReason, u"Not Found (404)"_s);
}

TEST(BookmarkStore, ACopyGetsTheNewHandleAndTheOriginalStays)
{
    MoveFixture f;
    const QVariantList original = f.rows(u"Marks"_s).value(u"moving"_s);
    // Old and new handles are paired by position: "moving" becomes copy1 and "kept" becomes copy2.
    ASSERT_TRUE(f.store.copyMarks(u"Marks"_s, { u"moving"_s, u"kept"_s }, u"Other"_s, { u"copy1"_s, u"copy2"_s }));
    EXPECT_EQ(f.rows(u"Marks"_s).value(u"moving"_s), original);
    QVariantList copy = f.rows(u"Other"_s).value(u"copy1"_s);
    ASSERT_EQ(copy.size(), 21);
    // Column 18, counted from 0, is the only one allowed to differ. Putting the old handle back
    // lets the rest be compared in one go.
    copy[18] = u"moving"_s; // fHandle
    EXPECT_EQ(copy, original);
    // Column 1 is fAddress, which for "kept" is the default address of add().
    EXPECT_EQ(f.rows(u"Other"_s).value(u"copy2"_s).value(1), u"example.com"_s);
    // The row that was there before plus the two copies.
    EXPECT_EQ(f.rows(u"Other"_s).size(), 3);
}

// Whatever write fails, the bookmark is in exactly one table afterwards: the one it was in.
TEST(BookmarkStore, AnInterruptedMoveLeavesTheBookmarksWhereTheyWere)
{
    // Each case makes the move fail for another reason. When the source refuses deletion, any
    // copies already in the target have to be undone. When one of two bookmarks is gone, the other
    // must not move alone. The last case needs no preparation, so it runs a harmless SELECT.
    const struct {
        const char *why;
        QString target;
        QString prepare;
        QStringList handles;
    } cases[] = {
        { "target lacks a column", u"Short"_s, u"CREATE TABLE Short (fTitle Binary, fHandle VarChar)"_s,
            { u"moving"_s } },
        { "target refuses rows", u"Other"_s,
            u"CREATE TRIGGER refuse BEFORE INSERT ON Other BEGIN SELECT RAISE(ABORT, 'no rows here'); END"_s,
            { u"moving"_s } },
        { "source refuses deletion", u"Other"_s,
            u"CREATE TRIGGER keep BEFORE DELETE ON Marks BEGIN SELECT RAISE(ABORT, 'kept here'); END"_s,
            { u"moving"_s, u"kept"_s } },
        { "one bookmark is gone", u"Other"_s, u"DELETE FROM Marks WHERE fHandle = 'kept'"_s,
            { u"moving"_s, u"kept"_s } },
        { "target is gone", u"Nowhere"_s, u"SELECT 1"_s, { u"moving"_s } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // A new database for each case, since the triggers and deletions would otherwise affect
        // the next one.
        MoveFixture f;
        ASSERT_TRUE(f.temp.db.execute(c.prepare)) << f.temp.db.errorMessage().toStdString();
        const QVariantList before = f.rows(u"Marks"_s).value(u"moving"_s);
        const qsizetype targetRows = f.temp.db.selectAll(c.target).recordCount();

        EXPECT_FALSE(f.store.moveMarks(u"Marks"_s, c.handles, c.target));
        EXPECT_FALSE(f.store.errorMessage().isEmpty());
        EXPECT_EQ(f.rows(u"Marks"_s).value(u"moving"_s), before);
        EXPECT_EQ(f.temp.db.selectAll(c.target).recordCount(), targetRows);
        // A transaction left open after the failure would swallow later writes, so the store has
        // to end the one it began.
        EXPECT_FALSE(f.temp.db.inTransaction());
    }
}
