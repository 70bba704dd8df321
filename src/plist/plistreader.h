#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

class QIODevice;

// The line source of the property-list reader. Lines end at CR, LF or CR LF; the text is UTF-8
// unless it starts with a byte-order mark. Only the line being handled is held, never the file.
// For the node reader a line is cut into segments where two tags stand side by side ("><").
class plistReader {
public:
    explicit plistReader(QIODevice *device);

    bool atEnd();
    QString readLine();

    // The next segment of the current line, or of the next line passed through StripAll.
    bool nextSegment(QString &segment);
    // What is left of the current line; the next segment then comes from the next line.
    QString restOfLine();
    // Makes text the rest of the current line again.
    void putBack(const QString &text);
    // Refuses the file: every later call finds the end, and refusal() tells why.
    void refuse(const QString &reason);
    QString refusal() const { return m_refusal; }

private:
    bool fill();

    QIODevice *m_device;
    QStringDecoder m_decoder;
    bool m_started = false;
    bool m_stopped = false;
    QString m_refusal;
    QString m_buffer;
    qsizetype m_pos = 0;
    QString m_rest;
    bool m_hasRest = false;
};
