/*
 * Decides by pattern and by QUrl whether a text stands for a web page. The yes-or-no tests build
 * on webUrl, whose empty result means no.
 */
#include "web/address.h"

#include "web/basepath.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

qsizetype schemeLength(const QString &address)
{
    static const QRegularExpression scheme(u"^[A-Za-z][A-Za-z0-9+.-]*://"_s);
    const QRegularExpressionMatch match = scheme.match(address);
    return match.hasMatch() ? match.capturedLength() : 0;
}

QUrl webUrl(const QString &address)
{
    static const QRegularExpression otherScheme(u"^[A-Za-z][A-Za-z0-9+.-]*:(?![0-9])"_s);
    const QString trimmed = address.trimmed();
    const bool hasScheme = schemeLength(trimmed) > 0;
    if (!hasScheme && otherScheme.match(trimmed).hasMatch())
        return {};
    const QUrl url(hasScheme ? trimmed : u"http://"_s + trimmed, QUrl::TolerantMode);
    const QString kind = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (kind != u"http"_s && kind != u"https"_s))
        return {};
    return url;
}

bool isWebAddress(const QString &address)
{
    return !webUrl(address).isEmpty();
}

bool isTypedWebAddress(const QString &text)
{
    // BasePath gets the text untrimmed, so a space at either end fails here.
    return !isBadAddress(BasePath(text)) && isWebAddress(text);
}
