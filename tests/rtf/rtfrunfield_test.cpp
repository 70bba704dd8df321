/*
 * These tests drive RtfRunField, a styled text target, through the sequence a parser uses:
 * Preprocess empties it and moves it out of view, SetState and Write alternate, and Postprocess
 * puts out the text still held back. Written text waits in a buffer until the next state or the
 * end, so it keeps the style in force when it was written. Export plays the stored runs into
 * another target, here a Recorder that logs the calls or a second field. Further tests check how
 * an RtfState turns into an insertion style and when the two count as different.
 */
#include "printers.h"
#include "recorder.h"
#include "rtf/rtfbytestream.h"
#include "rtf/rtfparser.h"
#include "rtf/rtfrunfield.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Run = RtfRunField::Run;

RtfState sized(double size)
{
    RtfState state;
    state.textsize = size;
    return state;
}

// Keeps the text and size of each run and drops the other style members, so the expected lists
// stay short; a difference in bold or colour would not show here.
QList<std::pair<QString, int>> textAndSizes(const RtfRunField &field)
{
    QList<std::pair<QString, int>> runs;
    for (const Run &run : field.runs())
        runs.append({ run.text, run.style.size });
    return runs;
}

} // namespace

TEST(RtfRunField, TextTakesTheStyleItWasWrittenUnder)
{
    RtfRunField field;
    field.Preprocess();
    field.Write(u"ab"_s);
    RtfState bold;
    bold.bold = true;
    field.SetState(bold);
    // SetState has put out "ab" under the old style, which empties the buffer; had the style
    // changed first, "ab" would be bold too.
    EXPECT_TRUE(field.buffer().isEmpty());
    field.Write(u"cd"_s);
    EXPECT_EQ(field.text(), u"ab"_s); // nothing inserted before the next state or the end
    field.Postprocess();
    ASSERT_EQ(field.runs().size(), 2);
    EXPECT_EQ(field.runs().at(0).text, u"ab"_s);
    EXPECT_FALSE(field.runs().at(0).style.bold);
    EXPECT_EQ(field.runs().at(1).text, u"cd"_s);
    EXPECT_TRUE(field.runs().at(1).style.bold);
}

TEST(RtfRunField, CapitalsAndSmallCapitals)
{
    const struct {
        bool capitals, smallcapitals;
        double size;
        QString text;
        // Small capitals split the text wherever the size changes: "Ab1c" at 12 gives A at 12, b
        // as B at 10, 1 at 12 and c as C at 10. At 10 the reduced size is 8. Plain capitals keep
        // one run. U+1D400 takes two UTF-16 units, which must stay together at full size.
        QList<std::pair<QString, int>> runs;
    } cases[] = {
        { false, true, 12, u"Ab1c"_s, { { u"A"_s, 12 }, { u"B"_s, 10 }, { u"1"_s, 12 }, { u"C"_s, 10 } } },
        { false, true, 10, u"xY"_s, { { u"X"_s, 8 }, { u"Y"_s, 10 } } },
        { true, false, 12, u"Hello"_s, { { u"HELLO"_s, 12 } } },
        { true, true, 12, u"aB"_s, { { u"A"_s, 10 }, { u"B"_s, 12 } } }, // small capitals win
        { false, true, 12, u"\U0001D400é"_s, { { u"\U0001D400"_s, 12 }, { u"É"_s, 10 } } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        RtfRunField field;
        field.Preprocess();
        RtfState state = sized(c.size);
        state.capitals = c.capitals;
        state.smallcapitals = c.smallcapitals;
        field.SetState(state);
        field.Write(c.text);
        field.Postprocess();
        EXPECT_EQ(textAndSizes(field), c.runs);
        // In the first row the last run is C at 10, so the field must return to 12 or later text
        // would come out small.
        EXPECT_EQ(field.style().size, int(c.size)); // the insertion size comes back
    }
}

TEST(RtfRunField, InsertionStyleFromState)
{
    // The size loses its fraction, 10.5 to 10, an expansion above zero sets extend however small
    // it is, and alignment 4, justified, becomes 1, left.
    RtfState state = sized(10.5);
    state.expanded = 0.5;
    state.alignment = 4;
    state.font = u"Serif"_s;
    state.foregroundcolor = QColor(1, 2, 3);
    state.shadow = true;
    const RtfInsertionStyle style = RtfStyledTarget::styleFromState(state);
    EXPECT_EQ(style.size, 10);
    EXPECT_TRUE(style.extend);
    EXPECT_FALSE(style.condense);
    EXPECT_EQ(style.alignment, 1);
    EXPECT_EQ(style.font, u"Serif"_s);
    EXPECT_EQ(style.color, QColor(1, 2, 3));
    EXPECT_TRUE(style.shadow);

    // A quarter below zero is enough for condense, and alignment 3 passes through unchanged.
    state.expanded = -0.25;
    state.alignment = 3;
    EXPECT_TRUE(RtfStyledTarget::styleFromState(state).condense);
    EXPECT_EQ(RtfStyledTarget::styleFromState(state).alignment, 3);
}

TEST(RtfRunField, StateAndStyleComparison)
{
    RtfRunField field;
    RtfInsertionStyle plain;
    // With alignment 1 this style agrees with a default RtfState, which the "same" row relies on;
    // the other rows built on it then show one difference at a time.
    plain.alignment = 1;
    RtfInsertionStyle extended = plain;
    extended.extend = true;
    RtfInsertionStyle condensed = plain;
    condensed.condense = true;

    const auto state = [](auto change) {
        RtfState s;
        change(s);
        return s;
    };
    // The comparison is coarser than styleFromState in places: an expansion of 2 reports no change
    // against a style without extend, though the conversion sets extend for 0.5. Values such as
    // 3.7 and -3 are checked against the flags, and 0 expects neither flag.
    const struct {
        const char *what;
        RtfInsertionStyle style;
        RtfState state;
        bool changed;
    } cases[] = {
        { "same", plain, RtfState(), false },
        { "font case", plain, state([](RtfState &s) { s.font = u"SYSTEM"_s; }), false },
        { "font", plain, state([](RtfState &s) { s.font = u"Other"_s; }), true },
        { "half point", plain, state([](RtfState &s) { s.textsize = 12.5; }), true },
        { "colour", plain, state([](RtfState &s) { s.foregroundcolor = Qt::red; }), true },
        { "background", plain, state([](RtfState &s) { s.backgroundcolor = Qt::red; }), false },
        { "italic", plain, state([](RtfState &s) { s.italic = true; }), true },
        { "shadow", plain, state([](RtfState &s) { s.shadow = true; }), true },
        { "expanded 3, no extend", plain, state([](RtfState &s) { s.expanded = 3.7; }), true },
        { "expanded 3, extend", extended, state([](RtfState &s) { s.expanded = 3; }), false },
        { "expanded 0, extend", extended, RtfState(), true },
        { "expanded 0, condense", condensed, RtfState(), true },
        { "expanded -3, no condense", plain, state([](RtfState &s) { s.expanded = -3; }), true },
        { "expanded 2 is not compared", plain, state([](RtfState &s) { s.expanded = 2; }), false },
        { "justified shows left", plain, state([](RtfState &s) { s.alignment = 4; }), false },
        { "centred", plain, state([](RtfState &s) { s.alignment = 2; }), true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        field.setStyle(c.style);
        EXPECT_EQ(field.StyleChanged(c.state), c.changed);
    }

    // A style holds flags and no amount, so GetState answers 3 or -3, values that StyleChanged
    // checks against those flags.
    field.setStyle(extended);
    EXPECT_EQ(field.GetState().expanded, 3);
    field.setStyle(condensed);
    EXPECT_EQ(field.GetState().expanded, -3);
}

TEST(RtfRunField, HidesWhileFilling)
{
    RtfRunField field;
    field.setTop(40);
    field.setWindowHeight(300);
    // Text left from before Preprocess must not survive into the new fill.
    field.Write(u"stale"_s);
    field.Preprocess();
    // One more than the window height, 300 + 1, keeps the field out of sight while it fills; the
    // real top waits in oldtop.
    EXPECT_EQ(field.top(), 301);
    EXPECT_EQ(field.oldtop(), 40);
    field.Write(u"new"_s);
    field.Postprocess();
    EXPECT_EQ(field.top(), 40);
    EXPECT_EQ(field.text(), u"new"_s);

    // A fill without a single Write still clears the earlier text, and hiding a second time does
    // not lose the top of 40.
    field.Preprocess();
    field.Postprocess();
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_EQ(field.top(), 40);
}

TEST(RtfRunField, ExportSendsOneCharacterAtATime)
{
    using E = Recorder::Event;
    RtfRunField empty;
    Recorder none;
    empty.Export(none);
    // An empty field still sends a state and one Write, with empty text, between Pre and Post.
    EXPECT_EQ(none.kinds(), (QList<E::Kind> { E::Pre, E::State, E::Write, E::Post }));
    EXPECT_EQ(none.events.at(2).text, QString());

    RtfRunField plain;
    plain.Preprocess();
    plain.Write(u"xy"_s);
    plain.Postprocess();
    Recorder two;
    plain.Export(two);
    // Both characters share a run, so one State serves two Writes.
    EXPECT_EQ(two.kinds(), (QList<E::Kind> { E::Pre, E::State, E::Write, E::Write, E::Post }));
    EXPECT_EQ(two.text(), u"xy"_s);

    Recorder refusing;
    // A target that refuses at Pre gets nothing more, not even the closing Post.
    refusing.accept = false;
    plain.Export(refusing);
    EXPECT_EQ(refusing.kinds(), QList<E::Kind> { E::Pre });
}

// What the parser fills in, a replay reproduces: same text, same runs.
TEST(RtfRunField, ExportReplaysTheRuns)
{
    // The numbers 55357 and 56489 are the two halves of a surrogate pair, U+1F4A9, and each \'3f
    // is the fallback character that a Unicode reader drops. Sizes count half points, so \fs24 is
    // 12.
    RtfByteStream stream { QByteArray(R"({\colortbl;\red200\green0\blue0;}\fs24 Plain {\b bold \i both}\cf1\qc  red)"
                                      R"(\par\fs20\scaps \expnd4 wide \u55357\'3f\u56489\'3f)") };
    RtfRunField source;
    RtfParser parser;
    parser.Parse(stream, &source);
    ASSERT_GT(source.runs().size(), 3);

    // Export sends single characters, so equal runs also show that the field joins neighbours
    // written under one state.
    RtfRunField copy;
    source.Export(copy);
    EXPECT_EQ(copy.text(), source.text());
    EXPECT_EQ(copy.runs(), source.runs());
}
