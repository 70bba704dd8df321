#pragma once

#include <QByteArray>

// A readable, seekable stream over bytes held in memory; the position always stays within the data.
class RtfByteStream {
public:
    explicit RtfByteStream(QByteArray data = {})
        : m_data(std::move(data))
    {
    }

    bool atEnd() const { return m_position >= m_data.size(); }
    qsizetype length() const { return m_data.size(); }
    qsizetype position() const { return m_position; }
    void setPosition(qsizetype position) { m_position = qBound<qsizetype>(0, position, m_data.size()); }

    // The next n bytes, fewer at the end of the data.
    QByteArray read(qsizetype n);
    // The next byte; only valid when !atEnd().
    char readByte() { return m_data.at(m_position++); }
    // Moves back one byte, so that the byte just read is read again.
    void unread() { setPosition(m_position - 1); }
    // Moves forward by count bytes (a negative count moves nowhere: it would read the same data again).
    void skip(qint64 count) { setPosition(m_position + qMin<qint64>(qMax<qint64>(count, 0), m_data.size())); }

private:
    QByteArray m_data;
    qsizetype m_position = 0;
};
