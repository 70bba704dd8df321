#pragma once

#include "import/bookmarkimport.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class plist;

// The top-level collections of a Safari bookmark file and their import: every chosen collection
// that holds bookmarks becomes a category, and each of its bookmark addresses is handed on for
// download. The file itself is never written; the XML copy of a binary file goes with this object.
class SafariImport : public BookmarkImport {
public:
    // Safari's file below the user's home folder.
    static QString defaultFile();

    explicit SafariImport(const QString &file);
    ~SafariImport() override;
    SafariImport(const SafariImport &) = delete;
    SafariImport &operator=(const SafariImport &) = delete;

    // One entry per top-level collection, in file order: its title, and after its import the
    // name of the category made for it.
    const QStringList &Collection() const override { return m_collection; }
    // Whether the file could be read as a property list; an unreadable file has no collections.
    bool readable() const override { return m_readable; }
    QString errorMessage() const override { return m_errorMessage; }

    // The addresses a collection would import, in file order: entries without an address (folders)
    // and feeds are left out. Empty for a collection without bookmarks.
    QStringList addresses(int collection) const override;
    bool hasBookmarks(int collection) const;

    // Imports the collections whose flag is set; returns how many bookmarks were handed on.
    int Import(const QList<bool> &checked, const Initializer &initialize, const Downloader &download) override;

private:
    std::unique_ptr<plist> m_xImport;
    QStringList m_collection;
    bool m_readable = false;
    QString m_errorMessage;
};
