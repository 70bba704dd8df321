/*
 * Holds text as a list of runs, each with one style, plus an insertion point and the style for new
 * text. Inserting finds the run at the point, then extends, splits or adds runs, and moves the
 * point past the new text.
 */
#include "rtf/rtfrunfield.h"

void RtfRunField::insertText(const QString &text)
{
    if (text.isEmpty())
        return;
    if (m_point == m_length) {
        // Filling appends; keep that cheap.
        insertRun(m_runs.size(), text);
    } else {
        qsizetype start = 0;
        qsizetype index = 0;
        // A point on a boundary stays with the run before it: with runs of 3 and 4 characters,
        // point 3 gives run 0 at offset 3, point 5 gives run 1 at offset 2.
        while (m_point > start + m_runs.at(index).text.size()) {
            start += m_runs.at(index).text.size();
            ++index;
        }
        const qsizetype offset = m_point - start;
        Run &run = m_runs[index];
        if (run.style == m_style) {
            run.text.insert(offset, text);
        } else if (offset == run.text.size()) {
            insertRun(index + 1, text);
        } else if (offset == 0) {
            insertRun(index, text);
        } else {
            // The tail is copied before the cut. Inserting at 2 in "abcdef" leaves "ab", the new
            // run and "cdef".
            const Run tail { run.text.mid(offset), run.style };
            run.text.truncate(offset);
            m_runs.insert(index + 1, tail);
            insertRun(index + 1, text);
        }
    }
    m_point += text.size();
    m_length += text.size();
}

// Inserts text in the insertion style before run index, joining a neighbour of the same style.
void RtfRunField::insertRun(qsizetype index, const QString &text)
{
    if (index > 0 && m_runs.at(index - 1).style == m_style)
        m_runs[index - 1].text += text;
    else if (index < m_runs.size() && m_runs.at(index).style == m_style)
        m_runs[index].text.prepend(text);
    else
        m_runs.insert(index, Run { text, m_style });
}

QString RtfRunField::fieldText() const
{
    QString text;
    text.reserve(m_length);
    for (const Run &run : m_runs)
        text += run.text;
    return text;
}

void RtfRunField::setFieldText(const QString &text)
{
    m_runs.clear();
    if (!text.isEmpty())
        m_runs.append(Run { text, m_style });
    m_length = m_point = text.size();
}

void RtfRunField::setInsertionPoint(int position)
{
    m_point = qBound(qsizetype(0), qsizetype(position), m_length);
    qsizetype end = 0;
    for (const Run &run : m_runs) {
        end += run.text.size();
        // Typing continues in the style of the character before the point; at position 0 the
        // current style is kept.
        if (m_point > 0 && m_point <= end) {
            m_style = run.style;
            return;
        }
    }
}
