/*
 * Fills a styled text field from alternating states and text, and replays such a field into
 * another target. Write only gathers text; SetState and Postprocess flush it through WriteBuffer
 * while the state it belongs to is still in force. Preprocess has to run first, because it saves
 * the field's position for Postprocess and clears the state and buffer of an earlier filling.
 * Export works the other way, moving the insertion point through the text and reading the style
 * found there.
 */
#include "rtf/rtfstyledtarget.h"

#include <cmath>

namespace {

// The UTF-16 length of the character at index i: the two halves of a pair go together.
qsizetype characterLength(const QString &text, qsizetype i)
{
    return i + 1 < text.size() && text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
}

} // namespace

RtfInsertionStyle RtfStyledTarget::styleFromState(const RtfState &state)
{
    RtfInsertionStyle style;
    style.font = state.font;
    // Fractions are cut off: a size of 10.5 becomes 10.
    style.size = int(state.textsize);
    style.color = state.foregroundcolor;
    style.bold = state.bold;
    style.italic = state.italic;
    style.underline = state.underline;
    style.outline = state.outline;
    style.shadow = state.shadow;
    style.extend = state.expanded > 0;
    style.condense = state.expanded < 0;
    // The field has no justified paragraphs: they show left-aligned.
    style.alignment = state.alignment <= 3 ? state.alignment : 1;
    return style;
}

void RtfStyledTarget::SetState(const RtfState &state)
{
    // The waiting text belongs to the old state. Flushing after either assignment below would give
    // it the new capitals or the new style.
    WriteBuffer();
    m_currentstate = state;
    setInsertionStyle(styleFromState(state));
}

void RtfStyledTarget::Write(const QString &text)
{
    m_buffer += text;
}

bool RtfStyledTarget::Preprocess()
{
    m_oldtop = fieldTop();
    setFieldTop(windowHeight() + 1);
    setFieldText({});
    m_currentstate = RtfState();
    m_buffer.clear();
    return true;
}

bool RtfStyledTarget::Postprocess()
{
    WriteBuffer();
    setFieldTop(m_oldtop);
    return true;
}

void RtfStyledTarget::WriteBuffer()
{
    if (m_buffer.isEmpty())
        return;
    // When both capital flags are set, small capitals win. Upper-casing can lengthen the text, as
    // "ß" becomes "SS".
    const QString text = std::exchange(m_buffer, {});
    if (m_currentstate.smallcapitals)
        insertSmallCapitals(text);
    else if (m_currentstate.capitals)
        insertText(text.toUpper());
    else
        insertText(text);
}

void RtfStyledTarget::insertSmallCapitals(const QString &text)
{
    const RtfInsertionStyle style = insertionStyle();
    RtfInsertionStyle small = style;
    // Four fifths of the size, rounded up: 12 gives 9.6 and so 10. The 5.0 keeps the fraction;
    // whole-number division would give 9.
    small.size = int(std::ceil(style.size * 4 / 5.0));
    for (qsizetype i = 0; i < text.size(); i += characterLength(text, i)) {
        const QString character = text.mid(i, characterLength(text, i));
        const QString upper = character.toUpper();
        // Capitals, digits and punctuation have no other upper case and stay at full size.
        if (upper == character) {
            insertText(character);
            continue;
        }
        setInsertionStyle(small);
        insertText(upper);
        // Put back after each small letter, so the next full-size character, and whatever follows
        // the run, gets the original style.
        setInsertionStyle(style);
    }
}

RtfState RtfStyledTarget::GetState() const
{
    const RtfInsertionStyle style = insertionStyle();
    RtfState state;
    state.font = style.font;
    state.textsize = style.size;
    state.foregroundcolor = style.color;
    state.bold = style.bold;
    state.italic = style.italic;
    state.underline = style.underline;
    state.outline = style.outline;
    state.shadow = style.shadow;
    state.alignment = style.alignment;
    // The field knows only the direction of the spacing, so 3 and -3 stand for it; StyleChanged
    // tests for exactly these values.
    state.expanded = style.extend ? 3 : style.condense ? -3 : 0;
    return state;
}

bool RtfStyledTarget::StyleChanged(const RtfState &state) const
{
    const RtfInsertionStyle style = insertionStyle();
    if (style.font.compare(state.font, Qt::CaseInsensitive) != 0 || state.textsize != style.size
        || state.foregroundcolor != style.color || state.bold != style.bold || state.italic != style.italic
        || state.underline != style.underline || state.outline != style.outline || state.shadow != style.shadow)
        return true;
    // Spacing that truncates to anything but 3, 0 or -3 is not compared. The states Export passes
    // come from GetState, which yields only those three.
    const double spacing = std::trunc(state.expanded);
    if ((spacing == 3 && !style.extend) || (spacing == 0 && (style.extend || style.condense))
        || (spacing == -3 && !style.condense))
        return true;
    // styleFromState shows justified text as left-aligned, so 4 has to match 1 here.
    if (state.alignment == 4)
        return style.alignment != 1;
    return state.alignment != style.alignment;
}

void RtfStyledTarget::Export(RtfTarget &target)
{
    if (m_progress)
        m_progress->setMaximum(100);
    if (!target.Preprocess())
        return;
    const QString text = fieldText();
    // The insertion style is that of the character before the point, so the point must pass the
    // first character before its style can be read. An empty field still sends one state and an
    // empty text.
    qsizetype position = text.isEmpty() ? 0 : characterLength(text, 0);
    setInsertionPoint(int(position));
    RtfState current = GetState();
    target.SetState(current);
    target.Write(text.left(position));
    // Cancelling ends the loop only; the target still gets its Postprocess.
    while (position < text.size() && !(m_cancel && m_cancel())) {
        const qsizetype start = position;
        position += characterLength(text, start);
        // Reports at multiples of 100 units, as a percentage: position 300 of 1200 gives 25. A
        // surrogate pair can step over a multiple, which skips that report.
        if (m_progress && position % 100 == 0)
            m_progress->setValue(int(qint64(position) * 100 / text.size()));
        setInsertionPoint(int(position));
        if (StyleChanged(current)) {
            current = GetState();
            target.SetState(current);
        }
        target.Write(text.mid(start, position - start));
    }
    target.Postprocess();
}
