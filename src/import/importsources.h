#pragma once

#include <QString>
#include <QStringList>

// What the import list offers, by the names it shows: the browsers whose bookmarks were found on
// this machine come first, then a bookmark file in HTML (any browser exports one), then the rest.
namespace ImportSources {

// The list's item for a bookmark file that the user chooses.
QString bookmarkFile();
// The browsers whose bookmarks are here to read: Firefox's places, a Chromium or a Google Chrome
// profile, Safari's file; in that order.
QStringList found();
// found(), the bookmark file, then the others of names not already listed, in their order.
QStringList offered(const QStringList &others);

} // namespace ImportSources
