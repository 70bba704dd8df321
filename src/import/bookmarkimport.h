#pragma once

#include "store/bookmarkstore.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One bookmark of another browser's file: its address, and the path of the folders it sits in
// below its collection ("Folder/Sub-folder"), empty when it lies in the collection itself. The
// path becomes the bookmark's note, where the details window shows it and search finds it. What
// else the file tells of it is stored at once, so that it holds while the page is not in.
struct ImportedBookmark {
    QString address;
    QString folder;
    QString title {};
    QDateTime added {}; // invalid when the file does not tell
    QString keywords {}; // a bookmark file's tags
    QString description {}; // a bookmark file's comment

    IntakeFields intake() const { return { folder, title, keywords, description, added }; }
    bool operator==(const ImportedBookmark &) const = default;
};

// The bookmarks of another browser's file, whatever its form, as the import asks for them: the
// top-level collections by title, and the import of the chosen ones. Each collection holds every
// web bookmark inside it, its sub-folders' at any depth too, in file order.
class BookmarkImport {
public:
    // Makes the category for a collection title and returns the name actually used.
    using Initializer = std::function<QString(const QString &title)>;
    // Adds one bookmark to a category, its folder path as its note, and queues its download.
    using Downloader = std::function<void(const ImportedBookmark &bookmark, const QString &category)>;

    virtual ~BookmarkImport() = default;

    // One entry per top-level collection, in file order: its title, and after its import the
    // name of the category made for it.
    const QStringList &Collection() const { return m_collection; }
    // Whether the file could be read; an unreadable file has no collections.
    bool readable() const { return m_readable; }
    QString errorMessage() const { return m_errorMessage; }
    // The bookmarks a collection would import, in file order.
    virtual QList<ImportedBookmark> bookmarks(int collection) const = 0;
    // Whether importing the collection makes a category for it.
    virtual bool hasBookmarks(int collection) const { return !bookmarks(collection).isEmpty(); }

    // Imports the collections whose flag is set, in list order: each one's category is made, then
    // its bookmarks are handed on. Returns how many bookmarks were handed on.
    int Import(const QList<bool> &checked, const Initializer &initialize, const Downloader &download);

protected:
    BookmarkImport() = default;
    BookmarkImport(const BookmarkImport &) = default;
    BookmarkImport &operator=(const BookmarkImport &) = default;

    // The file named fileName in the profile folder changed last, among the sub-folders of the
    // given folders (a browser keeps one folder per profile); empty when there is none.
    static QString lastUsedProfileFile(const QStringList &browserFolders, const QString &fileName);

    QStringList m_collection;
    bool m_readable = false;
    QString m_errorMessage;
};
