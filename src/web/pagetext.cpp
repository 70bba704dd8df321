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

// UTF-8 unless the bytes break its rules. Only a cut-off body may end inside a sequence: the
// stateful decoder keeps such a tail back instead of calling it an error.
QString utf8OrWindows1252(QByteArrayView bytes, bool cutOff)
{
    QStringDecoder utf8(QStringDecoder::Utf8, cutOff ? QStringDecoder::Flag::Default : QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? windows1252(bytes) : text;
}

bool isLabel(const QByteArray &label, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (label == name)
            return true;
    }
    return false;
}

QString decodeAs(QByteArray label, QByteArrayView bytes, bool cutOff)
{
    label = label.trimmed().toLower();
    // Browsers read Latin-1 and ASCII labels as windows-1252, and a page that calls itself UTF-16
    // but has no byte-order mark is in fact in an ASCII-compatible encoding.
    if (isLabel(label, { "iso-8859-1", "iso8859-1", "latin1", "l1", "us-ascii", "ascii", "cp1252", "windows-1252" }))
        return windows1252(bytes);
    if (label.isEmpty() || label.startsWith("utf-16") || isLabel(label, { "utf-8", "utf8", "unicode-1-1-utf-8" }))
        return utf8OrWindows1252(bytes, cutOff);
    const QString text = convert(label.constData(), bytes);
    return text.isNull() ? utf8OrWindows1252(bytes, cutOff) : text;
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
    const qsizetype end = page.indexOf("</head"_L1, 0, Qt::CaseInsensitive);
    return meta.match(QString(end < 0 ? page : page.first(end))).captured(1).toLatin1();
}

QString decodePage(const QByteArray &body, const QByteArray &contentType, bool cutOff)
{
    if (body.startsWith("\xEF\xBB\xBF"))
        return utf8OrWindows1252(QByteArrayView(body).sliced(3), cutOff);
    if (body.startsWith("\xFE\xFF"))
        return convert("UTF-16BE", QByteArrayView(body).sliced(2));
    if (body.startsWith("\xFF\xFE"))
        return convert("UTF-16LE", QByteArrayView(body).sliced(2));
    QByteArray label = contentTypeCharset(contentType);
    if (label.isEmpty())
        label = metaCharset(body);
    return decodeAs(label, body, cutOff);
}
