#pragma once

#include "import/bookmarkimport.h"

#include <QList>
#include <QString>

#include <memory>

class plist;

// The top-level collections of a Safari bookmark file and their import: every chosen collection
// that has entries becomes a category, and each bookmark inside it, in its folders too, is handed
// on for download. The file itself is never written; the XML copy of a binary file goes with this
// object.
class SafariImport : public BookmarkImport {
public:
    // Safari's file below the user's home folder.
    static QString defaultFile();

    explicit SafariImport(const QString &file);
    ~SafariImport() override;
    SafariImport(const SafariImport &) = delete;
    SafariImport &operator=(const SafariImport &) = delete;

    // The bookmarks a collection would import, in file order: entries without an address and
    // addresses of no web page (feeds, scripts) are left out; folders are entered.
    QList<ImportedBookmark> bookmarks(int collection) const override;
    // Whether the collection has entries ("Children"), even when none of them is a bookmark.
    bool hasBookmarks(int collection) const override;

private:
    std::unique_ptr<plist> m_xImport;
};
