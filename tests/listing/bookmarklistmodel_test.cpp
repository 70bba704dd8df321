/*
 * Runs the bookmark list model over a temporary database and checks what a view would get from it:
 * rows, columns, icons, order and signals. Each fixture test fills categories through the store,
 * lets the model show a category or a set of search hits, then reads the cells back as text or as
 * an icon's colour. Changes made through the model are looked up in the store as well. A category
 * has its icons at once, while search hits load theirs in slices that need a running event loop.
 */
#include "listing/bookmarklistmodel.h"
#include "store/categorylist.h"
#include "store/tempdatabase.h"
#include "support/columnflags.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QLocale>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

MaskedPicture filled(QRgb color)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(color);
    return MaskedPicture::fromAlpha(image);
}

const QRgb Generic = qRgb(128, 128, 128);
const QRgb Own = qRgb(200, 30, 30);

// Noon UTC stays on the same calendar day after toLocalTime in zones less than twelve hours from
// UTC.
QDateTime at(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0), Qt::UTC);
}

// A database with categories of bookmarks (handle = title) and a model over it, checked by
// QAbstractItemModelTester through every change.
class BookmarkListModelTest : public testing::Test {
protected:
    // The placeholder goes in first and updatePage then fills it. An ASSERT returns only from this
    // helper, so a failure is recorded but the calling test runs on.
    void add(const QString &table, const QStringList &titles, bool ownIcons = false)
    {
        categories.Initialize(table);
        for (const QString &title : titles) {
            ASSERT_TRUE(store.insertPlaceholder(table, title, u"http://%1.example/"_s.arg(title)));
            ASSERT_TRUE(store.updatePage(table, title, { title, {}, {}, u"http://%1.example/"_s.arg(title) }));
            if (ownIcons) {
                const MaskedPicture icon = filled(Own);
                ASSERT_TRUE(store.storeIcon(table, title, icon.imagePng(), icon.maskPng(), true));
            }
        }
    }

    QList<SearchHit> hitsOf(const QString &table)
    {
        QList<SearchHit> hits;
        for (const BookmarkDetails &record : store.records(table))
            hits.append({ table, record });
        return hits;
    }

    // Everything is turned into text: a count of 2 reads "2" and a true flag "true". An invalid
    // value and an empty text both give "", so a test that must tell them apart has to ask the
    // index itself.
    QStringList column(int column, int role = Qt::DisplayRole) const
    {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts.append(model.index(row, column).data(role).toString());
        return texts;
    }

    QStringList headings() const
    {
        QStringList texts;
        for (int section = 0; section < model.columnCount(); ++section)
            texts.append(model.headerData(section, Qt::Horizontal).toString());
        return texts;
    }

    QRgb iconColour(int row) const { return model.index(row, 0).data(Qt::DecorationRole).value<QImage>().pixel(8, 8); }

    // Members are built in this order and destroyed in reverse, so the tester goes before the
    // model, the model before the store and the store before its database.
    TempDatabase temp;
    CategoryList categories { temp.db };
    BookmarkStore store { temp.db, filled(Generic) };
    BookmarkListModel model { store, filled(Generic) };
    // Fatal mode ends the whole test process at the first broken model rule.
    QAbstractItemModelTester tester { &model, QAbstractItemModelTester::FailureReportingMode::Fatal };
};

TEST_F(BookmarkListModelTest, CategoryListsItsRowsWithTheirIdentity)
{
    add(u"Alpha"_s, { u"a1"_s, u"a2"_s }, true);
    add(u"Beta"_s, { u"b1"_s });
    model.showCategory(u"Alpha"_s);
    EXPECT_FALSE(model.isSearch());
    EXPECT_EQ(headings(), (QStringList { u"Title"_s, u"Domain"_s }));
    EXPECT_EQ(column(0), (QStringList { u"a1"_s, u"a2"_s }));
    EXPECT_EQ(column(1), (QStringList { u"http://a1.example/"_s, u"http://a2.example/"_s }));
    EXPECT_EQ(column(0, BookmarkListModel::HandleRole), (QStringList { u"a1"_s, u"a2"_s }));
    EXPECT_EQ(column(0, BookmarkListModel::TableRole), (QStringList { u"Alpha"_s, u"Alpha"_s }));
    // The icons are there without a turn of the event loop, unlike those of later search slices.
    EXPECT_EQ(iconColour(0), Own);

    model.showCategory(u"Beta"_s);
    EXPECT_EQ(column(0), QStringList { u"b1"_s });
    EXPECT_EQ(iconColour(0), Generic);
    model.showCategory({});
    EXPECT_EQ(model.rowCount(), 0);
    model.showCategory(u"Missing"_s);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(BookmarkListModelTest, ColumnsShowTheBookmarksLife)
{
    add(u"Alpha"_s, { u"fresh"_s, u"visited"_s, u"dead"_s, u"alive"_s });
    ASSERT_TRUE(store.recordVisit(u"Alpha"_s, u"visited"_s, at(2024, 9, 1)));
    ASSERT_TRUE(store.recordVisit(u"Alpha"_s, u"visited"_s, at(2024, 10, 1)));
    // A check with a reason marks the bookmark dead. An empty reason, as for alive, shows as OK,
    // and a bookmark not yet checked has an empty status.
    ASSERT_TRUE(store.recordCheck(u"Alpha"_s, u"dead"_s, at(2024, 9, 2), u"Not found (404)"_s));
    ASSERT_TRUE(store.recordCheck(u"Alpha"_s, u"alive"_s, at(2024, 9, 3), {}));
    ASSERT_TRUE(store.setFavourite(u"Alpha"_s, { u"alive"_s }, true));

    // Columns keep a fixed order whatever the order of the names: Last Visit is third here but
    // sixth in the headings. Title is shown without being asked for.
    model.setShownColumns(showing(
        { u"Domain"_s, u"Visits"_s, u"Last Visit"_s, u"Status"_s, u"Last Update"_s, u"Date Modified"_s, u"Rating"_s }));
    model.showCategory(u"Alpha"_s);
    EXPECT_EQ(headings(),
        (QStringList { u"Title"_s, u"Domain"_s, u"Visits"_s, u"Status"_s, u"Rating"_s, u"Last Visit"_s,
            u"Date Modified"_s, u"Last Update"_s }));
    const auto shortDate
        = [](const QDateTime &when) { return QLocale().toString(when.toLocalTime(), QLocale::ShortFormat); };
    EXPECT_EQ(column(2), (QStringList { u"0"_s, u"2"_s, u"0"_s, u"0"_s }));
    EXPECT_EQ(column(3), (QStringList { u""_s, u""_s, u"Not found (404)"_s, u"OK"_s }));
    EXPECT_EQ(column(4), (QStringList { u""_s, u""_s, u""_s, u""_s }));
    EXPECT_EQ(column(5), (QStringList { u""_s, shortDate(at(2024, 10, 1)), u""_s, u""_s }));
    EXPECT_EQ(column(6), (QStringList { u""_s, u""_s, u""_s, u""_s }));
    EXPECT_EQ(column(7), (QStringList { u""_s, u""_s, shortDate(at(2024, 9, 2)), shortDate(at(2024, 9, 3)) }));
    EXPECT_FALSE(column(0).contains(QString()));

    // The reason a bookmark is dead rides on its title, as a tip too; only the title carries marks.
    EXPECT_EQ(
        column(0, BookmarkListModel::DeadReasonRole), (QStringList { u""_s, u""_s, u"Not found (404)"_s, u""_s }));
    EXPECT_EQ(column(0, Qt::ToolTipRole), column(0, BookmarkListModel::DeadReasonRole));
    EXPECT_EQ(
        column(0, BookmarkListModel::FavouriteRole), (QStringList { u"false"_s, u"false"_s, u"false"_s, u"true"_s }));
    // Asks isValid because column() would turn a missing tip and an empty one into the same text.
    EXPECT_FALSE(model.index(2, 1).data(Qt::ToolTipRole).isValid());
}

TEST_F(BookmarkListModelTest, SortsByValueAndKeepsTheOrderForLaterListings)
{
    add(u"Alpha"_s, { u"nine"_s, u"ten"_s, u"hundred"_s, u"never"_s });
    // As text these counts would sort "10", "100", "9"; by value they run 9, 10, 100. The bookmark
    // without visits counts as 0 and comes first when ascending.
    const QList<std::pair<QString, int>> visits = { { u"nine"_s, 9 }, { u"ten"_s, 10 }, { u"hundred"_s, 100 } };
    for (const auto &[handle, count] : visits)
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(store.recordVisit(u"Alpha"_s, handle, at(2024, 1, 1)));
    // Created in September, October and November: as text the later months come first.
    temp.db.execute(u"UPDATE Alpha SET fCreated = ? WHERE fHandle = 'ten'"_s, { at(2024, 9, 1).toSecsSinceEpoch() });
    temp.db.execute(u"UPDATE Alpha SET fCreated = ? WHERE fHandle = 'nine'"_s, { at(2024, 10, 1).toSecsSinceEpoch() });
    temp.db.execute(
        u"UPDATE Alpha SET fCreated = ? WHERE fHandle = 'hundred'"_s, { at(2024, 11, 1).toSecsSinceEpoch() });
    temp.db.execute(u"UPDATE Alpha SET fCreated = NULL WHERE fHandle = 'never'"_s);

    model.setShownColumns(showing({ u"Domain"_s, u"Visits"_s, u"Date Created"_s }));
    model.showCategory(u"Alpha"_s);
    ASSERT_EQ(headings(), (QStringList { u"Title"_s, u"Domain"_s, u"Visits"_s, u"Date Created"_s }));

    // Held at row 1 of the stored order. A sort has to move persistent indexes along with their
    // rows, or a view's selection would land on another bookmark; here ten goes to row 2, behind
    // never and nine.
    const QPersistentModelIndex ten = model.index(1, 0);
    model.sort(2, Qt::AscendingOrder);
    EXPECT_EQ(column(0), (QStringList { u"never"_s, u"nine"_s, u"ten"_s, u"hundred"_s }));
    EXPECT_EQ(ten.row(), 2);
    EXPECT_EQ(ten.data().toString(), u"ten"_s);
    model.sort(2, Qt::DescendingOrder);
    EXPECT_EQ(column(0), (QStringList { u"hundred"_s, u"ten"_s, u"nine"_s, u"never"_s }));

    model.sort(3, Qt::AscendingOrder);
    EXPECT_EQ(column(0), (QStringList { u"never"_s, u"ten"_s, u"nine"_s, u"hundred"_s }));
    model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(column(0), (QStringList { u"hundred"_s, u"never"_s, u"nine"_s, u"ten"_s }));

    // A rebuilt listing keeps the order asked for; column -1 is the stored order again.
    model.showCategory(u"Alpha"_s);
    EXPECT_EQ(column(0), (QStringList { u"hundred"_s, u"never"_s, u"nine"_s, u"ten"_s }));
    // Title order puts ten last, at row 3; the stored order takes it back to row 1.
    const QPersistentModelIndex tenAgain = model.index(3, 0);
    model.sort(-1);
    EXPECT_EQ(column(0), (QStringList { u"nine"_s, u"ten"_s, u"hundred"_s, u"never"_s }));
    EXPECT_EQ(tenAgain.row(), 1);
}

TEST_F(BookmarkListModelTest, MarksAndVisitsReachTheStoreAndRedrawTheirRows)
{
    add(u"Alpha"_s, { u"a1"_s, u"a2"_s, u"a3"_s });
    model.setShownColumns(showing({ u"Domain"_s, u"Visits"_s }));
    model.showCategory(u"Alpha"_s);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // Both rows are reported in one signal that spans them, from (0, 0) to (2, 2), column 2 being
    // the last. Row 1 lies inside the range although its mark is unchanged.
    ASSERT_TRUE(model.setFavourite({ 0, 2 }, true));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), model.index(0, 0));
    EXPECT_EQ(changed[0][1].toModelIndex(), model.index(2, 2));
    EXPECT_TRUE(model.isFavourite(0));
    EXPECT_FALSE(model.isFavourite(1));
    EXPECT_TRUE(store.details(u"Alpha"_s, u"a3"_s).life.favourite);

    const QDateTime now = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(model.recordVisit(1, now));
    EXPECT_EQ(model.index(1, 2).data().toString(), u"1"_s);
    EXPECT_EQ(store.details(u"Alpha"_s, u"a2"_s).life.visits, 1);
    EXPECT_EQ(store.details(u"Alpha"_s, u"a2"_s).life.accessed.toSecsSinceEpoch(), now.toSecsSinceEpoch());

    // A bookmark deleted behind the list's back: nothing is claimed written.
    store.DeleteMark(u"Alpha"_s, { u"a2"_s });
    // Row 1 is still in the list, so this refusal comes from the store, while row 7 below is
    // refused for lying outside the three rows.
    EXPECT_FALSE(model.recordVisit(1, now));
    EXPECT_FALSE(model.setFavourite({ 1 }, true));
    EXPECT_FALSE(model.recordVisit(7, now));
}

TEST_F(BookmarkListModelTest, SearchHitsGetTheirIconsASliceAtATime)
{
    QStringList titles;
    for (int i = 0; i < 150; ++i)
        titles.append(u"t%1"_s.arg(i, 3, 10, QChar(u'0')));
    add(u"Alpha"_s, titles, true);
    add(u"Beta"_s, { u"plain"_s });
    QList<SearchHit> hits = hitsOf(u"Alpha"_s);
    // The Beta hit takes row 1, inside the first slice, and pushes the later Alpha hits down by
    // one. That makes 151 rows, with t149 at row 150.
    hits.insert(1, hitsOf(u"Beta"_s).constFirst());

    // Attached before showHits because the first slice already signals during that call.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.showHits(hits);
    EXPECT_TRUE(model.isSearch());
    EXPECT_EQ(headings(), (QStringList { u"Title"_s, u"Category"_s, u"Domain"_s }));
    EXPECT_EQ(model.index(1, 1).data().toString(), u"Beta"_s);
    EXPECT_EQ(model.index(1, 0).data(BookmarkListModel::TableRole).toString(), u"Beta"_s);
    // The first slice (the rows on show) at once; the rest wait for the event loop.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(iconColour(0), Own);
    EXPECT_EQ(iconColour(1), Generic); // a bookmark without an icon of its own
    // Both sides of the border: row IconSlice - 1 is loaded, while row IconSlice still has the
    // generic picture.
    EXPECT_EQ(iconColour(BookmarkListModel::IconSlice - 1), Own);
    EXPECT_EQ(iconColour(BookmarkListModel::IconSlice), Generic);
    EXPECT_EQ(iconColour(150), Generic);

    // qWaitFor runs the event loop, which lets the remaining slices load. Row 150 is in the last
    // one, so its icon means that all are done, with three signals for 151 rows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return iconColour(150) == Own; }));
    EXPECT_EQ(changed.count(), 3);
    for (const QList<QVariant> &signal : std::as_const(changed))
        EXPECT_EQ(signal[2].value<QList<int>>(), QList<int> { Qt::DecorationRole });
}

TEST_F(BookmarkListModelTest, RowsChangingWhileIconsLoad)
{
    QStringList titles;
    for (int i = 0; i < 200; ++i)
        titles.append(u"t%1"_s.arg(i, 3, 10, QChar(u'0')));
    add(u"Alpha"_s, titles, true);

    // Sorted while the slices run: every row still gets its icon.
    model.showHits(hitsOf(u"Alpha"_s));
    // Only the first slice has loaded when the order is reversed, so rows still waiting change
    // position. Pending work tied to old row numbers would leave some of them generic.
    model.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(model.index(0, 0).data().toString(), u"t199"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (int row = 0; row < model.rowCount(); ++row)
            if (iconColour(row) != Own)
                return false;
        return true;
    }));

    // A new listing stops the slices of the one before.
    model.sort(-1);
    model.showHits(hitsOf(u"Alpha"_s));
    // Replaces the search while slices are still due. The wait below gives them time to run, and a
    // signal then would mean that an old slice touched the new rows.
    model.showCategory(u"Alpha"_s);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QTest::qWait(20);
    EXPECT_EQ(changed.count(), 0);
    model.showHits(hitsOf(u"Alpha"_s).mid(0, 10));
    QTest::qWait(20);
    EXPECT_EQ(model.rowCount(), 10);
    EXPECT_EQ(iconColour(9), Own);
}

// Calls the comparison directly, without database or model. As text "10" would come before "9",
// and by character code "Banana" (B is 66) before "apple" (a is 97). Texts that differ only in
// case count as equal, so the answer is false, as a strict ordering needs.
TEST(BookmarkColumnsTest, SortKeysOrderNumbersByValueAndTextsIgnoringCase)
{
    EXPECT_TRUE(BookmarkColumns::sortsBefore(qint64(9), qint64(10)));
    EXPECT_FALSE(BookmarkColumns::sortsBefore(qint64(10), qint64(9)));
    EXPECT_TRUE(BookmarkColumns::sortsBefore(u"apple"_s, u"Banana"_s));
    EXPECT_FALSE(BookmarkColumns::sortsBefore(u"Apple"_s, u"apple"_s));
}

} // namespace
