#pragma once

#include <QByteArray>
#include <QString>

class RtfByteStream;

// The lexical layer of the RTF reader: control words, labels, skipped groups. One byte is one character
// here; nothing is decoded. Every operation stops quietly at the end of the input.
namespace RtfModule {

// Reads the control word or control symbol after a backslash. A control word takes its decimal parameter
// (1 when it has none) and swallows one blank after it; any other delimiter is left to be read next.
// A control symbol leaves param as it was; "\'hh" gives word "'" and the byte value in param.
void RtfParseCommand(RtfByteStream &stream, QByteArray &word, qint32 &param);

bool RtfIsAlpha(char c);
// A digit or a minus sign: a minus is accepted anywhere inside a parameter.
bool RtfIsNumeric(char c);

// Text up to a semicolon (consumed) or a backslash or brace (left to be read next).
QByteArray RtfParseLabel(RtfByteStream &stream);

// Skips the rest of a group whose opening brace has been read, including its closing brace.
void RtfIgnoreGroup(RtfByteStream &stream);

// Two upper-case hexadecimal digits for 0..255; larger values without leading zeros.
QString Hex2(qint32 n);

// ASCII-only case-insensitive comparison, as the reader compares every keyword.
bool sameWord(const QByteArray &a, const char *b);

} // namespace RtfModule
