#pragma once

#include <QByteArray>
#include <QCache>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <functional>

#include "store/database.h"
#include "store/maskedpicture.h"

// What a bookmark's use and upkeep add to it: its history, its health and the user's marks. A row
// that no fetch, visit or mark has touched reads as never opened, not checked, and unmarked.
struct BookmarkLife {
    QDateTime created;        // fCreated: when it was queued; invalid when not known
    QDateTime accessed;       // fAccessed: last opened; invalid when never
    int visits = 0;           // fVisists
    bool favourite = false;   // fColor 1
    QDateTime checked;        // fModified: when its page was last fetched; invalid when never
    QString deadReason;       // fUpdate: why the last fetch failed; empty when it answered or never ran
    bool titleLocked = false; // fLocked: the title was edited by hand, so fetches keep it

    bool dead() const { return !deadReason.isEmpty(); }
};

// One row of the bookmark list: what the list shows, and the handle that ties it to its record.
struct BookmarkRow {
    QString title;
    QString domain;
    QString handle;
    MaskedPicture icon;
    BookmarkLife life;
};

// The fields of one bookmark; all empty when the row is gone.
struct BookmarkDetails {
    bool found = false;
    QString title;
    QString address;
    QString note;
    QString keywords;
    QString description;
    QString handle;
    QString domain;
    std::optional<bool> processed;  // empty while the column is NULL
    std::optional<bool> customIcon; // empty while the column is NULL
    BookmarkLife life;
    QString ipAddress {}; // fIPAddress: the server's address at the last fetch that reached it
};

// What a downloaded page gives a bookmark.
struct PageFields {
    QString title;
    QString keywords;
    QString description;
    QString domain; // the page's base address
    QDateTime checked {}; // when the page came, written as the link's last check (alive); invalid: not written
    QString ipAddress {}; // the server's address, written with the check
};

// What a new bookmark is written with besides its address, before its page comes: what the file it
// was imported from held. A title left empty is the placeholder's; a time left invalid is now.
struct IntakeFields {
    QString note;
    QString title {};
    QString keywords {};
    QString description {};
    QDateTime created {};
};

// What a tool button of the main window does, from its caption.
enum class ToolAction { None, AddBookmark, Info, Delete, Favorite, Update };

// The bookmark rows of the category tables: listing, reading, editing and deleting them, and the
// writes of a bookmark's download. A row is always found by its handle (fHandle, a bound value).
// Icons decoded for the list are kept in a bounded cache keyed by their stored bytes, so listing
// the same rows again decodes nothing again.
class BookmarkStore {
public:
    // genericIcon is shown for every row without an icon of its own.
    BookmarkStore(Database &db, MaskedPicture genericIcon);

    // Every row of a table in its stored order. A missing table, or one of another shape, lists
    // nothing.
    QList<BookmarkRow> list(const QString &table);
    BookmarkDetails details(const QString &table, const QString &handle);
    // Every row of a table with all its text fields, in the order of list().
    QList<BookmarkDetails> records(const QString &table);
    // The bookmark's own icon as stored; null when it has none (no favicon was found for it).
    MaskedPicture storedIcon(const QString &table, const QString &handle);
    // The icons the list shows for some bookmarks of a table, by handle, read in one query and
    // decoded through the cache; handles not found are left out.
    QHash<QString, MaskedPicture> listIcons(const QString &table, const QStringList &handles);
    // Writes title, address and note, and the title's lock (fLocked, which fetches respect): as
    // given, or without one set when the title changes. False when the row is gone.
    bool SaveMark(const QString &table, const QString &handle, const QString &title, const QString &address,
        const QString &note, std::optional<bool> titleLocked = std::nullopt);
    // Why the last change failed, read right after it: the engine's message, or that the row is gone.
    QString errorMessage() const;
    // Deletes one row for each handle (all or none; a handle named twice is one row); returns how
    // many were deleted. The rows go whole into removed when it is given, for restore().
    int DeleteMark(const QString &table, const QStringList &handles, StoredRows *removed = nullptr);
    // Puts deleted rows back as they were, every field and icon.
    bool restore(const StoredRows &removed);
    // Moves bookmarks to another table whole (every field, icon and the handle), after its rows, in
    // one transaction: each is in exactly one of the tables whatever fails. All or none; false
    // when one of them is gone or the engine refused a write (errorMessage() tells). Moving them
    // into their own table changes nothing.
    bool moveMarks(const QString &from, const QStringList &handles, const QString &to);
    // Copies bookmarks into another table whole, each under the new handle at its place in
    // newHandles (parallel to handles); all or none.
    bool copyMarks(const QString &from, const QStringList &handles, const QString &to, const QStringList &newHandles);

    // A new bookmark, before its page arrives: the address, the handle, the title known (else
    // "Retrieving title..."), fProcessed "False", the time it was created, and the note, keywords
    // and description when there are; every other column NULL.
    bool insertPlaceholder(
        const QString &table, const QString &handle, const QString &address, const IntakeFields &known = {});
    // The page's title (unless the title is locked), keywords and description (those the page has:
    // a page without them keeps an import's), base address, and the link's health when the page
    // tells it. False when the row is gone.
    bool updatePage(const QString &table, const QString &handle, const PageFields &page);
    // A new bookmark whose page gave it no title shows its address rather than the placeholder; a
    // title it came with stays. False when the write failed.
    bool settlePlaceholder(const QString &table, const QString &handle);
    // The icon step: fProcessed true, fCustomIcon, and the picture and mask PNG bytes. False when
    // the row is gone.
    bool storeIcon(const QString &table, const QString &handle, const QByteArray &iconPng, const QByteArray &maskPng,
        bool customIcon);

    // A bulk fetch writes pages, icons and checks many times a second. While they are grouped, the
    // first of them opens a transaction that holds them and the writes after it until
    // commitGroupedWrites(), which the fetching side calls every few tens of milliseconds; ending
    // the grouping commits too. Each commit costs the file's locks and a log write.
    void setWritesGrouped(bool grouped);
    void commitGroupedWrites();

    // The marks and history of a bookmark. Each is false when the row is gone.
    bool setFavourite(const QString &table, const QStringList &handles, bool favourite);
    // One more visit, opened at the given time.
    bool recordVisit(const QString &table, const QString &handle, const QDateTime &when);
    // A fetch of the bookmark's page ran at the given time; deadReason empty when the page answered.
    // The server's address is written when given: a fetch that reached no server keeps the last one.
    bool recordCheck(const QString &table, const QString &handle, const QDateTime &when, const QString &deadReason,
        const QString &ipAddress = {});

    // The keyword list of the details window: split at commas, or when there is none at
    // semicolons without the last field; each keyword trimmed.
    static QStringList keywordList(const QString &keywords);
    // The action of the 1-based tool button n, from its caption (case ignored).
    static ToolAction ToolRelay(const QStringList &toolbarText, int button);

    static const QString PlaceholderTitle;
    // The columns that hold a bookmark's life, in the order lifeOf reads them from position first on.
    static const QStringList LifeColumns;
    static BookmarkLife lifeOf(const std::function<DatabaseField(int)> &field, int first = 0);
    // Bound on the decoded icons kept, in bytes of pictures and keys.
    static constexpr qsizetype IconCacheBytes = 64 * 1024 * 1024;

private:
    struct IconKey {
        QByteArray icon;
        QByteArray mask;
        bool operator==(const IconKey &) const = default;
        friend size_t qHash(const IconKey &key, size_t seed = 0) { return qHashMulti(seed, key.icon, key.mask); }
    };

    MaskedPicture icon(const QByteArray &iconPng, const QByteArray &maskPng);
    bool updateRow(const QString &table, const QString &handle, const QVariantMap &values);
    void joinWriteGroup();

    Database &m_db;
    MaskedPicture m_genericIcon;
    bool m_writesGrouped = false;
    bool m_groupOpen = false;
    QCache<IconKey, MaskedPicture> m_icons { IconCacheBytes };
};
