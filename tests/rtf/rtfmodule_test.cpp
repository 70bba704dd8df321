#include "rtf/rtfbytestream.h"
#include "rtf/rtfmodule.h"

#include <gtest/gtest.h>

#include <limits>

using namespace RtfModule;

namespace {

// What the stream holds after the reader stopped: the next byte, or "end".
std::string nextByte(RtfByteStream &stream)
{
    return stream.atEnd() ? std::string("end") : std::string(1, stream.readByte());
}

} // namespace

TEST(RtfParseCommand, ReadsWordsSymbolsAndEscapes)
{
    constexpr qint32 untouched = 77;
    struct Case {
        const char *input; // what follows the backslash
        const char *word;
        qint32 param;
        const char *next;
    };
    const Case cases[] = {
        { "b0 x", "b", 0, "x" }, // blank delimiter swallowed
        { "fs24\\b", "fs", 24, "\\" }, // other delimiters read again
        { "par}", "par", 1, "}" }, // no number means 1
        { "li-360 x", "li", -360, "x" },
        { "li12-3x", "li", 12, "x" }, // a minus inside the number ends the value, not the reading
        { "li- x", "li", 0, "x" },
        { "B x", "B", 1, "x" },
        { "ab\xE9", "ab", 1, "\xE9" }, // bytes above 127 are no letters
        { "'e9abc", "'", 233, "a" }, // nothing after the two digits is examined
        { "'E9", "'", 233, "end" },
        { "'4g", "'", 4, "end" },
        { "'g4x", "'", 0, "x" },
        { "'e", "'", 14, "end" }, // cut short by the end
        { "{x", "{", untouched, "x" }, // symbols keep the caller's parameter
        { "\\ ", "\\", untouched, " " },
        { "\r\n", "\r", untouched, "\n" },
        { "par", "par", 1, "end" },
        { "", "", 1, "end" }, // lone backslash at the end
        { "fs123456789012345678901234567890 x", "fs", std::numeric_limits<qint32>::max(), "x" },
        { "fs-123456789012345678901234567890 x", "fs", std::numeric_limits<qint32>::min(), "x" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        RtfByteStream stream { QByteArray(c.input) };
        QByteArray word = "stale";
        qint32 param = untouched;
        RtfParseCommand(stream, word, param);
        EXPECT_EQ(word, QByteArray(c.word));
        EXPECT_EQ(param, c.param);
        EXPECT_EQ(nextByte(stream), c.next);
    }
}

TEST(RtfParseLabel, StopsAtSemicolonBackslashOrBrace)
{
    const struct {
        const char *input;
        const char *label;
        const char *next;
    } cases[] = {
        { "Times New Roman;}", "Times New Roman", "}" },
        { "Helv{", "Helv", "{" },
        { "Arial\\f1", "Arial", "\\" },
        { ";x", "", "x" },
        { " open", " open", "end" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        RtfByteStream stream { QByteArray(c.input) };
        EXPECT_EQ(RtfParseLabel(stream), QByteArray(c.label));
        EXPECT_EQ(nextByte(stream), c.next);
    }
}

TEST(RtfIgnoreGroup, SkipsNestedGroupsEscapesAndBinaryData)
{
    const struct {
        const char *input; // after the group's opening brace
        const char *next;
    } cases[] = {
        { "a{b\\}c}d}e", "e" },
        { "\\bin3 }}}x}e", "e" },
        { "\\BIN2 {{}e", "e" },
        { "\\bin-5 }e", "e" }, // a negative length skips nothing rather than rereading
        { "\\bin99999999999999 }e", "end" },
        { "a{b{c}", "end" }, // never closed
        { "\\", "end" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        RtfByteStream stream { QByteArray(c.input) };
        RtfIgnoreGroup(stream);
        EXPECT_EQ(nextByte(stream), c.next);
    }
}

TEST(RtfModule, CharacterClassesAndHex2)
{
    EXPECT_TRUE(RtfIsAlpha('a') && RtfIsAlpha('Z'));
    EXPECT_FALSE(RtfIsAlpha('1') || RtfIsAlpha('\xE9') || RtfIsAlpha('['));
    EXPECT_TRUE(RtfIsNumeric('0') && RtfIsNumeric('9') && RtfIsNumeric('-'));
    EXPECT_FALSE(RtfIsNumeric('a') || RtfIsNumeric('+'));

    const std::pair<qint32, const char *> hex[]
        = { { 0, "00" }, { 5, "05" }, { 15, "0F" }, { 16, "10" }, { 171, "AB" }, { 255, "FF" }, { 4096, "1000" } };
    for (const auto &[n, text] : hex)
        EXPECT_EQ(Hex2(n), QLatin1String(text)) << n;
}

TEST(RtfByteStream, ClampsPositionAndReads)
{
    RtfByteStream stream { QByteArray("abc") };
    EXPECT_EQ(stream.read(2), QByteArray("ab"));
    EXPECT_EQ(stream.read(5), QByteArray("c"));
    EXPECT_TRUE(stream.atEnd());
    stream.setPosition(-4);
    EXPECT_EQ(stream.position(), 0);
    stream.setPosition(10);
    EXPECT_EQ(stream.position(), 3);
    EXPECT_EQ(stream.length(), 3);
}
