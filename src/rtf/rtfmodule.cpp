/*
 * Splits the raw bytes of an RTF stream into control words with parameters, labels and skipped
 * groups. The state these functions share is the stream's read position: a reader learns where its
 * item ends by taking one byte more, and puts that byte back when it belongs to whatever is read
 * next. Group skipping goes through the command reader, so escapes and binary data are stepped
 * over whole.
 */
#include "rtf/rtfmodule.h"

#include "rtf/rtfbytestream.h"

#include <limits>

namespace RtfModule {

namespace {

    int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Stops at the first character that is no hexadecimal digit: "e9" gives 233, "4g" gives 4, and
    // an empty array gives 0.
    qint32 hexParameter(const QByteArray &digits)
    {
        qint32 value = 0;
        for (char c : digits) {
            const int digit = hexValue(c);
            if (digit < 0)
                break;
            value = value * 16 + digit;
        }
        return value;
    }

    // An optional leading minus and the digits after it; reading stops at anything else. Values beyond
    // 32 bits saturate, so a parameter of thirty digits stays a large number instead of wrapping.
    qint32 decimalParameter(const QByteArray &text)
    {
        qsizetype i = 0;
        const bool negative = text.startsWith('-');
        if (negative)
            ++i;
        qint64 value = 0;
        // One above the largest qint32, so that -2147483648 can still be reached. Clamping at
        // every digit also keeps the multiplication by ten far inside 64 bits.
        constexpr qint64 limit = qint64(std::numeric_limits<qint32>::max()) + 1;
        for (; i < text.size() && text.at(i) >= '0' && text.at(i) <= '9'; ++i)
            value = qMin(value * 10 + (text.at(i) - '0'), limit);
        if (negative)
            return qint32(-value);
        return qint32(qMin<qint64>(value, std::numeric_limits<qint32>::max()));
    }

} // namespace

bool RtfIsAlpha(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool RtfIsNumeric(char c)
{
    return (c >= '0' && c <= '9') || c == '-';
}

void RtfParseCommand(RtfByteStream &stream, QByteArray &word, qint32 &param)
{
    word.clear();
    if (stream.atEnd()) {
        param = 1;
        return;
    }
    const char first = stream.readByte();
    if (first == '\'') {
        word = "'";
        param = hexParameter(stream.read(2));
        return;
    }
    word.append(first);
    if (!RtfIsAlpha(first))
        return;

    // True while delimiter holds a byte that neither the word nor the digits have taken. It stays
    // false when the input ends right after a letter or digit, so nothing is put back then.
    bool pending = false;
    char delimiter = 0;
    while (!stream.atEnd()) {
        delimiter = stream.readByte();
        pending = true;
        if (!RtfIsAlpha(delimiter))
            break;
        word.append(delimiter);
        pending = false;
    }

    QByteArray digits;
    if (pending && RtfIsNumeric(delimiter)) {
        digits.append(delimiter);
        pending = false;
        while (!stream.atEnd()) {
            delimiter = stream.readByte();
            pending = true;
            if (!RtfIsNumeric(delimiter))
                break;
            digits.append(delimiter);
            pending = false;
        }
    }
    param = digits.isEmpty() ? 1 : decimalParameter(digits);
    if (pending && delimiter != ' ')
        stream.unread();
}

QByteArray RtfParseLabel(RtfByteStream &stream)
{
    QByteArray label;
    while (!stream.atEnd()) {
        const char c = stream.readByte();
        if (c == ';')
            break;
        // Left unread so that the caller sees the brace or backslash itself and its group depth
        // stays right.
        if (c == '\\' || c == '{' || c == '}') {
            stream.unread();
            break;
        }
        label.append(c);
    }
    return label;
}

void RtfIgnoreGroup(RtfByteStream &stream)
{
    qint64 depth = 1;
    QByteArray word;
    qint32 param = 0;
    while (!stream.atEnd()) {
        const char c = stream.readByte();
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            --depth;
        } else if (c == '\\') {
            // Reading the escape as a command consumes "\{" and "\}" whole, so they don't change
            // the depth. The bytes after "bin" are raw data that may contain braces, hence the
            // skip by its parameter.
            RtfParseCommand(stream, word, param);
            if (sameWord(word, "bin"))
                stream.skip(param);
        }
        if (depth == 0)
            return;
    }
}

QString Hex2(qint32 n)
{
    const QString digits = QString::number(n, 16).toUpper();
    // Pads a single digit: 10 gives "0A", 255 gives "FF".
    return n > 15 ? digits : QLatin1Char('0') + digits;
}

bool sameWord(const QByteArray &a, const char *b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace RtfModule
