#include "web/pagetext.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <unicode/ucnv.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Converts with one of ICU's converters; a null text when ICU does not know the name.
QString convert(const char *charset, QByteArrayView bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(charset, &status), ucnv_close);
    if (U_FAILURE(status))
        return QString();
    const auto size = int32_t(bytes.size());
    QString text(qsizetype(size) * 2 + 1, Qt::Uninitialized);
    int32_t length = ucnv_toUChars(
        converter.get(), reinterpret_cast<UChar *>(text.data()), int32_t(text.size()), bytes.data(), size, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        text.resize(length + 1);
        length = ucnv_toUChars(
            converter.get(), reinterpret_cast<UChar *>(text.data()), int32_t(text.size()), bytes.data(), size, &status);
    }
    if (U_FAILURE(status))
        return QString();
    text.truncate(length);
    return text;
}

QString windows1252(QByteArrayView bytes)
{
    return convert("windows-1252", bytes);
}

// Each sequence that breaks UTF-8's rules becomes U+FFFD, as browsers read it; *valid tells whether
// there was none. Only a cut-off body may end inside a sequence: the stateful decoder keeps such a
// tail back instead of calling it an error.
QString utf8(QByteArrayView bytes, bool cutOff, bool *valid = nullptr)
{
    QStringDecoder decoder(
        QStringDecoder::Utf8, cutOff ? QStringDecoder::Flag::Default : QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (valid)
        *valid = !decoder.hasError();
    return text;
}

// The guess for a page that names no charset: UTF-8 unless the bytes break its rules.
QString utf8OrWindows1252(QByteArrayView bytes, bool cutOff)
{
    bool valid = false;
    QString text = utf8(bytes, cutOff, &valid);
    return valid ? text : windows1252(bytes);
}

bool isLabel(const QByteArray &label, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (label == name)
            return true;
    }
    return false;
}

// The charset a page without a byte-order mark names, trimmed and in lower case.
QByteArray pageLabel(const QByteArray &body, const QByteArray &contentType)
{
    QByteArray label = contentTypeCharset(contentType);
    if (label.isEmpty())
        label = metaCharset(body);
    return label.trimmed().toLower();
}

bool namesUtf8(const QByteArray &label)
{
    return isLabel(label, { "utf-8", "utf8", "unicode-1-1-utf-8" });
}

// A page that calls itself UTF-16 but has no byte-order mark is in fact in an ASCII-compatible
// encoding; like a page that names no charset, it is guessed to be UTF-8.
bool guessesUtf8(const QByteArray &label)
{
    return label.isEmpty() || label.startsWith("utf-16");
}

QString decodeAs(const QByteArray &label, QByteArrayView bytes, bool cutOff)
{
    // Browsers read Latin-1 and ASCII labels as windows-1252.
    if (isLabel(label, { "iso-8859-1", "iso8859-1", "latin1", "l1", "us-ascii", "ascii", "cp1252", "windows-1252" }))
        return windows1252(bytes);
    if (namesUtf8(label))
        return utf8(bytes, cutOff);
    if (guessesUtf8(label))
        return utf8OrWindows1252(bytes, cutOff);
    const QString text = convert(label.constData(), bytes);
    return text.isNull() ? utf8OrWindows1252(bytes, cutOff) : text;
}

// Where the first "</head" of a page begins; -1 when it has none.
qsizetype headCloseTag(QLatin1StringView page)
{
    return page.indexOf("</head"_L1, 0, Qt::CaseInsensitive);
}

// The index just past the ">" that closes the first "</head" of a page; -1 when it has none.
qsizetype headEnd(QByteArrayView bytes)
{
    const QLatin1StringView page(bytes);
    const qsizetype tag = headCloseTag(page);
    const qsizetype close = tag < 0 ? -1 : page.indexOf(u'>', tag);
    return close < 0 ? -1 : close + 1;
}

} // namespace

QByteArray contentTypeCharset(const QByteArray &contentType)
{
    static const QRegularExpression charset(
        uR"(;\s*charset\s*=\s*"?([^";\s]+))"_s, QRegularExpression::CaseInsensitiveOption);
    return charset.match(QString::fromLatin1(contentType)).captured(1).toLatin1();
}

QByteArray metaCharset(const QByteArray &body)
{
    // Both forms: <meta charset="x"> and <meta http-equiv="Content-Type" content="text/html; charset=x">.
    static const QRegularExpression meta(
        uR"(<meta\s[^>]*?charset\s*=\s*["']?\s*([^\s"'/>;]+))"_s, QRegularExpression::CaseInsensitiveOption);
    // Only the head is read, and only it is made text: bodies run to megabytes.
    const QLatin1StringView page(body);
    const qsizetype end = headCloseTag(page);
    return meta.match(QString(end < 0 ? page : page.first(end))).captured(1).toLatin1();
}

QString decodePage(const QByteArray &body, const QByteArray &contentType, bool cutOff)
{
    if (body.startsWith("\xEF\xBB\xBF"))
        return utf8(QByteArrayView(body).sliced(3), cutOff);
    if (body.startsWith("\xFE\xFF"))
        return convert("UTF-16BE", QByteArrayView(body).sliced(2));
    if (body.startsWith("\xFF\xFE"))
        return convert("UTF-16LE", QByteArrayView(body).sliced(2));
    return decodeAs(pageLabel(body, contentType), body, cutOff);
}

QString decodePageHead(const QByteArray &body, const QByteArray &contentType, bool cutOff)
{
    // A cut-off body may end inside a character, which only the reading of all of it drops.
    if (cutOff || body.startsWith("\xFE\xFF") || body.startsWith("\xFF\xFE"))
        return QString();
    QByteArrayView bytes(body);
    const bool bom = body.startsWith("\xEF\xBB\xBF");
    if (bom)
        bytes = bytes.sliced(3);
    const QByteArray label = bom ? QByteArray() : pageLabel(body, contentType);
    const bool named = bom || namesUtf8(label);
    if (!named && !guessesUtf8(label))
        return QString();
    // Whether a page that names no charset is read as UTF-8 at all depends on every byte of it.
    const qsizetype end = headEnd(bytes);
    if (end < 0 || (!named && !bytes.isValidUtf8()))
        return QString();
    return utf8(bytes.first(end), false);
}
