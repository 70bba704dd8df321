#pragma once

#include "store/bookmarkstore.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>

class Database;
class QSqlDriver;

// One bookmark found by a search, with the category that holds it.
struct SearchHit {
    QString category;
    BookmarkDetails details;
};

// The search over the bookmarks of every category. A bookmark matches when each typed word
// occurs, case ignored, in its title, address, domain, keywords, description or note. Two words
// ask for a mark instead: "is:dead" for bookmarks whose last fetch failed, "is:favorite" (or
// "is:favourite") for the favourites.
//
// For speed the folded text of every bookmark is held in memory, and kept in a file of its own
// under the user's cache folder (never in the bookmark database, whose tables are the categories),
// so that the next run starts from it. Rows written through this database connection are followed
// one by one; a change made by another program, or a file whose fingerprint no longer matches the
// database, makes the index be built again.
class BookmarkSearch {
public:
    // indexFile empty: the file for this database under the user's cache folder.
    explicit BookmarkSearch(Database &db, const QString &indexFile = {});
    ~BookmarkSearch();
    BookmarkSearch(const BookmarkSearch &) = delete;
    BookmarkSearch &operator=(const BookmarkSearch &) = delete;

    // The words of a search text, case-folded: split at white space. No words, no search.
    static QStringList words(const QString &text);
    // Whether every word occurs in one of the bookmark's searched fields (case ignored).
    static bool matches(const QStringList &words, const BookmarkDetails &bookmark);
    // The cache file that belongs to a database file.
    static QString defaultIndexFile(const QString &databaseFile);

    // The matching bookmarks: categories in the database's order, each category's rows in their
    // stored order. Empty for a text without words.
    QList<SearchHit> find(const QString &text);

    // Brings the index up to date now (it is also brought up to date by every find()).
    void refresh();
    // Writes the index to its file when it holds changes the file has not (also done when the
    // search goes). False when nothing was written because the index was not up to date.
    bool save();
    QString indexFile() const { return m_indexFile; }

private:
    using Rows = std::map<qint64, QByteArray>; // rowid -> folded searchable text

    static QByteArray folded(const BookmarkDetails &bookmark);
    QSqlDriver *driver() const;
    bool following() const;
    bool update();
    void syncTables();
    void follow(const QString &table);
    void forgetFollowing();
    QString fingerprint();
    bool load(const QString &fingerprint);
    void rebuild();
    void readTable(const QString &table, const QList<qint64> &only = {});
    void applyChanges();
    void markChanged();
    QList<SearchHit> fetch(const QString &table, const QList<qint64> &rowids);

    Database &m_db;
    QString m_indexFile;
    QString m_file; // the database file the index was built from
    QStringList m_tables;
    QHash<QString, Rows> m_rows;
    bool m_built = false;
    bool m_unsaved = false;
    qint64 m_schemaVersion = -1;
    qint64 m_dataVersion = -1;
    QHash<QString, QSet<qint64>> m_changed; // rows written since the last refresh
    QPointer<QSqlDriver> m_driver;
    QMetaObject::Connection m_notifications;
    QStringList m_followed;
};
