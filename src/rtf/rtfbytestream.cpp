/*
 * Copies out the bytes at the position and moves past them; a negative count gives none and leaves
 * the position alone.
 */
#include "rtf/rtfbytestream.h"

QByteArray RtfByteStream::read(qsizetype n)
{
    const qsizetype count = qBound<qsizetype>(0, n, m_data.size() - m_position);
    const QByteArray bytes = m_data.mid(m_position, count);
    m_position += count;
    return bytes;
}
