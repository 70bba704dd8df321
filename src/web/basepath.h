#pragma once

#include <QLatin1String>
#include <QString>

// The answer of BasePath for an address that cannot be a bookmark.
inline constexpr QLatin1String BadAddress("Bad address");

// The base address of a web address: scheme and host, or the host alone, always ending in "/", so
// that "favicon.ico" can be appended. Also the validity test for typed and dropped addresses: the
// result is BadAddress for text with a space or a carriage return, or without a ".".
QString BasePath(const QString &address);

// True when BasePath rejected the address (compared as users compare text: ignoring case).
bool isBadAddress(const QString &basePath);

// The base address of the web page an address stands for, by the rule that fetches it (webUrl):
// its scheme, host and port, and "/"; BadAddress when it stands for none. A fetched page's icon
// comes from there, whatever BasePath makes of the address as typed (a space, a one-word host).
QString PageBasePath(const QString &address);
