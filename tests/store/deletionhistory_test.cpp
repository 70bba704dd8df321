/*
 * Checks that deletions of bookmarks and categories can be undone and redone without losing
 * anything. The fixture fills two categories through CategoryList and BookmarkStore, and the tests
 * then delete through DeletionHistory, which keeps the steps in order. Undo takes back the latest
 * step first, and redo repeats them from the earliest undone. Whole tables, rowids included, are
 * compared before and after.
 */
#include "store/bookmarkstore.h"
#include "store/categorylist.h"
#include "store/deletionhistory.h"
#include "tempdatabase.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Two categories with bookmarks that carry every kind of field, and the history over them.
struct Fixture {
    Fixture()
    {
        // News is created first, which makes it index 0 for the test that selects by number.
        categories.Initialize(u"News"_s);
        categories.Initialize(u"Cooking"_s);
        for (const auto &[table, handle] : { std::pair(u"News"_s, u"n1"_s), { u"News"_s, u"n2"_s },
                 { u"News"_s, u"n3"_s }, { u"Cooking"_s, u"c1"_s } }) {
            EXPECT_TRUE(store.insertPlaceholder(table, handle, u"https://"_s + handle + u".example/"_s, { u"a note"_s }));
            EXPECT_TRUE(store.updatePage(table, handle, { handle + u" title"_s, u"k"_s, u"d"_s, u"https://x/"_s }));
            // The icon data ends in a zero byte, counted in its length of 10, so a restore that
            // treats it as a C string would be noticed.
            EXPECT_TRUE(store.storeIcon(table, handle, QByteArray("png bytes\0", 10), QByteArray("mask"), true));
        }
        // One bookmark differs from the others in this flag, so a restore that fell back to
        // defaults would show.
        EXPECT_TRUE(store.setFavourite(u"News"_s, { u"n2"_s }, true));
    }

    // Every table's rows, whole, with their rowids.
    QList<std::pair<QList<qint64>, QList<QVariantList>>> contents()
    {
        QList<std::pair<QList<qint64>, QList<QVariantList>>> all;
        for (const QString &table : tableNames(temp.db)) {
            StoredRows rows;
            EXPECT_TRUE(temp.db.readAllRows(table, &rows));
            all.append({ rows.rowIds, rows.values });
        }
        return all;
    }

    // The order of these members matters: each is built from those above it and destroyed before
    // them.
    TempDatabase temp;
    CategoryList categories { temp.db };
    BookmarkStore store { temp.db, {} };
    DeletionHistory history { temp.db, store, categories };
};

} // namespace

TEST(DeletionHistory, UndoBringsBackEveryFieldInOrderAndRedoDeletesAgain)
{
    Fixture f;
    const auto original = f.contents();
    EXPECT_FALSE(f.history.canUndo());
    EXPECT_EQ(f.history.undoText(), u"Undo"_s);

    // Bookmarks from two categories form one step, undone together.
    EXPECT_EQ(f.history.deleteBookmarks({ { u"News"_s, { u"n1"_s, u"n2"_s } }, { u"Cooking"_s, { u"c1"_s } } }), 3);
    EXPECT_EQ(f.history.undoText(), u"Undo Delete 3 Bookmarks"_s);
    EXPECT_EQ(f.history.deleteBookmarks({ { u"News"_s, { u"n3"_s } } }), 1);
    EXPECT_EQ(f.history.undoText(), u"Undo Delete Bookmark"_s);
    // Cooking is already empty here, as c1 went with the first step. Undoing the drop brings back
    // an empty category, and c1 returns only when the first step is undone.
    f.categories.select(int(f.categories.names().indexOf(u"Cooking"_s)));
    ASSERT_TRUE(f.history.dropSelectedCategory());
    EXPECT_EQ(f.categories.names(), QStringList { u"News"_s });
    EXPECT_EQ(f.history.undoText(), u"Undo Delete Category Cooking"_s);

    // Undone last first, back to the file as it was, rowids and icons included.
    for (int step = 0; step < 3; ++step)
        ASSERT_TRUE(f.history.undo()) << f.history.errorMessage().toStdString();
    EXPECT_FALSE(f.history.canUndo());
    EXPECT_EQ(f.categories.names(), (QStringList { u"News"_s, u"Cooking"_s }));
    EXPECT_EQ(f.contents(), original);
    EXPECT_EQ(f.history.redoText(), u"Redo Delete 3 Bookmarks"_s);

    ASSERT_TRUE(f.history.redo());
    // Of three bookmarks in News, n1 and n2 are deleted again and n3 is left.
    EXPECT_EQ(f.store.list(u"News"_s).size(), 1);
    EXPECT_TRUE(f.store.list(u"Cooking"_s).isEmpty());
    EXPECT_EQ(f.history.redoText(), u"Redo Delete Bookmark"_s);
    // A new deletion ends what could be done again.
    EXPECT_EQ(f.history.deleteBookmarks({ { u"News"_s, { u"n3"_s } } }), 1);
    EXPECT_FALSE(f.history.canRedo());
    // Two steps remain to undo: the new deletion of n3 and the redone deletion of three.
    ASSERT_TRUE(f.history.undo());
    ASSERT_TRUE(f.history.undo());
    EXPECT_EQ(f.contents(), original);
}

TEST(DeletionHistory, ACategoryWhoseNameIsTakenStaysUndoable)
{
    Fixture f;
    f.categories.select(0);
    ASSERT_TRUE(f.history.dropSelectedCategory());
    f.categories.Initialize(u"News"_s);
    EXPECT_FALSE(f.history.undo());
    EXPECT_EQ(f.history.errorMessage(), u"There is already a category named News."_s);
    EXPECT_TRUE(f.history.canUndo());

    f.categories.select(int(f.categories.names().indexOf(u"News"_s)));
    // Dropped directly in the list and not through the history, so the step that failed is still
    // the next to undo.
    ASSERT_TRUE(f.categories.dropSelected());
    ASSERT_TRUE(f.history.undo());
    EXPECT_EQ(f.store.list(u"News"_s).size(), 3);
    EXPECT_EQ(f.store.details(u"News"_s, u"n2"_s).life.favourite, true);
}

TEST(DeletionHistory, NothingDeletedIsNoStep)
{
    Fixture f;
    // An unknown handle is no error, but it must not leave a step whose undo would do nothing.
    EXPECT_EQ(f.history.deleteBookmarks({ { u"News"_s, { u"gone"_s } } }), 0);
    EXPECT_TRUE(f.history.errorMessage().isEmpty());
    EXPECT_FALSE(f.history.canUndo());
}
