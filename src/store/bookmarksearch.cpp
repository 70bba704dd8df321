#include "store/bookmarksearch.h"

#include "store/database.h"
#include "store/sqliteconnection.h"

#include <QByteArrayMatcher>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStandardPaths>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Part of every fingerprint: a file written by another layout of the index never matches.
constexpr auto IndexLayout = "pellux-search 2";

// A bookmark's marks follow its folded text as bytes that UTF-8 never holds, so a typed word can
// neither match them nor run into them.
constexpr char DeadMark = '\xfe';
constexpr char FavouriteMark = '\xfd';

// What a word matches in the folded text: a mark for the words that ask for one, else itself.
QByteArray needle(const QString &word)
{
    static const QHash<QString, QByteArray> marks { { u"is:dead"_s, QByteArray(1, DeadMark) },
        { u"is:favorite"_s, QByteArray(1, FavouriteMark) }, { u"is:favourite"_s, QByteArray(1, FavouriteMark) } };
    const QString folded = word.toCaseFolded();
    return marks.value(folded, folded.toUtf8());
}

QString textOf(const QVariant &value)
{
    return value.typeId() == QMetaType::QByteArray ? QString::fromUtf8(value.toByteArray()) : value.toString();
}

QString rowidList(const QList<qint64> &rowids)
{
    QJsonArray list;
    for (qint64 rowid : rowids)
        list.append(rowid);
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

// The life columns of a row, read from the query's columns first, first + 1, and so on.
BookmarkLife lifeAt(const QSqlQuery &query, int first)
{
    return BookmarkStore::lifeOf([&query](int column) { return DatabaseField(query.value(column)); }, first);
}

} // namespace

BookmarkSearch::BookmarkSearch(Database &db, const QString &indexFile)
    : m_db(db)
    , m_indexFile(indexFile.isEmpty() ? defaultIndexFile(db.file()) : indexFile)
{
}

BookmarkSearch::~BookmarkSearch()
{
    // The database may already be gone (its driver with it); then there is nothing to save from.
    if (m_driver)
        save();
    forgetFollowing();
}

QString BookmarkSearch::defaultIndexFile(const QString &databaseFile)
{
    return Database::searchIndexFile(databaseFile);
}

QStringList BookmarkSearch::words(const QString &text)
{
    return text.simplified().toCaseFolded().split(u' ', Qt::SkipEmptyParts);
}

// The fields joined by a line break: a word holds no white space, so no match can span two fields.
QByteArray BookmarkSearch::folded(const BookmarkDetails &bookmark)
{
    QByteArray text = QStringList { bookmark.title, bookmark.address, bookmark.domain, bookmark.keywords,
        bookmark.description, bookmark.note }
                          .join(u'\n')
                          .toCaseFolded()
                          .toUtf8();
    if (bookmark.life.dead())
        text += DeadMark;
    if (bookmark.life.favourite)
        text += FavouriteMark;
    return text;
}

bool BookmarkSearch::matches(const QStringList &words, const BookmarkDetails &bookmark)
{
    const QByteArray text = folded(bookmark);
    for (const QString &word : words)
        if (!text.contains(needle(word)))
            return false;
    return !words.isEmpty();
}

QList<SearchHit> BookmarkSearch::find(const QString &text)
{
    const QStringList wanted = words(text);
    if (wanted.isEmpty())
        return {};
    refresh();
    QList<QByteArrayMatcher> matchers;
    for (const QString &word : wanted)
        matchers.append(QByteArrayMatcher(needle(word)));
    QList<SearchHit> hits;
    for (const QString &table : std::as_const(m_tables)) {
        const auto rows = m_rows.constFind(table);
        if (rows == m_rows.cend())
            continue;
        QList<qint64> found;
        for (const auto &[rowid, folded] : *rows) {
            const bool all = std::all_of(matchers.cbegin(), matchers.cend(),
                [&text = folded](const QByteArrayMatcher &matcher) { return matcher.indexIn(text) >= 0; });
            if (all)
                found.append(rowid);
        }
        if (!found.isEmpty())
            hits += fetch(table, found);
    }
    return hits;
}

// The hits' rows, read by position with only the columns a hit shows: thousands of hits must not
// cost the reading of their pictures.
QList<SearchHit> BookmarkSearch::fetch(const QString &table, const QList<qint64> &rowids)
{
    QList<SearchHit> hits;
    hits.reserve(rowids.size());
    const QString quoted = Database::quoted(table);
    QStringList columns;
    for (const QString &name : QStringList { u"fTitle"_s, u"fAddress"_s, u"fNote"_s, u"fKeywords"_s, u"fDescription"_s,
             u"fHandle"_s, u"fDomain"_s, u"fProcessed"_s, u"fCustomIcon"_s } + BookmarkStore::LifeColumns)
        columns << quoted + u'.' + Database::quoted(name);
    QSqlQuery query(QSqlDatabase::database(m_db.connectionName(), false));
    query.setForwardOnly(true);
    if (!query.prepare(u"SELECT %1 FROM %2 WHERE rowid IN (SELECT value FROM json_each(?)) ORDER BY rowid"_s.arg(
            columns.join(u", "), quoted)))
        return hits; // a table of another shape shows nothing, as in its list
    query.addBindValue(rowidList(rowids));
    if (!query.exec())
        return hits;
    const auto flag = [&query](int column) {
        const DatabaseField field(query.value(column));
        return field.isNull() ? std::nullopt : std::optional<bool>(field.booleanValue());
    };
    while (query.next()) {
        hits.append({ table,
            { true, textOf(query.value(0)), textOf(query.value(1)), textOf(query.value(2)), textOf(query.value(3)),
                textOf(query.value(4)), textOf(query.value(5)), textOf(query.value(6)), flag(7), flag(8),
                lifeAt(query, 9) } });
    }
    return hits;
}

QSqlDriver *BookmarkSearch::driver() const
{
    return QSqlDatabase::database(m_db.connectionName(), false).driver();
}

// Every row written through the connection is reported by the engine, so the index can read just
// those rows again instead of everything.
void BookmarkSearch::follow(const QString &table)
{
    QSqlDriver *current = driver();
    if (!current || !current->hasFeature(QSqlDriver::EventNotifications))
        return;
    if (m_driver != current || !following()) {
        forgetFollowing();
        m_driver = current;
        m_notifications = QObject::connect(current, &QSqlDriver::notification,
            [this](const QString &name, QSqlDriver::NotificationSource, const QVariant &rowid) {
                m_changed[name].insert(rowid.toLongLong());
            });
    }
    if (!current->subscribedToNotifications().contains(table) && current->subscribeToNotification(table))
        m_followed.append(table);
}

void BookmarkSearch::forgetFollowing()
{
    QObject::disconnect(m_notifications);
    if (m_driver) {
        const QStringList subscribed = m_driver->subscribedToNotifications();
        for (const QString &table : std::as_const(m_followed))
            if (subscribed.contains(table))
                m_driver->unsubscribeFromNotification(table);
    }
    m_followed.clear();
    m_driver = nullptr;
}

bool BookmarkSearch::following() const
{
    // Closing the connection ends its reports, and a connection opened again starts without any.
    if (!m_driver || m_driver != driver())
        return false;
    const QStringList subscribed = m_driver->subscribedToNotifications();
    return std::all_of(m_followed.cbegin(), m_followed.cend(),
        [&subscribed](const QString &table) { return subscribed.contains(table); });
}

void BookmarkSearch::refresh()
{
    if (!m_db.isConnected()) {
        m_tables.clear();
        m_rows.clear();
        m_built = false;
        return;
    }
    if (!update())
        rebuild();
}

bool BookmarkSearch::update()
{
    if (!m_built || m_file != m_db.file() || !following())
        return false;
    // The engine's reports wait in the event queue; they are taken in before the index is trusted.
    QCoreApplication::sendPostedEvents(m_driver, QEvent::MetaCall);
    // Another program wrote to the database: which rows it changed is unknown.
    if (m_db.query(u"PRAGMA data_version"_s).field(0).integerValue() != m_dataVersion)
        return false;
    const qint64 schemaVersion = m_db.query(u"PRAGMA schema_version"_s).field(0).integerValue();
    if (schemaVersion != m_schemaVersion) {
        m_schemaVersion = schemaVersion;
        syncTables();
    }
    applyChanges();
    return true;
}

// Categories made, dropped or renamed. A table dropped and made again under its name holds other
// rows, which its row count tells.
void BookmarkSearch::syncTables()
{
    QStringList tables;
    for (RecordSet list = m_db.tables(); !list.atEnd(); list.next())
        tables << list.field(0).stringValue();
    for (const QString &table : std::as_const(m_tables))
        if (!tables.contains(table))
            m_rows.remove(table);
    for (const QString &table : std::as_const(tables)) {
        const qint64 count
            = m_db.query(u"SELECT count(*) FROM %1"_s.arg(Database::quoted(table))).field(0).integerValue();
        const auto rows = m_rows.constFind(table);
        if (!m_tables.contains(table) || rows == m_rows.cend() || count != qint64(rows->size())) {
            follow(table);
            m_changed.remove(table);
            readTable(table);
        }
    }
    m_tables = tables;
    markChanged();
}

void BookmarkSearch::rebuild()
{
    m_changed.clear();
    m_rows.clear();
    m_tables.clear();
    for (RecordSet list = m_db.tables(); !list.atEnd(); list.next())
        m_tables << list.field(0).stringValue();
    for (const QString &table : std::as_const(m_tables))
        follow(table);
    if (m_driver)
        QCoreApplication::sendPostedEvents(m_driver, QEvent::MetaCall);
    m_changed.clear();

    // One read transaction: the fingerprint and the rows are of the same moment.
    m_db.transaction(Database::Lock::Deferred);
    m_dataVersion = m_db.query(u"PRAGMA data_version"_s).field(0).integerValue();
    m_schemaVersion = m_db.query(u"PRAGMA schema_version"_s).field(0).integerValue();
    if (!load(fingerprint())) {
        m_rows.clear();
        for (const QString &table : std::as_const(m_tables))
            readTable(table);
        m_unsaved = false;
        markChanged();
    }
    m_db.commit();
    m_file = m_db.file();
    m_built = true;
}

void BookmarkSearch::applyChanges()
{
    const QHash<QString, QSet<qint64>> changed = std::exchange(m_changed, {});
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        if (m_tables.contains(it.key()))
            readTable(it.key(), it.value().values());
    if (!changed.isEmpty())
        markChanged();
}

// The file may now be behind the database in a way its fingerprint cannot tell (a title written
// in place), so it goes until the index is saved again.
void BookmarkSearch::markChanged()
{
    if (m_unsaved)
        return;
    m_unsaved = true;
    QFile::remove(m_indexFile);
}

void BookmarkSearch::readTable(const QString &table, const QList<qint64> &only)
{
    const QString quoted = Database::quoted(table);
    QStringList columns;
    for (const QString &name : QStringList { u"fTitle"_s, u"fAddress"_s, u"fDomain"_s, u"fKeywords"_s,
             u"fDescription"_s, u"fNote"_s } + BookmarkStore::LifeColumns)
        columns << quoted + u'.' + Database::quoted(name);
    QString sql = u"SELECT rowid, %1 FROM %2"_s.arg(columns.join(u", "), quoted);
    if (!only.isEmpty())
        sql += u" WHERE rowid IN (SELECT value FROM json_each(?))"_s;

    QSqlQuery query(QSqlDatabase::database(m_db.connectionName(), false));
    query.setForwardOnly(true);
    Rows &rows = m_rows[table];
    if (only.isEmpty())
        rows.clear();
    // Rows asked for but not found are gone.
    for (qint64 rowid : only)
        rows.erase(rowid);
    if (!query.prepare(sql))
        return; // a table of another shape has nothing to search
    if (!only.isEmpty())
        query.addBindValue(rowidList(only));
    if (!query.exec())
        return;
    while (query.next()) {
        BookmarkDetails bookmark;
        bookmark.title = textOf(query.value(1));
        bookmark.address = textOf(query.value(2));
        bookmark.domain = textOf(query.value(3));
        bookmark.keywords = textOf(query.value(4));
        bookmark.description = textOf(query.value(5));
        bookmark.note = textOf(query.value(6));
        bookmark.life = lifeAt(query, 7);
        rows[query.value(0).toLongLong()] = folded(bookmark);
    }
}

// What tells whether a saved index still belongs to the database: its file, its layout, and per
// category the row count, the highest rowid and a sum over the handles, which every program of
// ours that adds or removes a row changes. Rows written in place are followed while the index
// lives (and the file goes meanwhile, see markChanged()).
QString BookmarkSearch::fingerprint()
{
    QStringList parts { QString::fromLatin1(IndexLayout), QFileInfo(m_db.file()).absoluteFilePath(),
        QString::number(m_schemaVersion) };
    for (const QString &table : std::as_const(m_tables)) {
        const QString quoted = Database::quoted(table);
        RecordSet counts = m_db.query(u"SELECT count(*), coalesce(max(rowid), 0), total(CAST(substr(%1.\"fHandle\", -9) "
                                      "AS INTEGER)) FROM %1"_s.arg(quoted));
        if (m_db.error())
            counts = m_db.query(u"SELECT count(*), coalesce(max(rowid), 0) FROM %1"_s.arg(quoted));
        parts << table << counts.field(0).stringValue() << counts.field(1).stringValue()
              << counts.field(2).stringValue();
    }
    return parts.join(u'\n');
}

bool BookmarkSearch::load(const QString &fingerprint)
{
    if (!QFileInfo::exists(m_indexFile))
        return false;
    SqliteConnection index(m_indexFile);
    if (!index.isOpen())
        return false;
    QSqlQuery state = index.query();
    if (!state.exec(u"SELECT value FROM state WHERE key = 'fingerprint'"_s) || !state.next()
        || state.value(0).toString() != fingerprint)
        return false;
    QSqlQuery entries = index.query();
    if (!entries.exec(u"SELECT category, row, folded FROM entries"_s))
        return false;
    while (entries.next())
        m_rows[entries.value(0).toString()][entries.value(1).toLongLong()] = entries.value(2).toByteArray();
    m_unsaved = false;
    return true;
}

bool BookmarkSearch::save()
{
    // An index that would have to be built again is not worth the wait here; the next run builds it.
    if (!m_db.isConnected() || !update())
        return false;
    if (!m_unsaved)
        return true;
    const QString fingerprintNow = fingerprint();
    // Another program wrote meanwhile: the fingerprint may describe rows the index lacks.
    if (m_db.query(u"PRAGMA data_version"_s).field(0).integerValue() != m_dataVersion)
        return false;
    QDir().mkpath(QFileInfo(m_indexFile).absolutePath());
    const QString temporary = m_indexFile + u".new"_s;
    QFile::remove(temporary);
    bool written = false;
    {
        SqliteConnection index(temporary);
        QSqlQuery query = index.query();
        written = index.isOpen() && query.exec(u"PRAGMA journal_mode = OFF"_s)
            && query.exec(u"CREATE TABLE state (key TEXT PRIMARY KEY, value TEXT)"_s)
            && query.exec(u"CREATE TABLE entries (category TEXT, row INTEGER, folded BLOB)"_s)
            && query.exec(u"BEGIN"_s);
        if (written) {
            query.prepare(u"INSERT INTO state VALUES ('fingerprint', ?)"_s);
            query.addBindValue(fingerprintNow);
            written = query.exec();
        }
        QSqlQuery insert = index.query();
        written = written && insert.prepare(u"INSERT INTO entries VALUES (?, ?, ?)"_s);
        for (auto table = m_rows.cbegin(); written && table != m_rows.cend(); ++table) {
            for (const auto &[rowid, folded] : table.value()) {
                insert.bindValue(0, table.key());
                insert.bindValue(1, rowid);
                insert.bindValue(2, folded);
                if (!insert.exec()) {
                    written = false;
                    break;
                }
            }
        }
        written = written && query.exec(u"COMMIT"_s);
    }
    if (!written || (QFileInfo::exists(m_indexFile) && !QFile::remove(m_indexFile))
        || !QFile::rename(temporary, m_indexFile)) {
        QFile::remove(temporary);
        return false;
    }
    // A write committed by another program removes the file after its commit; one that committed
    // while the file was being written may have removed it before it was there.
    if (m_db.query(u"PRAGMA data_version"_s).field(0).integerValue() != m_dataVersion) {
        QFile::remove(m_indexFile);
        return false;
    }
    m_unsaved = false;
    return true;
}
