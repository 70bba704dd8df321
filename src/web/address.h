#pragma once

#include <QString>
#include <QUrl>

// The one reading of a bookmark's address that every part of Pellux shares: what counts as its
// scheme, and which web page it stands for.

// Length of a leading "scheme://", or 0 when the address does not begin with one.
qsizetype schemeLength(const QString &address);

// The page an address stands for, "http://" put in front when it has no "scheme://"; empty unless
// that is an http or https address with a host. "name:" that is not a host and its port begins an
// address of another kind ("mailto:", "javascript:"), which is never a web page.
QUrl webUrl(const QString &address);

// Whether an address is one Pellux takes in as a bookmark, by any way in (typed, dropped, given on
// the command line, imported): an http or https address, or one without a scheme. Anything else
// (ftp:, file:, scripts) could never be fetched and would wait for its title for good.
bool isWebAddress(const QString &address);

// Whether text the user typed, dropped or named on the command line is taken in: a web address
// that also passes the base address's test (no space or carriage return, and a ".").
bool isTypedWebAddress(const QString &text);
