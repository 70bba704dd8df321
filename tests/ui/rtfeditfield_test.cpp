/*
 * Checks the widget that displays RTF, both filled by hand and loaded from RTF bytes. Filling has
 * a fixed order: Preprocess() clears the field, SetState() sets the style for the Write() calls
 * that follow it, and Postprocess() ends the filling. The results are read back as plain text, as
 * the style at a position, as a state, or by replaying the content into a headless field that
 * serves as the reference.
 */
#include "app/additions.h"
#include "rtf/rtfbytestream.h"
#include "rtf/rtffont.h"
#include "rtf/rtfparser.h"
#include "rtf/rtfrunfield.h"
#include "ui/rtfeditfield.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The style of the character at index i of the field's text.
RtfInsertionStyle styleOf(const RtfEditField &field, const QString &piece, int offset = 0)
{
    // A position takes the style of the character before it, so index i is asked for as i + 1: in
    // "abcd" the "c" has index 2 and is read at 3. A piece that is not found gives index -1 and so
    // position 0, not a failure.
    const int i = int(field.toPlainText().indexOf(piece)) + offset;
    return field.styleAt(i + 1);
}

RtfState sized(int size)
{
    RtfState state;
    state.font = u"DejaVu Sans"_s;
    state.textsize = size;
    return state;
}

} // namespace

TEST(RtfEditField, InsertsEachRunWithTheStyleItWasWrittenUnder)
{
    RtfEditField field;
    field.Preprocess();
    field.SetState(sized(12));
    field.Write(u"ab"_s);
    RtfState bold = sized(12);
    bold.bold = true;
    bold.alignment = 2;
    field.SetState(bold);
    // The carriage return becomes a paragraph break, which toPlainText() gives as a newline. The
    // bold state carries on across it to "next".
    field.Write(u"cd\rnext"_s);
    field.Postprocess();

    EXPECT_EQ(field.toPlainText(), u"abcd\nnext"_s);
    EXPECT_FALSE(styleOf(field, u"b"_s).bold);
    EXPECT_TRUE(styleOf(field, u"c"_s).bold);
    EXPECT_TRUE(styleOf(field, u"next"_s).bold);
    EXPECT_EQ(field.document()->blockCount(), 2);
    // "ab" was written before centring was set, yet its paragraph is centred: alignment belongs to
    // the block, so the later run decides for the whole line.
    EXPECT_EQ(field.document()->firstBlock().blockFormat().alignment(), Qt::AlignHCenter);
    EXPECT_EQ(styleOf(field, u"a"_s).font, u"DejaVu Sans"_s);
}

TEST(RtfEditField, SmallCapitalsAndCapitals)
{
    RtfEditField field;
    field.Preprocess();
    RtfState small = sized(12);
    small.smallcapitals = true;
    field.SetState(small);
    field.Write(u"Ab1c"_s);
    RtfState capitals = sized(10);
    capitals.capitals = true;
    field.SetState(capitals);
    field.Write(u" Hello"_s);
    field.Postprocess();

    EXPECT_EQ(field.toPlainText(), u"AB1C HELLO"_s);
    // One size for each character of "AB1C H". Under small capitals "A" and "1" keep 12, while "b"
    // and "c" become capitals at 10. Under plain capitals the letters are raised without
    // shrinking, so the blank and the "H" have the 10 that was set.
    const int sizes[] = { 12, 10, 12, 10, 10, 10 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(field.styleAt(i + 1).size, sizes[i]) << i;
}

TEST(RtfEditField, StateAndStyleRoundTrip)
{
    RtfEditField field;
    field.Preprocess();
    RtfState state = sized(10);
    state.textsize = 10.5;
    state.italic = state.underline = state.outline = state.shadow = true;
    state.foregroundcolor = QColor(12, 34, 56);
    state.expanded = 0.5;
    state.alignment = 4;
    field.SetState(state);
    field.Write(u"x"_s);
    field.Postprocess();

    const RtfInsertionStyle style = field.styleAt(1);
    EXPECT_EQ(style.size, 10);
    EXPECT_TRUE(style.extend && style.italic && style.underline && style.outline && style.shadow);
    EXPECT_EQ(style.alignment, 1); // justified shows left-aligned
    EXPECT_EQ(style.color, QColor(12, 34, 56));

    const RtfState back = field.GetState();
    EXPECT_EQ(back.textsize, 10);
    // 0.5 went in, but the field keeps only the fact that the text is expanded, so reading back
    // gives the fixed value 3.
    EXPECT_EQ(back.expanded, 3);
    EXPECT_EQ(back.font, u"DejaVu Sans"_s);
    // A state read from the field has to count as unchanged, although it has lost the half point
    // and the exact expansion on the way.
    EXPECT_FALSE(field.StyleChanged(back));
    EXPECT_TRUE(field.StyleChanged(state)); // 10.5 points against the field's 10
}

TEST(RtfEditField, HidesBelowItsWindowWhileFilling)
{
    QWidget window;
    window.resize(400, 300);
    auto *field = new RtfEditField(&window);
    field->setGeometry(10, 40, 200, 100);
    field->setPlainText(u"old"_s);
    field->Preprocess();
    // The window is 300 high, so 301 puts the field just below its lower edge. Postprocess() has
    // to bring back the 40 from before.
    EXPECT_EQ(field->y(), 301);
    EXPECT_TRUE(field->toPlainText().isEmpty());
    field->Write(u"new"_s);
    field->Postprocess();
    EXPECT_EQ(field->y(), 40);
    EXPECT_EQ(field->toPlainText(), u"new"_s);
}

// The widget and the headless field agree: a document replayed out of the widget gives the runs that
// the headless field makes of it directly.
TEST(RtfEditField, ExportReplaysWhatWasParsed)
{
    const QByteArray rtf = R"({\rtf1\ansi{\fonttbl{\f0\fswiss DejaVu Sans;}{\f1\fmodern DejaVu Sans Mono;}})"
                           R"({\colortbl;\red200\green0\blue0;}\f0\fs24 Plain {\b bold \i both}\par\qc\cf1 red )"
                           R"(\f1\fs20\ul mono\ulnone\expnd-4  tight\'e9\u8212\'3f\par\qr end})";
    RtfEditField field;
    field.LoadRtf(rtf);
    RtfRunField direct;
    RtfByteStream stream(rtf);
    RtfParser parser;
    parser.Parse(stream, &direct);

    RtfRunField replayed;
    field.Export(replayed);
    EXPECT_EQ(replayed.text(), direct.text());
    // Stops the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(replayed.runs().size(), direct.runs().size());
    for (qsizetype i = 0; i < direct.runs().size(); ++i) {
        SCOPED_TRACE(direct.runs().at(i).text.toStdString());
        const RtfInsertionStyle &got = replayed.runs().at(i).style, &want = direct.runs().at(i).style;
        EXPECT_EQ(replayed.runs().at(i).text, direct.runs().at(i).text);
        EXPECT_EQ(got.font, want.font);
        EXPECT_EQ(got.size, want.size);
        EXPECT_EQ(got.color, want.color);
        EXPECT_EQ(got.alignment, want.alignment);
        // The single checks above make a failure readable; this one also covers the style members
        // they leave out.
        EXPECT_TRUE(got == want);
    }
}

TEST(RtfEditField, ShowsTheAboutText)
{
    RtfEditField field;
    field.resize(400, 300);
    field.LoadRtf(Additions::About().toUtf8());
    const QString text = field.toPlainText();
    ASSERT_TRUE(text.startsWith(u"Pellux Pro\nVersion 0.1\n"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"site’s own icon"_s));
    EXPECT_TRUE(text.contains(u"© 2026 The Pellux developers"_s));
    EXPECT_EQ(field.verticalScrollBar()->value(), 0);

    // Where the font is missing, the style names "System" instead. The lookup is in lower case,
    // while the style keeps the spelling of the document.
    const bool installed = RtfFont::installedFonts().contains(u"dejavu sans"_s);
    const QString sans = installed ? u"DejaVu Sans"_s : u"System"_s;
    const RtfInsertionStyle title = styleOf(field, u"Pellux Pro"_s);
    EXPECT_EQ(title.font, sans);
    EXPECT_TRUE(title.bold);
    EXPECT_EQ(title.size, 18);
    EXPECT_EQ(title.color, QColor(38, 84, 140));
    EXPECT_EQ(title.alignment, 2);

    const RtfInsertionStyle version = styleOf(field, u"Version"_s);
    EXPECT_FALSE(version.bold);
    EXPECT_EQ(version.size, 10);
    EXPECT_EQ(version.color, QColor(90, 90, 90));

    const RtfInsertionStyle body = styleOf(field, u"Pellux keeps"_s);
    EXPECT_FALSE(body.bold || body.italic);
    EXPECT_EQ(body.size, 11);
    EXPECT_EQ(body.color, QColor(0, 0, 0));
    EXPECT_EQ(body.alignment, 1);

    // styleOf() takes the first occurrence of a piece, so rewording the about text can move such a
    // check to another place without failing to find it.
    EXPECT_TRUE(styleOf(field, u"Adding bookmarks"_s).bold);
    EXPECT_TRUE(styleOf(field, u"Bookmarks.rsd"_s).italic);
    EXPECT_FALSE(styleOf(field, u" in Pellux"_s).italic);

    const RtfInsertionStyle footer = styleOf(field, u"The Pellux developers"_s);
    EXPECT_TRUE(footer.italic);
    // The one flag, taken from the sans face, decides for the serif face too, so the two have to
    // be installed together.
    EXPECT_EQ(footer.font, installed ? u"DejaVu Serif"_s : u"System"_s);
    EXPECT_EQ(footer.alignment, 2);
}
