#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The bookmarks of another browser's file, whatever its form, as the import asks for them: the
// top-level collections by title, and the import of the chosen ones.
class BookmarkImport {
public:
    // Makes the category for a collection title and returns the name actually used.
    using Initializer = std::function<QString(const QString &title)>;
    // Adds one bookmark to a category and queues its download.
    using Downloader = std::function<void(const QString &address, const QString &category)>;

    virtual ~BookmarkImport() = default;

    // One entry per top-level collection, in file order: its title, and after its import the
    // name of the category made for it.
    virtual const QStringList &Collection() const = 0;
    // Whether the file could be read; an unreadable file has no collections.
    virtual bool readable() const = 0;
    virtual QString errorMessage() const = 0;
    // The addresses a collection would import, in file order.
    virtual QStringList addresses(int collection) const = 0;
    // Imports the collections whose flag is set; returns how many bookmarks were handed on.
    virtual int Import(const QList<bool> &checked, const Initializer &initialize, const Downloader &download) = 0;

protected:
    BookmarkImport() = default;
    BookmarkImport(const BookmarkImport &) = default;
    BookmarkImport &operator=(const BookmarkImport &) = default;
};
