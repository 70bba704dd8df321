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
