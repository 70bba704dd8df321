#pragma once

#include "import/bookmarkimport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The bookmarks of another browser: a bookmark file in the HTML form browsers export (folders of
// links in nested definition lists), or Firefox's own places database. Each top-level folder is a
// collection holding every address inside it, its subfolders' too; links outside any folder form
// one more collection, named after the file's heading. Addresses that are no web pages (browser
// queries, scripts, feeds) are left out. The file itself is never written: a places database is
// read from a copy in a temporary folder, since the browser may hold it open.
class NetscapeImport : public BookmarkImport {
public:
    // Firefox's places database below ~/.mozilla/firefox (the profile used last when there are
    // several); empty when there is none.
    static QString firefoxPlaces();

    explicit NetscapeImport(const QString &file);
    // Reads a bookmark file's bytes as they are.
    static NetscapeImport fromHtml(const QByteArray &html);

    const QStringList &Collection() const override { return m_collection; }
    bool readable() const override { return m_readable; }
    QString errorMessage() const override { return m_errorMessage; }

    QStringList addresses(int collection) const override { return m_addresses.value(collection); }
    bool hasBookmarks(int collection) const { return !addresses(collection).isEmpty(); }

    // Imports the collections whose flag is set, as the Safari import does; returns how many
    // bookmarks were handed on.
    int Import(const QList<bool> &checked, const Initializer &initialize, const Downloader &download) override;

private:
    NetscapeImport() = default;
    void readHtml(const QByteArray &bytes);
    void readPlaces(const QString &file);
    void add(const QString &title, const QStringList &addresses);

    QStringList m_collection;
    QList<QStringList> m_addresses;
    bool m_readable = false;
    QString m_errorMessage;
};
