#pragma once

#include "listing/bookmarkcolumns.h"

// Column flags (as the View Options sheet saves them) that show the given captions.
inline QList<bool> showing(const QStringList &captions)
{
    QList<bool> shown(BookmarkColumns::Count, false);
    for (const QString &caption : captions)
        shown[BookmarkColumns::captions().indexOf(caption)] = true;
    return shown;
}
