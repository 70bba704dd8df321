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
