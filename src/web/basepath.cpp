#include "web/basepath.h"

#include "web/address.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The address up to and including its first "/" at or after index from, or an empty text.
QString upToSlash(const QString &address, qsizetype from)
{
    const qsizetype slash = address.indexOf(u'/', from);
    return slash < 0 ? QString() : address.left(slash + 1);
}

} // namespace

QString BasePath(const QString &address)
{
    if (address.contains(u' ') || address.contains(u'\r') || !address.contains(u'.'))
        return BadAddress;

    // Any scheme keeps its host (and port): "https://host/" rather than the bare "https://".
    if (const qsizetype scheme = schemeLength(address)) {
        const QString base = upToSlash(address, scheme);
        return base.isEmpty() ? address + u'/' : base;
    }

    // Index 7 is the first character after "http://"; the rule applies whatever the address begins with.
    if (const QString base = upToSlash(address, 7); !base.isEmpty())
        return base;
    if (address.startsWith(u"www."_s, Qt::CaseInsensitive) || address.contains(u'/')) {
        const QString base = upToSlash(address, 0);
        return base.isEmpty() ? address + u'/' : base;
    }
    return u"www."_s + address + u'/';
}

bool isBadAddress(const QString &basePath)
{
    return basePath.compare(BadAddress, Qt::CaseInsensitive) == 0;
}

QString PageBasePath(const QString &address)
{
    const QUrl page = webUrl(address);
    if (page.isEmpty())
        return BadAddress;
    return page.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString() + u'/';
}
