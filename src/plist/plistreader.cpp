/*
 * Turns the bytes of a device into decoded text and hands it out by line or by tag segment. Chunks
 * collect in m_buffer, where m_pos marks the start of the text not yet handed out, while a line
 * being cut into segments keeps its remainder in m_rest. The flag m_hasRest tells whether a
 * remainder is pending, since the text itself may be empty.
 */
#include "plist/plistreader.h"

#include "plist/plistdict.h"

#include <QIODevice>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr qint64 chunkSize = 64 * 1024;
}

plistReader::plistReader(QIODevice *device)
    : m_device(device)
{
}

bool plistReader::fill()
{
    if (!m_device || m_stopped)
        return false;
    const QByteArray bytes = m_device->read(chunkSize);
    if (bytes.isEmpty())
        return false;
    if (!m_started) {
        m_started = true;
        // Only the first chunk is examined for a byte-order mark. The decoder then lives on across
        // chunks, so a character split between two reads still decodes whole.
        const auto encoding = QStringConverter::encodingForData(bytes);
        m_decoder = QStringDecoder(encoding.value_or(QStringConverter::Utf8));
    }
    m_buffer.remove(0, m_pos);
    m_pos = 0;
    m_buffer += m_decoder.decode(bytes);
    return true;
}

bool plistReader::atEnd()
{
    if (m_stopped)
        return true;
    if (m_hasRest || m_pos < m_buffer.size())
        return false;
    return !fill();
}

QString plistReader::readLine()
{
    if (m_hasRest) {
        m_hasRest = false;
        return std::exchange(m_rest, QString());
    }
    qsizetype scan = m_pos;
    for (;;) {
        qsizetype end = scan;
        while (end < m_buffer.size() && m_buffer.at(end) != u'\r' && m_buffer.at(end) != u'\n')
            ++end;
        // A CR in the last place may be half of a CR LF. With "ab\r" buffered and "\ncd" to come,
        // ending the line here would turn the LF into a second, empty line, so more text is read
        // first.
        const bool crAtBufferEnd = end + 1 == m_buffer.size() && m_buffer.at(end) == u'\r';
        if (end < m_buffer.size() && !crAtBufferEnd) {
            const QString line = m_buffer.mid(m_pos, end - m_pos);
            m_pos = end + 1;
            if (m_buffer.at(end) == u'\r' && m_pos < m_buffer.size() && m_buffer.at(m_pos) == u'\n')
                ++m_pos;
            return line;
        }
        const qsizetype consumed = m_pos;
        if (!fill()) {
            // Last line of the stream; a lone CR at its end is its line break.
            const QString line = m_buffer.mid(m_pos, crAtBufferEnd ? end - m_pos : -1);
            m_pos = m_buffer.size();
            return line;
        }
        scan = end - consumed; // fill() dropped the consumed text
    }
}

bool plistReader::nextSegment(QString &segment)
{
    while (!m_hasRest) {
        if (atEnd())
            return false;
        m_rest = plistDict::StripAll(readLine());
        m_hasRest = true;
    }
    const qsizetype pos = m_rest.indexOf(u"><"_s);
    if (pos < 0) {
        segment = std::exchange(m_rest, QString());
        m_hasRest = false;
    } else {
        // The cut falls between the brackets: for "x><y" pos is 1, "x>" goes out and "<y" remains.
        segment = m_rest.left(pos + 1);
        m_rest.remove(0, pos + 1);
    }
    return true;
}

QString plistReader::restOfLine()
{
    m_hasRest = false;
    return std::exchange(m_rest, QString());
}

void plistReader::putBack(const QString &text)
{
    // Marking empty text as pending would yield an extra empty segment.
    if (text.isEmpty())
        return;
    m_rest = text;
    m_hasRest = true;
}

void plistReader::refuse(const QString &reason)
{
    m_refusal = reason;
    m_stopped = true;
    m_hasRest = false;
    m_rest.clear();
}
