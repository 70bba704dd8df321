/*
 * Checks how CategoryList turns the names users type into SQLite tables and how it keeps a list of
 * those tables with one of them selected. Each test that needs a database makes a temporary one,
 * creates categories with Initialize() and compares names() or the database's own tables with what
 * is expected. Initialize() reports failure through its alert text, rename() through its result
 * and errorMessage(). Some tests change tables behind the list's back, by plain SQL or a second
 * connection, and then have the list read them again: a rebuild keeps the selected row number,
 * while reread() follows the selected category by name.
 */
#include "store/categorylist.h"
#include "tempdatabase.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Creates the categories in the given order and returns only the alerts that have text, so an
// empty result means that all of them were made.
QStringList makeCategories(CategoryList &list, const QStringList &names)
{
    QStringList alerts;
    for (const QString &name : names) {
        // Declared inside the loop, so the alert of one category cannot be counted again for the
        // next.
        QString alert;
        list.Initialize(name, &alert);
        if (!alert.isEmpty())
            alerts << alert;
    }
    return alerts;
}

} // namespace

TEST(CategoryList, NewTableHasTheFullSchemaInOrder)
{
    TempDatabase temp;
    ASSERT_TRUE(temp.connected);
    CategoryList list(temp.db);
    QString alert;
    ASSERT_EQ(list.Initialize(u"Reading"_s, &alert), u"Reading"_s);
    EXPECT_EQ(alert, QString());

    // Order and spelling both count, because the SQL text is compared as well. SQLite accepts any
    // word as a column type, so "Boolen" is kept as it stands, and changing it here or in the
    // schema alone fails the test.
    const QStringList expected = {
        u"fTitle Binary"_s,
        u"fAddress VarChar"_s,
        u"fDomain VarChar"_s,
        u"fNote VarChar"_s,
        u"fUsername VarChar"_s,
        u"fPassword VarChar"_s,
        u"fFavicon Binary"_s,
        u"fFavimask Binary"_s,
        u"fCustomIcon Boolean"_s,
        u"fLocked Boolean"_s,
        u"fUpdate Boolen"_s,
        u"fProcessed Boolean"_s,
        u"fVisists Integer"_s,
        u"fColor Integer"_s,
        u"fAccessed Timestamp"_s,
        u"fModified Timestamp"_s,
        u"fCreated Timestamp"_s,
        u"fIPAddress VarChar"_s,
        u"fHandle VarChar"_s,
        u"fKeywords VarChar"_s,
        u"fDescription VarChar"_s,
    };
    // The engine reports the types it knows in capitals ("INTEGER"); the schema keeps them as written.
    QStringList columns;
    for (RecordSet info = temp.db.query(u"PRAGMA table_info(\"Reading\")"_s); !info.atEnd(); info.next())
        columns << info.field(u"name"_s).stringValue() + u' ' + info.field(u"type"_s).stringValue();
    EXPECT_EQ(columns.join(u',').toLower(), expected.join(u',').toLower());
    // The line above ignores case everywhere. This one leaves out only the integer type, so the
    // case of all other names and types is still checked.
    EXPECT_EQ(columns.join(u',').remove(u"INTEGER"_s), expected.join(u',').remove(u"Integer"_s));
    EXPECT_EQ(CategoryList::columnList(), expected.join(u','));
    // sqlite_master keeps the text of the CREATE TABLE statement, which also shows that the table
    // name is quoted.
    EXPECT_EQ(temp.db.query(u"SELECT sql FROM sqlite_master WHERE name = 'Reading'"_s).field(0).stringValue(),
        u"CREATE TABLE \"Reading\" ("_s + expected.join(u',') + u')');

    // The handle index comes with the table and is no category.
    RecordSet index = temp.db.query(u"SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = ?"_s,
        { Database::handleIndexName(u"Reading"_s) });
    EXPECT_EQ(index.field(0).stringValue(), u"Reading"_s);
    EXPECT_EQ(list.names(), QStringList { u"Reading"_s });
}

TEST(CategoryList, TableNameRule)
{
    // If "and" stands between spaces, in any letter case, every "and" in the name is removed, also
    // inside words: "Handy And Co" loses it twice and becomes "HyCo". "Sand Castles" and
    // "Sand,And;Co" have no such word and keep theirs. Spaces are then removed, but a tab inside
    // the name stays.
    const struct {
        QString category;
        QString table;
    } cases[] = {
        { u"Rock And Roll"_s, u"RockRoll"_s },
        { u"Cats and Dogs"_s, u"CatsDogs"_s },
        { u"Sand Castles"_s, u"SandCastles"_s },
        { u"Handy And Co"_s, u"HyCo"_s },
        { u"BANDS AND FANS"_s, u"BSFANS"_s },
        { u"Andante"_s, u"Andante"_s },
        { u"Sand,And;Co"_s, u"Sand,And;Co"_s },
        { u" Tab\tbed "_s, u"Tab\tbed"_s },
        { u"Café Crème"_s, u"CaféCrème"_s },
        { u"  "_s, QString() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.category.toStdString());
        EXPECT_EQ(CategoryList::tableName(c.category), c.table);
    }
}

TEST(CategoryList, ANameTheUserTypesFindsItsTable)
{
    TempDatabase temp;
    ASSERT_TRUE(temp.connected);
    CategoryList list(temp.db);
    EXPECT_TRUE(makeCategories(list, { u"My Links"_s, u"Rock And Roll"_s }).isEmpty());
    // tableOf() accepts the name as first typed or the table name, in any letter case. "Rock Roll"
    // matches because removing its space gives RockRoll, while "My Link" shows that the beginning
    // of a name is not enough.
    const struct {
        QString name;
        QString table;
    } cases[] = {
        { u"My Links"_s, u"MyLinks"_s },
        { u"MyLinks"_s, u"MyLinks"_s },
        { u"my links"_s, u"MyLinks"_s },
        { u"rock and roll"_s, u"RockRoll"_s },
        { u"Rock Roll"_s, u"RockRoll"_s },
        { u"My Link"_s, QString() },
        { u"  "_s, QString() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(list.tableOf(c.name), c.table);
    }
}

TEST(CategoryList, UnusualNamesBecomeExactlyTheirTableOrFailWithAMessage)
{
    TempDatabase temp;
    ASSERT_TRUE(temp.connected);
    CategoryList list(temp.db);
    // The table that the DROP TABLE texts below would remove if a name were run as SQL; it has to
    // stay first in names() throughout.
    list.Initialize(u"Keep"_s);
    const struct {
        QString category;
        QString table;
        bool made;
    } cases[] = {
        { u"Say \"Hi\""_s, u"Say\"Hi\""_s, true },
        { u"x\"); DROP TABLE Keep; --"_s, u"x\");DROPTABLEKeep;--"_s, true },
        { u"[Bracket]s;"_s, u"[Bracket]s;"_s, true },
        { u"Ünïcödé 書签 ☆"_s, u"Ünïcödé書签☆"_s, true },
        { u"Rock AND roll"_s, u"Rockroll"_s, true },
        { u"sqlite_master"_s, u"sqlite_master"_s, false }, // names the engine keeps for itself
        { u"   "_s, QString(), false },
        { u"Nul"_s + QChar(0) + u"\"); DROP TABLE Keep; --"_s, u"Nul"_s + QChar(0) + u"\");DROPTABLEKeep;--"_s, false },
    };
    QStringList expected = { u"Keep"_s };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.category.toStdString());
        QString alert;
        // The table name is returned whether or not the table could be made, so success can be
        // told only from the alert.
        EXPECT_EQ(list.Initialize(c.category, &alert), c.table);
        if (c.made) {
            EXPECT_EQ(alert, QString());
            expected << c.table;
        } else {
            // The alert consists of the message, a carriage return and the table name. The size
            // check after it makes sure that the message part is not empty.
            EXPECT_TRUE(alert.endsWith(u'\r' + c.table)) << alert.toStdString();
            EXPECT_GT(alert.size(), c.table.size() + 1);
        }
        EXPECT_EQ(list.names(), expected);
    }
    // Every table made is a full category table.
    for (const QString &table : expected)
        EXPECT_EQ(temp.db.query(u"SELECT count(*) FROM pragma_table_info(?)"_s, { table }).field(0).integerValue(), 21);
}

TEST(CategoryList, ATakenNameShowsTheEnginesMessageAndKeepsTheTable)
{
    TempDatabase temp;
    ASSERT_TRUE(temp.connected);
    CategoryList list(temp.db);
    ASSERT_TRUE(makeCategories(list, { u"RockRoll"_s, u"Jazz"_s }).isEmpty());
    // A row in the existing table, so that the final count shows whether the table was kept or
    // replaced by an empty one.
    ASSERT_TRUE(temp.db.insertRecord(u"RockRoll"_s, { { u"fHandle"_s, u"1"_s } }));
    list.select(1);

    QString alert;
    // The typed name differs from the existing one, but both lead to the table RockRoll.
    EXPECT_EQ(list.Initialize(u"Rock And Roll"_s, &alert), u"RockRoll"_s);
    EXPECT_EQ(alert, u"table \"RockRoll\" already exists\rRockRoll"_s);
    EXPECT_EQ(list.names(), QStringList({ u"RockRoll"_s, u"Jazz"_s }));
    // Jazz stays selected: a failed creation must not move the selection.
    EXPECT_EQ(list.selected(), 1);
    EXPECT_EQ(temp.db.selectAll(u"RockRoll"_s).recordCount(), 1);
}

TEST(CategoryList, DroppingKeepsTheRowBeforeSelected)
{
    // After a drop, the row before the dropped one is selected, but never one above row 0:
    // dropping 2 selects 1, and dropping 1 or 0 selects 0. With -1 nothing is selected, so nothing
    // is dropped.
    const struct {
        int drop;
        QStringList left;
        int selected;
    } cases[] = {
        { 0, { u"B"_s, u"C"_s }, 0 },
        { 1, { u"A"_s, u"C"_s }, 0 },
        { 2, { u"A"_s, u"B"_s }, 1 },
        { -1, { u"A"_s, u"B"_s, u"C"_s }, -1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.drop);
        TempDatabase temp;
        ASSERT_TRUE(temp.connected);
        CategoryList list(temp.db);
        makeCategories(list, { u"A"_s, u"B"_s, u"C"_s });
        list.select(c.drop);
        list.dropSelected();
        EXPECT_EQ(list.names(), c.left);
        EXPECT_EQ(tableNames(temp.db), c.left);
        EXPECT_EQ(list.selected(), c.selected);
        // NowCatz() gives 0 where selected() gives -1, so its result alone does not show that a
        // category is selected.
        EXPECT_EQ(list.NowCatz(), qMax(c.selected, 0));
    }
}

TEST(CategoryList, DroppingTheLastCategoryLeavesNothingSelected)
{
    TempDatabase temp;
    ASSERT_TRUE(temp.connected);
    CategoryList list(temp.db);
    makeCategories(list, { u"Only"_s });
    list.select(0);
    list.dropSelected();
    EXPECT_TRUE(list.names().isEmpty());
    EXPECT_EQ(list.selected(), -1);
    // The listed table has to be cleared too, or it would still name a table that no longer
    // exists.
    EXPECT_EQ(list.listedTable(), QString());
}

TEST(CategoryList, RebuildSelectsTheSameRowIndexAgain)
{
    TempDatabase temp;
    ASSERT_TRUE(temp.connected);
    CategoryList list(temp.db);
    makeCategories(list, { u"A"_s, u"B"_s });
    EXPECT_TRUE(list.select(1));
    EXPECT_EQ(list.listedTable(), u"B"_s);
    // select() returns true only when the listed table changes, so choosing the same row again
    // gives false.
    EXPECT_FALSE(list.select(1)) << "already listed";

    // Another program drops A: row 1 now holds another table, or none.
    ASSERT_TRUE(temp.db.execute(u"DROP TABLE \"A\""_s));
    // Creating C rebuilds the list. Row 1 was B and is now C, and since the selection is kept by
    // row number, the listed table changes with it.
    list.Initialize(u"C"_s);
    EXPECT_EQ(list.names(), QStringList({ u"B"_s, u"C"_s }));
    EXPECT_EQ(list.selected(), 1);
    EXPECT_EQ(list.listedTable(), u"C"_s);
    ASSERT_TRUE(temp.db.execute(u"DROP TABLE \"C\""_s));
    list.DebriefCatz();
    // Only B is left, in row 0. Row 1 no longer exists, so the selection is given up and not
    // moved.
    EXPECT_EQ(list.selected(), -1);
    EXPECT_EQ(list.NowCatz(), 0);
}

TEST(CategoryList, GetCategoryMakesUntitledOnlyWhenThereIsNone)
{
    TempDatabase temp;
    ASSERT_TRUE(temp.connected);
    CategoryList list(temp.db);
    QString alert;
    EXPECT_EQ(list.GetCategory(&alert), u"Untitled"_s);
    EXPECT_EQ(alert, QString());
    EXPECT_EQ(list.names(), QStringList { u"Untitled"_s });
    list.select(0);
    EXPECT_EQ(list.GetCategory(&alert), u"Untitled"_s);
    EXPECT_EQ(alert, QString()) << "nothing created the second time";

    makeCategories(list, { u"Work"_s });
    list.select(1);
    EXPECT_EQ(list.GetCategory(), u"Work"_s);
    // Clearing the selection does not clear the listed table, so GetCategory() still finds Work
    // and creates nothing.
    list.select(-1);
    EXPECT_EQ(list.GetCategory(), u"Work"_s) << "none selected: the listed category";
}

TEST(CategoryList, UnconnectedDatabaseListsNothing)
{
    Database db;
    CategoryList list(db);
    list.DebriefCatz();
    EXPECT_TRUE(list.names().isEmpty());
    QString alert;
    // The table name is worked out from the typed name alone, so it comes back even without a
    // connection; the alert carries the failure.
    EXPECT_EQ(list.Initialize(u"Rock And Roll"_s, &alert), u"RockRoll"_s);
    EXPECT_TRUE(alert.endsWith(u"\rRockRoll"_s));
    EXPECT_TRUE(list.names().isEmpty());
}

TEST(CategoryList, AFailedCreationInsideALargerTransactionUndoesOnlyItself)
{
    TempDatabase temp;
    ASSERT_TRUE(temp.connected);
    CategoryList list(temp.db);
    ASSERT_TRUE(temp.db.transaction());
    list.Initialize(u"Imported"_s);
    ASSERT_TRUE(temp.db.insertRecord(u"Imported"_s, { { u"fHandle"_s, u"1"_s } }));
    QString alert;
    // The name is taken by now, so this creation fails while the outer transaction is open.
    // Rolling back everything would also undo the first Imported and its row, both of which must
    // still be there after the commit.
    list.Initialize(u"Imported"_s, &alert);
    EXPECT_FALSE(alert.isEmpty());
    ASSERT_TRUE(temp.db.commit());
    EXPECT_EQ(tableNames(temp.db), QStringList { u"Imported"_s });
    EXPECT_EQ(temp.db.selectAll(u"Imported"_s).recordCount(), 1);
}

TEST(CategoryList, RenamingKeepsTheRowsTheHandleIndexAndTheSelection)
{
    TempDatabase temp;
    ASSERT_TRUE(temp.connected);
    CategoryList list(temp.db);
    makeCategories(list, { u"A"_s, u"Work"_s, u"C"_s });
    ASSERT_TRUE(temp.db.insertRecord(u"Work"_s, { { u"fHandle"_s, u"1"_s } }));
    list.select(1);

    // Queries the indexes anew at each call, as pairs of index and table name.
    const auto indexes = [&] {
        QStringList names;
        for (RecordSet index = temp.db.query(u"SELECT name, tbl_name FROM sqlite_master WHERE type = 'index'"_s);
             !index.atEnd(); index.next())
            names << index.field(0).stringValue() + u" on "_s + index.field(1).stringValue();
        return names;
    };
    // The name rule of a new category; a change of letter case alone is a rename too.
    for (const auto &[name, table] :
        { std::pair { u"Odds And Ends"_s, u"OddsEnds"_s }, { u"oddsends"_s, u"oddsends"_s } }) {
        SCOPED_TRACE(name.toStdString());
        // The second round renames the result of the first, from OddsEnds to oddsends, so it
        // starts from selectedTable() and not from a fixed name.
        ASSERT_TRUE(list.rename(list.selectedTable(), name)) << list.errorMessage().toStdString();
        EXPECT_EQ(list.names(), (QStringList { u"A"_s, table, u"C"_s }));
        EXPECT_EQ(list.selectedTable(), table);
        EXPECT_EQ(list.listedTable(), table);
        EXPECT_EQ(temp.db.selectWhere(table, u"fHandle"_s, u"1"_s).recordCount(), 1);
        // SQLite does not rename an index along with its table, so the handle index has to be made
        // anew under the name that belongs to the new table.
        EXPECT_TRUE(indexes().contains(Database::handleIndexName(table) + u" on "_s + table));
        // One index for each of the three categories; a fourth would be the old one left behind.
        EXPECT_EQ(indexes().size(), 3);
    }
}

TEST(CategoryList, ARenameToATakenOrEmptyNameIsRefusedWithASentence)
{
    TempDatabase temp;
    ASSERT_TRUE(temp.connected);
    CategoryList list(temp.db);
    makeCategories(list, { u"Work"_s, u"Home"_s });
    // Names are compared as tables and without regard to case, so "work" and "Wo rk" both clash
    // with Work. The message repeats the name as it was typed, not the table name.
    const struct {
        QString name;
        QString message;
    } cases[] = {
        { u"Work"_s, u"There is already a category named Work."_s },
        { u"work"_s, u"There is already a category named work."_s },
        { u"Wo rk"_s, u"There is already a category named Wo rk."_s },
        { u"   "_s, u"A category needs a name that is not only spaces."_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_FALSE(list.rename(u"Home"_s, c.name));
        EXPECT_EQ(list.errorMessage(), c.message);
        EXPECT_EQ(tableNames(temp.db), (QStringList { u"Work"_s, u"Home"_s }));
    }
    // The same name again changes nothing and is no failure.
    EXPECT_TRUE(list.rename(u"Home"_s, u"Home"_s));
    // A successful call also has to clear the message left by the refused ones.
    EXPECT_TRUE(list.errorMessage().isEmpty());
}

// Another program adds, drops and renames categories around the selected one.
TEST(CategoryList, RereadingKeepsTheSelectedCategoryByName)
{
    TempDatabase temp;
    ASSERT_TRUE(temp.connected);
    CategoryList list(temp.db);
    makeCategories(list, { u"Alpha"_s, u"Beta"_s, u"Gamma"_s, u"Delta"_s });
    list.select(2);
    Database elsewhere;
    elsewhere.setFile(temp.db.file());
    ASSERT_TRUE(elsewhere.connect());
    CategoryList other(elsewhere);
    // The second list reads the tables first, so that it knows the categories it is about to drop
    // or rename.
    other.DebriefCatz();
    // Makes a change through the other connection, rereads, and returns the category then
    // selected. It also checks each time that the listed table is the selected one.
    const auto selectedAfter = [&](const std::function<void()> &change) {
        change();
        list.reread();
        EXPECT_EQ(list.listedTable(), list.selectedTable());
        return list.selectedTable();
    };

    // Dropping Alpha moves Gamma from row 2 to row 1, and the selection has to follow it there
    // instead of staying on row 2.
    EXPECT_EQ(selectedAfter([&] {
        other.drop(u"Alpha"_s);
        other.Initialize(u"Epsilon"_s);
    }),
        u"Gamma"_s);
    EXPECT_EQ(list.names(), (QStringList { u"Beta"_s, u"Gamma"_s, u"Delta"_s, u"Epsilon"_s }));
    // Gone: the category that takes its row.
    EXPECT_EQ(selectedAfter([&] { other.drop(u"Gamma"_s); }), u"Delta"_s);
    // Renamed, it keeps its row.
    EXPECT_EQ(selectedAfter([&] { other.rename(u"Delta"_s, u"Dee"_s); }), u"Dee"_s);
    list.select(2);
    // Epsilon was the last row, so no category takes its place and the selection goes to the new
    // last one, Dee.
    EXPECT_EQ(selectedAfter([&] { other.drop(u"Epsilon"_s); }), u"Dee"_s);
    EXPECT_EQ(selectedAfter([&] {
        other.drop(u"Beta"_s);
        other.drop(u"Dee"_s);
    }),
        QString());
    EXPECT_EQ(list.selected(), -1);
    // With nothing selected before, the first category to appear gets selected.
    EXPECT_EQ(selectedAfter([&] { other.Initialize(u"Zeta"_s); }), u"Zeta"_s);
}
