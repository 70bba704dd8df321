#pragma once

#include "import/bookmarkimport.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The bookmarks of another browser: a bookmark file in the HTML form browsers export (folders of
// links in nested definition lists), or Firefox's own places database. Each top-level folder is a
// collection holding every address inside it, its subfolders' too, each with the path of the
// subfolders it sits in; links outside any folder form one more collection, named after the file's
// heading. Addresses that are no web pages (browser queries, scripts, feeds) are left out. The file
// itself is never written: a places database is read from a copy in a temporary folder, since the
// browser may hold it open.
class NetscapeImport : public BookmarkImport {
public:
    // Firefox's places database below ~/.mozilla/firefox (the profile used last when there are
    // several); empty when there is none.
    static QString firefoxPlaces();

    explicit NetscapeImport(const QString &file);
    // Reads a bookmark file's bytes as they are.
    static NetscapeImport fromHtml(const QByteArray &html);

    QList<ImportedBookmark> bookmarks(int collection) const override { return m_bookmarks.value(collection); }

private:
    NetscapeImport() = default;
    void readHtml(const QByteArray &bytes);
    void readPlaces(const QString &file);
    void add(const QString &title, const QList<ImportedBookmark> &bookmarks);

    QList<QList<ImportedBookmark>> m_bookmarks;
};
