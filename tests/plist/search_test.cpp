/*
 * Checks the text search of plist on one small document. Find starts a search, FindNext goes on
 * with it, and the found... members hold the current hit. The search remembers its place through
 * marks on the entries, so a hit is not given twice until the marks are cleared or a new search
 * begins. ReadStructure and ClearSearch are also called directly, to test searching by key and the
 * marks themselves.
 */
#include "plisttree.h"

#include "plist/plist.h"
#include "support/messagesink.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct SearchDoc {
    SearchDoc()
    {
        plistDict &root = *doc.root;
        // Insertion order is the order of the hits. The list holds "old news" at index 0 and a
        // dictionary with the key deep at index 1.
        root.AddChild(u"Empty"_s);
        root.SetString(u"first"_s, u"Daily News"_s);
        root.SetInteger(u"count"_s, 3);
        root.AddArray(u"list"_s);
        root.child(u"list"_s)->AppendString(u"old news"_s);
        root.child(u"list"_s)->AppendDict()->SetString(u"deep"_s, u"NEWSFLASH"_s);
        root.SetString(u"last"_s, u"weather"_s);
    }
    // Comes before doc, whose path is taken from it.
    QTemporaryDir dir;
    plist doc { dir.filePath(u"s.plist"_s) };
};

} // namespace

TEST(PlistSearch, EachHitOnceDepthFirstIgnoringCase)
{
    MessageSink sink;
    SearchDoc s;
    ASSERT_TRUE(s.doc.Find(u"news"_s));
    EXPECT_EQ(s.doc.foundKey, u"first"_s);
    EXPECT_EQ(s.doc.foundValue, u"Daily News"_s);
    EXPECT_EQ(s.doc.foundType, u"string"_s);
    EXPECT_EQ(s.doc.foundDict, s.doc.root.get());
    ASSERT_TRUE(s.doc.FindNext(u"news"_s));
    EXPECT_EQ(s.doc.foundKey, u"0"_s);
    EXPECT_EQ(s.doc.foundDict, s.doc.root->child(u"list"_s));
    // The other spelling goes on with the running search and does not start a new one, as the hit
    // after element 0 shows.
    ASSERT_TRUE(s.doc.FindNext(u"NEWS"_s));
    EXPECT_EQ(s.doc.foundKey, u"deep"_s);
    EXPECT_FALSE(s.doc.FindNext(u"news"_s));
    // A FindNext without a hit leaves the last one in place, whereas a Find without a hit clears
    // it.
    EXPECT_EQ(s.doc.foundKey, u"deep"_s);

    // Searching neither creates entries in empty nodes nor reports anything.
    EXPECT_EQ(s.doc.root->child(u"Empty"_s)->count(), 0);
    EXPECT_TRUE(sink.messages().isEmpty());
    EXPECT_FALSE(s.doc.error);

    // A new Find starts over.
    ASSERT_TRUE(s.doc.Find(u"news"_s));
    EXPECT_EQ(s.doc.foundKey, u"first"_s);
}

TEST(PlistSearch, FindNextWithANewTextStartsANewSearch)
{
    SearchDoc s;
    ASSERT_TRUE(s.doc.Find(u"news"_s));
    // A different text begins at the top again, so "Daily News" is found a second time. "old news"
    // has no a, hence deep comes next.
    ASSERT_TRUE(s.doc.FindNext(u"a"_s));
    EXPECT_EQ(s.doc.foundKey, u"first"_s);
    EXPECT_EQ(s.doc.lastSearch, u"a"_s);
    ASSERT_TRUE(s.doc.FindNext(u"a"_s));
    EXPECT_EQ(s.doc.foundKey, u"deep"_s);
    ASSERT_TRUE(s.doc.FindNext(u"a"_s));
    EXPECT_EQ(s.doc.foundKey, u"last"_s);
    EXPECT_FALSE(s.doc.FindNext(u"a"_s));
    EXPECT_FALSE(s.doc.Find(u"absent"_s));
    EXPECT_EQ(s.doc.foundDict, nullptr);
    EXPECT_EQ(s.doc.foundKey, QString());
}

TEST(PlistSearch, KeySearchAndClearedMarks)
{
    SearchDoc s;
    ASSERT_TRUE(s.doc.ReadStructure(s.doc.root.get(), u"DEE"_s, u"keySearch"_s));
    EXPECT_EQ(s.doc.foundKey, u"deep"_s);
    // The only match was marked by the call before, so it is passed over until ClearSearch.
    EXPECT_FALSE(s.doc.ReadStructure(s.doc.root.get(), u"dee"_s, u"keySearch"_s));
    s.doc.ClearSearch(s.doc.root.get());
    EXPECT_TRUE(s.doc.ReadStructure(s.doc.root.get(), u"dee"_s, u"keySearch"_s));
    // A setter clears the mark of the key it stores.
    plistDict *deep = s.doc.root->child(u"list"_s)->index(1);
    // Marked by the last search above.
    EXPECT_TRUE(deep->searchMark(u"deep"_s));
    deep->SetString(u"deep"_s, u"NEWSFLASH"_s);
    EXPECT_FALSE(deep->searchMark(u"deep"_s));
}
