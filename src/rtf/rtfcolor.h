#pragma once

#include <QColor>
#include <QList>
#include <QString>

class RtfByteStream;

// The colour table of an RTF document. Index 0 is the table's first entry (normally the "auto" one),
// which look-ups treat as black like any index out of range.
class RtfColor {
public:
    RtfColor()
        : c { QColor(0, 0, 0) }
    {
    }

    QList<QColor> c;

    // Reads the table's group after its "colortbl" word; a missing component repeats the entry before.
    bool parse(RtfByteStream &stream);
    int count() const { return int(c.size()) - 1; }
    QColor getcolor(int index) const;
    int getid(const QColor &color) const;
    void addcolor(const QColor &color) { c.append(color); }
    QString getstring() const;
};
