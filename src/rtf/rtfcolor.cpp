/*
 * Reads an RTF colour table into a list, looks colours up by index and back, and writes the table
 * out again. Entry 0 is left out of count, so searches and output start at 1, and 0 is free to
 * mean that a colour was not found.
 */
#include "rtf/rtfcolor.h"

#include "rtf/rtfbytestream.h"
#include "rtf/rtfmodule.h"

using namespace Qt::Literals::StringLiterals;
using namespace RtfModule;

bool RtfColor::parse(RtfByteStream &stream)
{
    c.clear();
    // Components are 8 bits; the table may say anything.
    int red = 0, green = 0, blue = 0;
    QByteArray word;
    qint32 param = 0;
    while (!stream.atEnd()) {
        const char byte = stream.readByte();
        if (byte == '{') {
            RtfIgnoreGroup(stream);
        } else if (byte == '}') {
            c.append(QColor(red, green, blue));
            break;
        } else if (byte == ';') {
            // The components are not reset between entries: red 255 in one entry followed by an
            // entry with only green 128 gives 255, 128, 0.
            c.append(QColor(red, green, blue));
        } else if (byte == '\\') {
            param = 0;
            RtfParseCommand(stream, word, param);
            // Clamped to what QColor accepts: 300 becomes 255 and -5 becomes 0.
            const int value = qBound(0, param, 255);
            if (sameWord(word, "red"))
                red = value;
            else if (sameWord(word, "green"))
                green = value;
            else if (sameWord(word, "blue"))
                blue = value;
        }
    }
    return true;
}

QColor RtfColor::getcolor(int index) const
{
    return index >= 1 && index <= count() ? c.at(index) : QColor(0, 0, 0);
}

int RtfColor::getid(const QColor &color) const
{
    // Of equal colours the lowest index wins. Black missing from the table gives 0, which getcolor
    // turns into black again.
    for (int i = 1; i <= count(); ++i) {
        if (c.at(i) == color)
            return i;
    }
    return 0;
}

QString RtfColor::getstring() const
{
    // The semicolon right after the word is entry 0, so that entry 1 gets index 1 again when the
    // text is parsed.
    QString text = u"{\\colortbl;"_s;
    for (int i = 1; i <= count(); ++i) {
        const QColor &color = c.at(i);
        text += u"\\red%1\\green%2\\blue%3;"_s.arg(color.red()).arg(color.green()).arg(color.blue());
    }
    return text + u'}';
}
