#pragma once

#include <QByteArrayList>
#include <QList>
#include <QString>

class RtfByteStream;
class RtfParser;

// One entry of a document's stylesheet: its number, its base style and the control words it stands for.
class RtfStylesheet {
public:
    static constexpr qint32 None = 222;

    qint32 id = None;
    qint32 sbasedon = None;
    qint32 snext = -1;
    QByteArrayList commands;
    QList<qint32> parameters;
    QString label;

    // Reads one entry after its opening brace, up to and including its closing brace.
    void Parse(RtfByteStream &stream);
    // Replays the entry's control words through the parser.
    void Apply(RtfParser &parser) const;
};
