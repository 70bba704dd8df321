#pragma once

#include <QByteArray>
#include <QString>

// The text of a downloaded page. The character set is the one its byte-order mark, its Content-Type
// header or a meta tag in its head names, in that order. A page that names UTF-8 is read as UTF-8,
// each bad sequence a U+FFFD, as browsers read it; one that names none is UTF-8 too unless its bytes
// are not valid UTF-8, then windows-1252, as old pages mostly are. A body cut off at a size bound
// may end inside a character; that character is dropped.
QString decodePage(const QByteArray &body, const QByteArray &contentType, bool cutOff = false);

// The start of what decodePage gives, up to the ">" of the first "</head" (which may stand inside a
// comment or a script); a null text when that start cannot be read without all of the page: there
// is no "</head", the page is in UTF-16 or a charset other than UTF-8, it names no charset and its
// bytes are not all valid UTF-8, or it was cut off.
QString decodePageHead(const QByteArray &body, const QByteArray &contentType, bool cutOff = false);

// The charset parameter of a Content-Type value, or of the first meta tag in a page's head that
// names one; empty when there is none.
QByteArray contentTypeCharset(const QByteArray &contentType);
QByteArray metaCharset(const QByteArray &body);
