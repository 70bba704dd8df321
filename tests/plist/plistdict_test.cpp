/*
 * Exercises dictionary and array nodes: typed getters and setters, children, the cursor and the
 * text escaping. Most tests build a document on a missing file, work on its root and read back the
 * value, the stored type and the error text. Getters are not passive, since a missing key is
 * created with the default. A later call may clear or replace errorMessage, so each text is
 * checked right after the call that caused it.
 */
#include "plisttree.h"

#include "plist/plist.h"
#include "plist/plistdict.h"
#include "support/messagesink.h"

#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A document without a file, whose root reports errors like the settings document's.
struct Doc {
    // The order counts: doc takes its path from dir, and root refers into doc. sink comes last, so
    // it starts only after the document is loaded.
    QTemporaryDir dir;
    plist doc { dir.filePath(u"missing.plist"_s) };
    plistDict &root = *doc.root;
    MessageSink sink;
};

QString body(const plistDict &node)
{
    QString text;
    QTextStream out(&text);
    node.Write(out, 1);
    out.flush();
    return text;
}

} // namespace

TEST(PlistDict, MissingKeysAreCreatedWithTheDefault)
{
    Doc d;
    EXPECT_EQ(d.root.GetString(u"Name"_s), QString());
    // Lookups ignore case, yet the key is written with the spelling that created it.
    EXPECT_TRUE(d.root.Exists(u"name"_s));
    EXPECT_EQ(d.root.GetType(u"Name"_s), u"string"_s);
    EXPECT_EQ(body(d.root), u"\t<key>Name</key>\n\t<string></string>\n"_s);

    EXPECT_TRUE(d.root.GetBoolean(u"Flag"_s));
    EXPECT_EQ(d.root.GetType(u"Flag"_s), u"boolean"_s);
    EXPECT_EQ(d.root.GetInteger(u"Count"_s, 7), 7);
    EXPECT_EQ(d.root.GetType(u"Count"_s), u"integer"_s);
    EXPECT_EQ(d.root.GetColor(u"Tint"_s), QColor(0, 0, 0));
    EXPECT_EQ(d.root.GetValue(u"Tint"_s), u"000000"_s);
    EXPECT_FALSE(d.doc.error);
    EXPECT_TRUE(d.sink.messages().isEmpty());
}

TEST(PlistDict, NumericGettersConvertTextAndRefuseDates)
{
    Doc d;
    d.root.SetString(u"s"_s, u"42"_s);
    d.root.SetReal(u"r"_s, 2.75);
    d.root.SetReal(u"r"_s, -3.5);
    d.root.SetString(u"junk"_s, u"12px"_s);
    d.root.SetDate(u"d"_s, QDateTime(QDate(2007, 3, 5), QTime(9, 4)));
    EXPECT_EQ(d.root.GetInteger(u"s"_s), 42);
    EXPECT_EQ(d.root.GetValue(u"r"_s), u"-3.5"_s);
    // Cut towards zero; rounding down would give -4.
    EXPECT_EQ(d.root.GetInteger(u"r"_s), -3);
    EXPECT_DOUBLE_EQ(d.root.GetDouble(u"r"_s), -3.5);
    EXPECT_EQ(d.root.GetInteger(u"junk"_s), 12);
    EXPECT_EQ(d.root.GetInteger(u"d"_s), -1);
    EXPECT_EQ(d.doc.errorMessage, u"Type Mismatch: d is a date"_s);
    d.root.SetReal(u"big"_s, 1e20);
    // 1e20 is beyond a signed 64-bit integer, which ends near 9.2e18, and is still written in full
    // digits without an exponent.
    EXPECT_EQ(d.root.GetValue(u"big"_s), u"100000000000000000000"_s);
}

TEST(PlistDict, SettersRefuseAnotherTypeButSetDataReplacesIt)
{
    Doc d;
    d.root.SetInteger(u"n"_s, 5);
    d.root.SetString(u"n"_s, u"x"_s);
    EXPECT_TRUE(d.doc.error);
    EXPECT_EQ(d.doc.errorMessage, u"Type Mismatch: n is a integer"_s);
    EXPECT_EQ(d.sink.messages(), QStringList { u"Type Mismatch: n is a integer"_s });
    EXPECT_EQ(d.root.GetValue(u"n"_s), u"5"_s);
    // Unlike SetString, SetData discards the old value with its type: the 5 is gone and n is now
    // data.
    d.root.SetData(u"n"_s, u"AAAA"_s);
    EXPECT_EQ(d.root.GetType(u"n"_s), u"data"_s);
    EXPECT_FALSE(d.root.GetBoolean(u"n"_s));
    EXPECT_EQ(d.doc.errorMessage, u"Type Mismatch: n is a data"_s);
}

TEST(PlistDict, DatesKeepTheirFields)
{
    Doc d;
    d.root.SetDate(u"when"_s, QDateTime(QDate(2007, 3, 5), QTime(9, 4, 0)));
    // The fields are written as given with a Z after them. The local time is not shifted to UTC,
    // and reading returns the same fields.
    EXPECT_EQ(d.root.GetValue(u"when"_s), u"2007-03-05T09:04:00Z"_s);
    const QDateTime back = d.root.GetDate(u"when"_s);
    EXPECT_EQ(back.date(), QDate(2007, 3, 5));
    EXPECT_EQ(back.time(), QTime(9, 4, 0));

    d.root.SetData(u"day"_s, u"x"_s);
    d.root.Remove(u"day"_s);
    d.root.SetString(u"day"_s, u"2007-03-05"_s);
    EXPECT_EQ(d.root.GetDate(u"day"_s).date(), QDate(2007, 3, 5));

    // Well formed, but February has no day 30, so GetDate falls back to the current time. The
    // second taken off leaves room for a result without milliseconds.
    d.root.SetString(u"bad"_s, u"2007-02-30T00:00:00Z"_s);
    const QDateTime before = QDateTime::currentDateTime();
    EXPECT_GE(d.root.GetDate(u"bad"_s), before.addSecs(-1));
    EXPECT_EQ(d.doc.errorMessage, u"Could not create date object from bad(2007-02-30T00:00:00Z)"_s);
}

TEST(PlistDict, ColoursAreSixHexDigits)
{
    Doc d;
    d.root.SetColor(u"c"_s, QColor(255, 0, 128));
    EXPECT_EQ(d.root.GetValue(u"c"_s), u"FF0080"_s);
    // Each part is padded to two digits: 1, 15, 16 give 01, 0F, 10. Without the zeros the text
    // would be 1F10 and the parts could not be told apart.
    d.root.SetColor(u"low"_s, QColor(1, 15, 16));
    EXPECT_EQ(d.root.GetValue(u"low"_s), u"010F10"_s);
    EXPECT_EQ(d.root.GetColor(u"low"_s), QColor(1, 15, 16));
    d.root.SetInteger(u"i"_s, 3);
    EXPECT_EQ(d.root.GetColor(u"i"_s), QColor(0, 0, 0));
    EXPECT_EQ(d.doc.errorMessage, u"Type Mismatch: i is a integer"_s);
}

TEST(PlistDict, ChildrenAndContainerMisuse)
{
    Doc d;
    plistDict *db = d.root.child(u"Database"_s);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(d.root.child(u"database"_s), db);
    EXPECT_EQ(d.root.count(), 1);
    EXPECT_EQ(db->rootClass, &d.doc);

    d.root.SetString(u"Taken"_s, u"v"_s);
    EXPECT_EQ(d.root.child(u"Taken"_s), nullptr);
    EXPECT_EQ(d.doc.errorMessage, u"Child exists: Taken already exists"_s);
    EXPECT_FALSE(d.root.AddArray(u"Database"_s));
    EXPECT_EQ(d.doc.errorMessage, u"Array exists: Database already exists"_s);

    // For a dictionary GetString reports a missing key, while GetInteger names the type it found.
    EXPECT_EQ(d.root.GetString(u"Database"_s), QString());
    EXPECT_EQ(d.doc.errorMessage, u"Key Database does not exist"_s);
    EXPECT_EQ(d.root.GetInteger(u"Database"_s), 0);
    EXPECT_EQ(d.doc.errorMessage, u"Illegal Type: Database is a dict"_s);

    d.root.AddChild(u"Plain"_s);
    // A call that succeeds wipes the error left by the one before.
    EXPECT_FALSE(d.doc.error);
    EXPECT_EQ(d.doc.errorMessage, QString());
}

TEST(PlistDict, ArraysAppendRemoveAndIndex)
{
    Doc d;
    d.root.AddArray(u"List"_s);
    plistDict *list = d.root.child(u"List"_s);
    list->AppendString(u"a"_s);
    list->AppendDict()->SetString(u"k"_s, u"first"_s);
    list->AppendString(u"c"_s);
    list->AppendArray()->AppendInteger(4);
    EXPECT_EQ(list->indexOf, 3);
    EXPECT_EQ(list->index(1)->AbsolutePath(), u":root:List:1"_s);
    EXPECT_EQ(list->index(5), nullptr);
    EXPECT_EQ(list->count(), 4);

    // Later elements move up to close the gap: c goes from 2 to 1 and the inner array from 3 to 2.
    // A position kept from before the call now names another element.
    list->Remove(1);
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->keys(), (QStringList { u"0"_s, u"1"_s, u"2"_s }));
    EXPECT_EQ(list->GetString(u"1"_s), u"c"_s);
    ASSERT_NE(list->index(2), nullptr);
    EXPECT_EQ(list->index(2)->GetInteger(u"0"_s), 4);
    // index() gives only containers; position 1 now holds the text c, so the result is null.
    EXPECT_EQ(list->index(1), nullptr);

    list->Remove(3);
    EXPECT_EQ(d.doc.errorMessage, u"Subscript out of range"_s);
    EXPECT_EQ(list->count(), 3);

    plistDict *prefs = d.root.child(u"Prefs"_s);
    prefs->AppendString(u"x"_s);
    EXPECT_EQ(d.doc.errorMessage, u"Prefs is not an array"_s);
    EXPECT_EQ(prefs->count(), 0);
    prefs->Remove(0);
    EXPECT_EQ(d.doc.errorMessage, u"Prefs is not an array"_s);
}

TEST(PlistDict, TextRemoveOfAScalarLeavesChildren)
{
    Doc d;
    d.root.child(u"Kid"_s)->SetString(u"a"_s, u"b"_s);
    d.root.SetString(u"s"_s, u"v"_s);
    d.root.Remove(u"S"_s);
    EXPECT_FALSE(d.root.Exists(u"s"_s));
    EXPECT_EQ(d.root.child(u"Kid"_s)->GetString(u"a"_s), u"b"_s);
    d.root.Remove(u"kid"_s);
    EXPECT_EQ(d.root.count(), 0);
    EXPECT_EQ(body(d.root), QString());
}

TEST(PlistDict, CursorAndPath)
{
    Doc d;
    plistDict *pos = d.root.child(u"Main"_s)->child(u"WindowPos"_s);
    EXPECT_EQ(pos->AbsolutePath(), u":root:Main:WindowPos"_s);
    EXPECT_EQ(d.root.AbsolutePath(), u":root"_s);
    d.root.SetString(u"b"_s, u"1"_s);
    QStringList seen;
    // The cursor runs in order of creation, over children and scalars together, so Main comes
    // before b.
    for (d.root.MoveFirst(); !d.root.eof; d.root.MoveNext())
        seen << d.root.CurrentKey();
    EXPECT_EQ(seen, (QStringList { u"Main"_s, u"b"_s }));
    d.root.MoveLast();
    EXPECT_EQ(d.root.CurrentKey(), u"b"_s);
}

TEST(PlistDict, EscapingAndStripping)
{
    EXPECT_EQ(plistDict::BracketsToCode(u"a<b>&c"_s), u"a&lt;b&gt;&amp;c"_s);
    EXPECT_EQ(plistDict::CodeToBrackets(u"a&lt;b&gt;&amp;c"_s), u"a<b>&c"_s);
    EXPECT_EQ(plistDict::BracketsToCode(u"x\ry\tz"_s), u"x&#13;y&#9;z"_s);
    // Entity names are decoded in upper or lower case. 1D562 lies above FFFF and becomes a
    // surrogate pair, while the lone surrogate D800, unknown names and entities without a
    // semicolon stay as text. Decoding is a single pass, so the ampersand produced in the last
    // case does not start another entity.
    const struct {
        QString in, out;
    } decode[] = {
        { u"&quot;&apos;&AMP;"_s, u"\"'&"_s },
        { u"&#169;&#x20AC;&#x1D562;"_s, u"©€"_s + QString::fromUcs4(U"\U0001D562") },
        { u"AT&T &; &#xD800; &#; &bogus; &amp"_s, u"AT&T &; &#xD800; &#; &bogus; &amp"_s },
        { u"a&#0;b&#x0;"_s, u"a"_s + QChar(0) + u"b"_s + QChar(0) },
        { u"&amp;lt;"_s, u"&lt;"_s },
    };
    for (const auto &c : decode) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(plistDict::CodeToBrackets(c.in), c.out);
    }
    // Only the front is stripped, of spaces and control characters; the tab at the end stays.
    EXPECT_EQ(plistDict::StripAll(u"\t\r\n\x01 x\t"_s), u"x\t"_s);
    EXPECT_EQ(plistDict::StripAll(QString()), QString());
    EXPECT_EQ(plistDict::MakeTwo(7), u"07"_s);
    EXPECT_EQ(plistDict::MakeTwo(12), u"12"_s);
}

TEST(PlistDict, NodeWithoutDocumentReportsNothing)
{
    MessageSink sink;
    // Without a document the refusals are silent but still happen: n keeps its 1 when a text is
    // set.
    plistDict loose;
    loose.AppendString(u"x"_s);
    loose.SetInteger(u"n"_s, 1);
    loose.SetString(u"n"_s, u"y"_s);
    EXPECT_TRUE(sink.messages().isEmpty());
    EXPECT_EQ(loose.GetInteger(u"n"_s), 1);
}
