#pragma once

#include "import/bookmarkimport.h"
#include "web/address.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// What every browser's import shares about a tree of folders and bookmarks: how folders are named
// in a bookmark's folder path, and the walk that gathers a collection's web bookmarks.

// A folder's name in a folder path: its title on one line, or "Untitled".
QString folderName(const QString &title);

// The folder path of a bookmark inside the given folders, outermost first.
QString folderPath(const QStringList &folders);

// A time a browser's file gives as a count of units since an epoch (UTC); invalid unless the count
// is positive.
QDateTime fileTime(qint64 units, qint64 unitsPerSecond, const QDateTime &epoch);

// One entry of a bookmark tree as a file's reader sees it: a bookmark's address, title and date
// added, a folder's title and entries, or neither (passed over). An entry may be both.
template <typename Node> struct TreeEntry {
    QString address;
    bool folder = false;
    QString title;
    QList<Node> entries;
    QDateTime added {};
};

// Gathers the web bookmarks among the entries of a collection and inside its folders at any depth,
// in file order, each with the path of folders it sits in. read(node) gives a node's TreeEntry. The
// walk keeps its own stack rather than recursing: a damaged file may nest folders deeper than the
// call stack allows.
template <typename Node, typename Read>
QList<ImportedBookmark> collectBookmarks(const QList<Node> &entries, const Read &read)
{
    struct Level {
        QList<Node> nodes;
        qsizetype next = 0;
    };
    QList<ImportedBookmark> found;
    QStringList folders; // one per level below the first
    std::vector<Level> levels { { entries } };
    while (!levels.empty()) {
        Level &level = levels.back();
        if (level.next == level.nodes.size()) {
            levels.pop_back();
            if (!levels.empty())
                folders.removeLast();
            continue;
        }
        TreeEntry<Node> entry = read(level.nodes.at(level.next++));
        if (isWebAddress(entry.address)) // browsers also keep scripts, feeds and their own pages
            found.append({ entry.address, folderPath(folders), entry.title.simplified(), entry.added });
        if (entry.folder) {
            folders.append(folderName(entry.title));
            levels.push_back({ std::move(entry.entries) }); // invalidates level, not used again
        }
    }
    return found;
}
