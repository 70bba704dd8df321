/*
 * Fills documents with random trees, saves them and checks each file twice: plist must read back
 * the same tree, and Python's plistlib must accept the file and see the same values. TreeMaker
 * draws everything from one seeded generator, with fill choosing the kinds and set or append
 * storing them, and both recurse into fill for containers. The bytes of all files are gathered so
 * that a last check can prove the trees really reached every element form listed there.
 */
#include "plisttree.h"

#include "plist/plist.h"
#include "support/messagesink.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Random trees of every type, with texts that need escaping and characters from every plane.
class TreeMaker {
public:
    // The seed alone determines the sequence of draws, so a seed named in a failure can be run
    // again.
    explicit TreeMaker(quint32 seed)
        : m_random(seed)
    {
    }

    void fill(plistDict &node, int depth)
    {
        // Up to 11 entries at the root and 5 further down. Zero is possible as well, and gives the
        // empty containers that are written as <array/> or <dict/>.
        const int entries = bounded(depth == 0 ? 12 : 6);
        for (int i = 0; i < entries; ++i) {
            // Kinds 6 and 7 are the containers. From depth 4 on only 0 to 5 are drawn, which ends
            // the recursion.
            const int kind = bounded(depth >= 4 ? 6 : 8);
            if (node.isArray)
                append(node, kind, depth);
            else
                set(node, text(), kind, depth);
        }
    }

private:
    int bounded(int limit) { return int(m_random.bounded(limit)); }

    QString text()
    {
        static const char32_t special[] = { U'<', U'>', U'&', U'\r', U'\n', U'\t', U';', U'"', U'\'', U' ', U'é', U'€',
            U'\U0001F600', U'\U0001D562', U'中', U'\u00A0' };
        QString result;
        const int length = bounded(12);
        for (int i = 0; i < length; ++i) {
            char32_t c;
            switch (bounded(4)) {
            case 0:
                c = special[bounded(int(std::size(special)))];
                break;
            case 1:
                // 0x20 to 0x7E, the printable ASCII characters.
                c = char32_t(0x20 + bounded(0x5F));
                break;
            case 2:
                // 0xA0 to 0xD7FF, ending just before the surrogates, which are no characters by
                // themselves.
                c = char32_t(0xA0 + bounded(0xD800 - 0xA0));
                break;
            default:
                // 0x10000 to 0x10FFFD; the last two code points of Unicode are noncharacters and
                // stay out.
                c = char32_t(0x10000 + bounded(0x100000 - 2));
                break;
            }
            // A character above U+FFFF becomes two QChars here, so the text can be longer than the
            // drawn length.
            result += QString::fromUcs4(&c, 1);
        }
        // "&lt;" typed as text must stay text.
        if (bounded(5) == 0)
            result += u"&lt;&#38;"_s;
        return result;
    }

    QDateTime date()
    {
        // Day 28 exists in every month, so no date is invalid, and years from 1000 to 9999 fill
        // exactly the four digits of the canonical form.
        return QDateTime(QDate(1000 + bounded(9000), 1 + bounded(12), 1 + bounded(28)),
            QTime(bounded(24), bounded(60), bounded(60)));
    }

    QString data()
    {
        // 0 to 39 bytes, so that all three base64 endings occur: none, = and ==. The loop sets
        // every byte before it is read.
        QByteArray bytes(bounded(40), Qt::Uninitialized);
        for (char &b : bytes)
            b = char(bounded(256));
        return QString::fromLatin1(bytes.toBase64());
    }

    // Between -0.5 and 0.5 times a power of ten from -15 to 14, which gives both signs and very
    // small as well as large numbers.
    double real() { return (m_random.generateDouble() - 0.5) * std::pow(10.0, bounded(30) - 15); }

    void set(plistDict &node, const QString &key, int kind, int depth)
    {
        // Short random keys can repeat, the empty one above all. The first entry stays, and the
        // node just gets fewer entries than were drawn.
        if (node.Exists(key))
            return;
        switch (kind) {
        case 0:
            node.SetString(key, text());
            break;
        case 1:
            // The conversion of 32 random bits to int yields negative numbers too.
            node.SetInteger(key, int(m_random.generate()));
            break;
        case 2:
            node.SetReal(key, real());
            break;
        case 3:
            node.SetBoolean(key, bounded(2));
            break;
        case 4:
            node.SetDate(key, date());
            break;
        case 5:
            node.SetData(key, data());
            break;
        case 6:
            node.AddChild(key);
            fill(*node.child(key), depth + 1);
            break;
        default:
            node.AddArray(key);
            fill(*node.child(key), depth + 1);
            break;
        }
    }

    void append(plistDict &node, int kind, int depth)
    {
        switch (kind) {
        case 0:
            node.AppendString(text());
            break;
        case 1:
            node.AppendInteger(int(m_random.generate()));
            break;
        case 2:
            node.AppendDouble(real());
            break;
        case 3:
            node.AppendBoolean(bounded(2));
            break;
        case 4:
            node.AppendDate(date());
            break;
        case 5:
            node.AppendData(data());
            break;
        case 6:
            // AppendDict and AppendArray return the new element, while set has to fetch its new
            // container by key.
            fill(*node.AppendDict(), depth + 1);
            break;
        default:
            fill(*node.AppendArray(), depth + 1);
            break;
        }
    }

    QRandomGenerator m_random;
};

} // namespace

TEST(PlistRoundTrip, RandomTreesReadBackAndAreValidPropertyLists)
{
    MessageSink sink;
    QTemporaryDir dir;
    QByteArray everything;
    for (quint32 seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        const QString path = dir.filePath(u"tree%1.plist"_s.arg(seed));
        plist written(path);
        TreeMaker(seed).fill(*written.root, 0);
        written.Save();
        // The error flag alone says too little, because a document for a path without a file
        // starts with it set; the message tells a failed save.
        ASSERT_FALSE(written.error && written.errorMessage == u"Could not open file for saving"_s);

        everything += fileBytes(path);
        plist read(path);
        EXPECT_FALSE(read.error) << qPrintable(read.errorMessage);
        const QJsonValue ours = canonicalTree(*written.root);
        // Compared exactly, reals included: plist must return the very text it wrote. Against
        // plistlib reals compare as numbers, since Python may spell them differently.
        EXPECT_EQ(canonicalTree(*read.root), ours);

        const auto reference = plistlibTree(path);
        ASSERT_TRUE(reference.has_value()) << "plistlib rejects seed " << seed;
        expectSameTree(ours, *reference);
    }
    EXPECT_TRUE(sink.messages().isEmpty()) << qPrintable(sink.messages().join(u'\n'));
    // Guards the generator itself: if it stopped producing one of these forms, the checks above
    // would still pass without testing it.
    for (const char *form : { "&#13;", "&#10;", "&amp;", "&lt;", "<array>", "<dict>", "<date>", "<data>", "<real>",
             "<integer>", "<true/>", "<false/>", "<array/>" })
        EXPECT_TRUE(everything.contains(form)) << form;
}
