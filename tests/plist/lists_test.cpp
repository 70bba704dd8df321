/*
 * Stores string lists under a key or as an element of an array and reads them back, to pin how the
 * range and the leading empty text behave.
 */
#include "plisttree.h"

#include "plist/plist.h"
#include "support/messagesink.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(PlistLists, SetListKeepsItsRangeWithinTheList)
{
    QTemporaryDir dir;
    plist doc(dir.filePath(u"l.plist"_s));
    const QStringList five { u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s };
    // Both ends are included, so 0..1 stores a and b. 1..10 is cut to 1..4 and -3..0 to 0..0.
    // 7..10 starts past the end and stores all five, while 3..2 stores an empty array.
    const struct {
        int first, last;
        QStringList stored;
    } cases[] = {
        { 1, 10, { u"b"_s, u"c"_s, u"d"_s, u"e"_s } },
        { 7, 10, five },
        { 0, 1, { u"a"_s, u"b"_s } },
        { -3, 0, { u"a"_s } },
        { 3, 2, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
        doc.root->SetList(u"Recent"_s, five, c.first, c.last);
        EXPECT_EQ(doc.root->GetType(u"Recent"_s), u"array"_s);
        EXPECT_EQ(doc.root->GetList(u"Recent"_s, false), c.stored);
    }
    EXPECT_EQ(doc.root->count(), 1);
}

TEST(PlistLists, GetListWithALeadingEmptyText)
{
    QTemporaryDir dir;
    plist doc(dir.filePath(u"l.plist"_s));
    doc.root->SetList(u"Two"_s, { u"x"_s, u"y"_s }, 0, 1);
    EXPECT_EQ(doc.root->GetList(u"Two"_s, true), (QStringList { QString(), u"x"_s, u"y"_s }));
    EXPECT_EQ(doc.root->GetList(u"Missing"_s, false), QStringList());
    // Asking for a missing list creates it, so even a read changes the document.
    EXPECT_TRUE(doc.root->Exists(u"Missing"_s));
}

TEST(PlistLists, AppendListAddsAnArrayElement)
{
    MessageSink sink;
    QTemporaryDir dir;
    plist doc(dir.filePath(u"l.plist"_s));
    doc.root->AppendList({ u"x"_s }, 0, 0);
    EXPECT_EQ(doc.errorMessage, u"root is not an array"_s);
    doc.root->AddArray(u"Rows"_s);
    plistDict *rows = doc.root->child(u"Rows"_s);
    // Positions 1 and 2 of x, y, z become a new array under the key 0.
    rows->AppendList({ u"x"_s, u"y"_s, u"z"_s }, 1, 2);
    ASSERT_NE(rows->index(0), nullptr);
    EXPECT_EQ(rows->GetType(u"0"_s), u"array"_s);
    EXPECT_EQ(rows->GetList(u"0"_s, false), (QStringList { u"y"_s, u"z"_s }));
}
