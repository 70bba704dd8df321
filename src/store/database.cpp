#include "store/database.h"

#include "store/sqliteconnection.h"

#include <QDir>
#include <QFile>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString NotConnected = u"The bookmark database is not connected."_s;

QString engineMessage(const QSqlError &error)
{
    if (!error.databaseText().isEmpty())
        return error.databaseText();
    if (!error.driverText().isEmpty())
        return error.driverText();
    return u"Unknown database error."_s;
}

// An SQLite URI for a file, so that the open mode can be fixed ("rw" never creates a file).
// Every character that the URI form would read specially ('?', '#', '%') is escaped.
QString fileUri(const QString &path, const QString &mode)
{
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    url.setQuery(u"mode="_s + mode);
    return url.toString(QUrl::FullyEncoded);
}

QSqlDatabase openedConnection(const QString &name)
{
    if (!QSqlDatabase::contains(name))
        return {};
    QSqlDatabase db = QSqlDatabase::database(name, false);
    return db.isOpen() ? db : QSqlDatabase();
}

bool run(QSqlQuery &query, const QString &sql, const QVariantList &values, QString *error)
{
    query.setForwardOnly(true);
    bool ok = query.prepare(sql);
    if (ok) {
        for (const QVariant &value : values)
            query.addBindValue(value);
        ok = query.exec();
    }
    if (!ok)
        *error = engineMessage(query.lastError());
    return ok;
}

// Column references carry their table: the engine reads an unknown bare "name" as a text
// literal, but an unknown "table"."name" as the error it is.
QString column(const QString &table, const QString &name)
{
    return Database::quoted(table) + u'.' + Database::quoted(name);
}

QString columnList(const QString &table, const QStringList &columns)
{
    if (columns.isEmpty())
        return u"*"_s;
    QStringList references;
    for (const QString &name : columns)
        references << column(table, name);
    return references.join(u", ");
}

// Whether a column of this declared type turns a text that reads as a number into that number
// (SQLite's numeric, integer and real affinities), so that "007" would come back as 7.
bool convertsText(const QString &declaredType)
{
    const QString type = declaredType.toUpper();
    if (type.contains(u"INT"))
        return true;
    return !(type.isEmpty() || type.contains(u"CHAR") || type.contains(u"CLOB") || type.contains(u"TEXT")
        || type.contains(u"BLOB"));
}

// Whether the engine might read a text as a number: its numeric literals are made of these
// characters alone, blanks around them aside. Unlike a conversion this knows no range: the engine
// reads "1e400" as a number too, an infinite one.
bool mightReadAsNumber(const QString &text)
{
    bool digit = false;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digit = true;
        else if (!c.isSpace() && c != u'+' && c != u'-' && c != u'.' && c != u'e' && c != u'E')
            return false;
    }
    return digit;
}

// A value as it can be stored unchanged: a text that such a column would turn into a number is
// stored as its UTF-8 bytes instead, which the column keeps as they are and which read back as
// the same text. Anything that only might read as a number goes the same way; that costs nothing.
QVariant storable(const QVariant &value, bool numericColumn)
{
    if (!numericColumn || value.typeId() != QMetaType::QString)
        return value;
    const QString text = value.toString();
    return mightReadAsNumber(text) ? QVariant(text.toUtf8()) : value;
}

} // namespace

QString DatabaseField::stringValue() const
{
    if (m_value.isNull())
        return {};
    if (m_value.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(m_value.toByteArray());
    return m_value.toString();
}

bool DatabaseField::booleanValue() const
{
    switch (m_value.typeId()) {
    case QMetaType::QString: {
        const QString text = m_value.toString().trimmed();
        bool numeric = false;
        const double number = text.toDouble(&numeric);
        return numeric ? number != 0 : text.compare(u"true", Qt::CaseInsensitive) == 0;
    }
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
    case QMetaType::Bool:
        return !m_value.isNull() && m_value.toDouble() != 0;
    default:
        return false;
    }
}

qint64 DatabaseField::integerValue() const
{
    return m_value.isNull() ? 0 : m_value.toLongLong();
}

QByteArray DatabaseField::pictureValue() const
{
    return m_value.isNull() ? QByteArray() : m_value.toByteArray();
}

void RecordSet::next()
{
    if (!atEnd())
        ++m_position;
}

int RecordSet::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

DatabaseField RecordSet::field(int position) const
{
    if (atEnd() || position < 0 || position >= m_columns.size())
        return {};
    return DatabaseField(m_records[m_position][position]);
}

DatabaseField RecordSet::field(const QString &name) const
{
    return field(fieldIndex(name));
}

bool RecordSet::editable(const char *action)
{
    if (m_table.isEmpty() || m_rowIds.size() != m_records.size())
        m_errorMessage = u"This record set cannot %1 records."_s.arg(QLatin1String(action));
    else if (atEnd())
        m_errorMessage = u"There is no current record."_s;
    else if (!openedConnection(m_connection).isValid())
        m_errorMessage = NotConnected;
    else
        return true;
    return false;
}

bool RecordSet::update(const QVariantMap &values)
{
    if (!editable("change"))
        return false;
    if (values.isEmpty())
        return true;
    QStringList assignments;
    QVariantList bound;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        assignments << Database::quoted(it.key()) + u" = ?"_s;
        bound << storable(it.value(), m_numericColumns.contains(it.key().toLower()));
    }
    bound << m_rowIds[m_position];
    QSqlQuery query(openedConnection(m_connection));
    const QString sql = u"UPDATE %1 SET %2 WHERE rowid = ?"_s.arg(Database::quoted(m_table), assignments.join(u", "));
    if (!run(query, sql, bound, &m_errorMessage))
        return false;
    if (query.numRowsAffected() < 1) {
        m_errorMessage = u"The record no longer exists."_s;
        return false;
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int column = fieldIndex(it.key());
        if (column >= 0)
            m_records[m_position][column] = it.value();
    }
    m_errorMessage.clear();
    return true;
}

bool RecordSet::deleteRecord()
{
    if (!editable("delete"))
        return false;
    QSqlQuery query(openedConnection(m_connection));
    const QString sql = u"DELETE FROM %1 WHERE rowid = ?"_s.arg(Database::quoted(m_table));
    if (!run(query, sql, { m_rowIds[m_position] }, &m_errorMessage))
        return false;
    m_errorMessage.clear();
    return true;
}

Database::Database()
{
    static int serial = 0;
    m_connection = u"pellux-bookmarks-%1"_s.arg(++serial);
    QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connection);
}

Database::~Database()
{
    m_statements.clear(); // before the connection they belong to closes
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

void Database::setFile(const QString &path)
{
    m_statements.clear(); // before the connection they belong to closes
    if (isConnected())
        QSqlDatabase::database(m_connection, false).close();
    m_transactionDepth = 0;
    m_unpublishedWrites = false;
    m_shapes.clear();
    m_file = path;
}

bool Database::fail(const QString &message)
{
    m_errorMessage = message;
    return false;
}

bool Database::createFile()
{
    if (m_file.isEmpty())
        return fail(u"No database file is set."_s);
    if (QFileInfo::exists(m_file))
        return fail(u"The file already exists."_s);
    QString message;
    {
        const SqliteConnection connection(fileUri(m_file, u"rwc"_s), SqliteConnection::Name::Uri);
        if (connection.isOpen()) {
            // Writing the version gives the new file its header, so it is a database, not an empty file.
            QSqlQuery query = connection.query();
            if (!run(query, u"PRAGMA journal_mode = WAL"_s, {}, &message)
                || !run(query, u"PRAGMA user_version = %1"_s.arg(SchemaVersion), {}, &message))
                QFile::remove(m_file);
        } else {
            message = engineMessage(connection.openError());
        }
    }
    if (!message.isEmpty())
        return fail(message);
    m_errorMessage.clear();
    return true;
}

bool Database::connect()
{
    if (isConnected())
        return true;
    if (m_file.isEmpty())
        return fail(u"No database file is set."_s);
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    db.setConnectOptions(u"QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1"_s.arg(BusyTimeoutMs));
    db.setDatabaseName(fileUri(m_file, u"rw"_s));
    if (!db.open())
        return fail(engineMessage(db.lastError()));
    // Opening is lazy: reading the header is what tells a database from any other file.
    QString message;
    QSqlQuery check(db);
    if (!run(check, u"SELECT count(*) FROM sqlite_master"_s, {}, &message)) {
        check.finish();
        db.close();
        return fail(message);
    }
    check.finish();
    configure();
    migrate();
    m_errorMessage.clear();
    return true;
}

bool Database::backup(const QString &path)
{
    if (m_file.isEmpty() || !QFileInfo::exists(m_file))
        return fail(NotConnected);
    const QFileInfo target(path);
    if (target.exists() && target.canonicalFilePath() == QFileInfo(m_file).canonicalFilePath())
        return fail(u"A backup cannot replace the database itself."_s);
    // The engine copies only into a new or empty file: it writes a file of its own beside the
    // target, which then takes the target's place in one step.
    QTemporaryFile copy(target.absolutePath() + u"/.pellux-backup-XXXXXX"_s);
    if (!copy.open())
        return fail(
            u"Could not write in %1: %2"_s.arg(QDir::toNativeSeparators(target.absolutePath()), copy.errorString()));
    copy.close();
    QString message;
    {
        const SqliteConnection connection(fileUri(m_file, u"ro"_s), SqliteConnection::Name::Uri);
        if (connection.isOpen()) {
            QSqlQuery query = connection.query();
            run(query, u"VACUUM INTO ?"_s, { copy.fileName() }, &message);
        } else {
            message = engineMessage(connection.openError());
        }
    }
    if (message.isEmpty()
        && std::rename(
               QFile::encodeName(copy.fileName()).constData(), QFile::encodeName(target.absoluteFilePath()).constData())
            != 0)
        message = u"Could not replace %1."_s.arg(QDir::toNativeSeparators(target.absoluteFilePath()));
    if (!message.isEmpty())
        return fail(message);
    m_errorMessage.clear();
    return true;
}

bool Database::isConnected() const
{
    return openedConnection(m_connection).isValid();
}

void Database::configure()
{
    // Both may fail on a read-only file; the database is still usable for reading.
    execute(u"PRAGMA journal_mode = WAL"_s);
    execute(u"PRAGMA synchronous = NORMAL"_s);
}

void Database::migrate()
{
    RecordSet version = query(u"PRAGMA user_version"_s);
    if (version.atEnd() || version.field(0).integerValue() >= SchemaVersion)
        return;
    // Version 0: a database from before the handle index, or made by another program.
    if (!transaction())
        return;
    for (RecordSet list = tables(); !list.atEnd(); list.next()) {
        if (!makeHandleIndex(list.field(0).stringValue())) {
            rollback();
            return;
        }
    }
    if (!execute(u"PRAGMA user_version = %1"_s.arg(SchemaVersion)))
        rollback();
    else
        commit();
}

bool Database::execute(const QString &sql, const QVariantList &values)
{
    QSqlQuery *query = runStatement(sql, values);
    if (query)
        query->finish();
    return query;
}

// Runs a kept statement (prepared on first use) with the values bound; null when that failed, with
// the engine's message. The caller reads what it needs and then finish()es the statement, so that
// no statement stays active between calls and holds on to the tables it read.
QSqlQuery *Database::runStatement(const QString &sql, const QVariantList &values)
{
    const QSqlDatabase db = openedConnection(m_connection);
    if (!db.isValid()) {
        fail(NotConnected);
        return nullptr;
    }
    auto statement = m_statements.find(sql);
    if (statement == m_statements.end()) {
        if (m_statements.size() >= MaxStatements)
            m_statements.clear();
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.prepare(sql)) {
            fail(engineMessage(query.lastError()));
            return nullptr;
        }
        statement = m_statements.insert(sql, query);
    }
    QSqlQuery &query = *statement;
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(int(i), values[i]);
    if (!query.exec()) {
        fail(engineMessage(query.lastError()));
        query.finish();
        return nullptr;
    }
    m_errorMessage.clear();
    return &query;
}

RecordSet Database::query(const QString &sql, const QVariantList &values)
{
    return read(sql, values, {}, {});
}

RecordSet Database::read(
    const QString &sql, const QVariantList &values, const QString &table, const QStringList &columns)
{
    RecordSet result;
    QSqlQuery *query = runStatement(sql, values);
    if (!query)
        return result;
    // Editable selections put the rowid first; it stays out of the fields.
    const int first = table.isEmpty() ? 0 : 1;
    const QSqlRecord record = query->record();
    const int count = record.count();
    result.m_columns = columns;
    for (int i = first + int(columns.size()); i < count; ++i)
        result.m_columns << record.fieldName(i);
    while (query->next()) {
        QVariantList values;
        values.reserve(count - first);
        for (int i = first; i < count; ++i)
            values << query->value(i);
        result.m_records << values;
        if (first)
            result.m_rowIds << query->value(0).toLongLong();
    }
    query->finish();
    result.m_connection = m_connection;
    result.m_table = table;
    return result;
}

// A table's columns are read again only when the schema has changed since (through any connection:
// the engine counts every change in schema_version), which costs far less than reading them.
Database::TableShape Database::shape(const QString &table)
{
    const qint64 version = read(u"PRAGMA schema_version"_s, {}, {}, {}).field(0).integerValue();
    if (const auto known = m_shapes.constFind(table); known != m_shapes.cend() && known->schemaVersion == version)
        return *known;
    TableShape result;
    result.schemaVersion = version;
    const RecordSet info = read(u"SELECT name, type FROM pragma_table_info(?)"_s, { table }, {}, {});
    for (RecordSet column = info; !column.atEnd(); column.next()) {
        const QString name = column.field(0).stringValue();
        result.columns << name;
        if (convertsText(column.field(1).stringValue()))
            result.numericColumns.insert(name.toLower());
    }
    if (!result.columns.isEmpty())
        m_shapes.insert(table, result);
    return result;
}

RecordSet Database::select(const QString &table, QStringList columns, const QString &matchColumn, const QVariant &value)
{
    // The driver drops double quotes from the names it reports, so the names come from the table.
    const TableShape tableShape = shape(table);
    if (columns.isEmpty())
        columns = tableShape.columns;
    QString sql = u"SELECT rowid, %1 FROM %2"_s.arg(columnList(table, columns), quoted(table));
    QVariantList values;
    if (!matchColumn.isEmpty()) {
        sql += u" WHERE %1 = ?"_s.arg(column(table, matchColumn));
        values << value;
    }
    RecordSet result = read(sql, values, table, columns);
    result.m_numericColumns = tableShape.numericColumns;
    return result;
}

bool Database::scan(const QString &table, const QStringList &columns,
    const std::function<void(const std::function<DatabaseField(int)> &field)> &visit)
{
    QSqlQuery *query = runStatement(u"SELECT %1 FROM %2"_s.arg(columnList(table, columns), quoted(table)), {});
    if (!query)
        return false;
    const std::function<DatabaseField(int)> field = [query](int position) { return DatabaseField(query->value(position)); };
    while (query->next())
        visit(field);
    query->finish();
    return true;
}

RecordSet Database::tables()
{
    return read(u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"_s, {},
        {}, {});
}

RecordSet Database::selectAll(const QString &table, const QStringList &columns)
{
    return select(table, columns, {}, {});
}

RecordSet Database::selectWhere(const QString &table, const QString &column, const QVariant &value)
{
    return select(table, {}, column, value);
}

bool Database::insertRecord(const QString &table, const QVariantMap &values)
{
    if (values.isEmpty())
        return wrote(execute(u"INSERT INTO %1 DEFAULT VALUES"_s.arg(quoted(table))));
    const QSet<QString> numeric = shape(table).numericColumns;
    QStringList columns;
    QVariantList bound;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        columns << quoted(it.key());
        bound << storable(it.value(), numeric.contains(it.key().toLower()));
    }
    const QString marks = QStringList(bound.size(), u"?"_s).join(u", ");
    return wrote(execute(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(quoted(table), columns.join(u", "), marks), bound));
}

bool Database::updateWhere(
    const QString &table, const QString &matchColumn, const QVariant &value, const QVariantMap &values)
{
    if (values.isEmpty())
        return fail(u"No values to write."_s);
    const QSet<QString> numeric = shape(table).numericColumns;
    QStringList assignments;
    QVariantList bound;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        assignments << quoted(it.key()) + u" = ?"_s;
        bound << storable(it.value(), numeric.contains(it.key().toLower()));
    }
    bound << value;
    // The first matching row, as selectWhere would find it.
    const QString sql = u"UPDATE %1 SET %2 WHERE rowid = (SELECT rowid FROM %1 WHERE %3 = ? LIMIT 1)"_s.arg(
        quoted(table), assignments.join(u", "), column(table, matchColumn));
    QSqlQuery *query = runStatement(sql, bound);
    if (!query)
        return false;
    const int changed = query->numRowsAffected();
    query->finish();
    return wrote(changed > 0) || fail(u"The record no longer exists."_s);
}

bool Database::readRows(const QString &table, const QString &matchColumn, const QVariantList &values, StoredRows *rows)
{
    QList<QVariantList> matches;
    for (const QVariant &value : values)
        matches.append({ value });
    return readWhole(table, matchColumn, matches, rows);
}

bool Database::readEveryRow(
    const QString &table, const QString &matchColumn, const QVariantList &values, StoredRows *rows)
{
    if (!readRows(table, matchColumn, values, rows))
        return false;
    QSet<QString> distinct;
    for (const QVariant &value : values)
        distinct.insert(value.toString());
    return rows->size() == distinct.size() || fail(u"The record no longer exists."_s);
}

bool Database::readAllRows(const QString &table, StoredRows *rows)
{
    return readWhole(table, {}, { {} }, rows);
}

// One query per match (the first row where the column equals its value, as selectWhere finds it),
// or without a column one query for every row; a row found twice is kept once.
bool Database::readWhole(
    const QString &table, const QString &matchColumn, const QList<QVariantList> &matches, StoredRows *rows)
{
    // The driver drops double quotes from the names it reports, so the names come from the table.
    *rows = { table, shape(table).columns, {}, {} };
    QString sql = u"SELECT rowid, %1 FROM %2"_s.arg(columnList(table, rows->columns), quoted(table));
    if (!matchColumn.isEmpty())
        sql += u" WHERE %1 = ? LIMIT 1"_s.arg(column(table, matchColumn));
    QSet<qint64> read;
    for (const QVariantList &bound : matches) {
        QSqlQuery *query = runStatement(sql, bound);
        if (!query)
            return false;
        while (query->next()) {
            const qint64 rowId = query->value(0).toLongLong();
            if (read.contains(rowId))
                continue;
            read.insert(rowId);
            rows->rowIds << rowId;
            QVariantList row;
            for (int i = 1; i <= rows->columns.size(); ++i)
                row << query->value(i);
            rows->values << row;
        }
        query->finish();
    }
    return true;
}

bool Database::deleteRows(const StoredRows &rows)
{
    const QString sql = u"DELETE FROM %1 WHERE rowid = ?"_s.arg(quoted(rows.table));
    return transact([&] {
        for (qint64 rowId : rows.rowIds) {
            QSqlQuery *query = runStatement(sql, { rowId });
            if (!query)
                return false;
            const bool deleted = query->numRowsAffected() == 1;
            query->finish();
            if (!wrote(deleted))
                return fail(u"The record no longer exists."_s);
        }
        return true;
    });
}

bool Database::insertRows(const StoredRows &rows)
{
    return insertWhole(rows, true);
}

bool Database::appendRows(const StoredRows &rows)
{
    return insertWhole(rows, false);
}

bool Database::insertWhole(const StoredRows &rows, bool keepRowIds)
{
    QStringList columns;
    for (const QString &name : rows.columns)
        columns << quoted(name);
    const QString marks = QStringList(columns.size(), u"?"_s).join(u", ");
    const QString withRowId
        = u"INSERT INTO %1 (rowid, %2) VALUES (?, %3)"_s.arg(quoted(rows.table), columns.join(u", "), marks);
    const QString withoutRowId
        = u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(quoted(rows.table), columns.join(u", "), marks);
    const QString taken = u"SELECT 1 FROM %1 WHERE rowid = ?"_s.arg(quoted(rows.table));
    return transact([&] {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const bool free = keepRowIds && query(taken, { rows.rowIds.at(i) }).atEnd();
            const bool inserted = free ? execute(withRowId, QVariantList { rows.rowIds.at(i) } + rows.values.at(i))
                                       : execute(withoutRowId, rows.values.at(i));
            if (!wrote(inserted))
                return false;
        }
        return true;
    });
}

bool Database::renameTable(const QString &table, const QString &newName)
{
    const QString rename = u"ALTER TABLE %1 RENAME TO %2"_s;
    // The engine takes a name that differs in letter case alone for one already taken.
    const QString passing = newName + u" renamed"_s;
    const bool caseOnly = table.compare(newName, Qt::CaseInsensitive) == 0;
    return wrote(transact([&] {
        if (caseOnly && !execute(rename.arg(quoted(table), quoted(passing))))
            return false;
        return execute(rename.arg(quoted(caseOnly ? passing : table), quoted(newName)))
            && renameHandleIndex(table, newName);
    }));
}

// The engine cannot rename an index: the old one goes, and one is made under the new name.
bool Database::renameHandleIndex(const QString &table, const QString &newName)
{
    return execute(u"DROP INDEX IF EXISTS %1"_s.arg(quoted(handleIndexName(table)))) && makeHandleIndex(newName);
}

// A table without the column (not a category's) needs no index.
bool Database::makeHandleIndex(const QString &table)
{
    if (query(u"SELECT 1 FROM pragma_table_info(?) WHERE name = 'fHandle' COLLATE NOCASE"_s, { table }).atEnd())
        return true;
    return execute(
        u"CREATE INDEX IF NOT EXISTS %1 ON %2 (\"fHandle\")"_s.arg(quoted(handleIndexName(table)), quoted(table)));
}

QStringList Database::definition(const QString &table)
{
    QStringList statements;
    // The table first: an index needs it.
    for (RecordSet made = query(u"SELECT sql FROM sqlite_master WHERE tbl_name = ? AND sql IS NOT NULL "
                                "ORDER BY type = 'index', rowid"_s,
             { table });
         !made.atEnd(); made.next())
        statements << made.field(0).stringValue();
    return statements;
}

// Writes outside a transaction are committed as they are made; inside one, with its outermost end.
bool Database::wrote(bool written)
{
    if (written) {
        if (inTransaction())
            m_unpublishedWrites = true;
        else
            publishWrites();
    }
    return written;
}

void Database::publishWrites()
{
    m_unpublishedWrites = false;
    QFile::remove(searchIndexFile(m_file));
    if (m_writeListener)
        m_writeListener();
}

QString Database::searchIndexFile(const QString &databaseFile)
{
    const QByteArray path = QFileInfo(databaseFile).absoluteFilePath().toUtf8();
    const QString name = QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex().left(16));
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u"/Pellux/search-"_s + name
        + u".db"_s;
}

// Transactions are savepoints, so a change that groups its own statements (a new category, a
// deletion) can run inside a caller's larger transaction. An immediate one holds its savepoints
// inside a BEGIN IMMEDIATE, which its end commits or rolls back.
bool Database::transaction(Lock lock)
{
    const bool begin = m_transactionDepth == 0 && lock == Lock::Immediate;
    if (begin && !execute(u"BEGIN IMMEDIATE"_s))
        return false;
    if (!execute(u"SAVEPOINT %1"_s.arg(quoted(savepointName(m_transactionDepth))))) {
        if (begin)
            endBegun(false);
        return false;
    }
    if (m_transactionDepth == 0)
        m_begunImmediate = begin;
    ++m_transactionDepth;
    return true;
}

bool Database::commit()
{
    if (m_transactionDepth == 0)
        return isConnected() || fail(NotConnected);
    --m_transactionDepth;
    const bool released = execute(u"RELEASE %1"_s.arg(quoted(savepointName(m_transactionDepth))));
    if (m_transactionDepth > 0)
        return released;
    const bool committed = m_begunImmediate ? endBegun(released) : released;
    if (m_unpublishedWrites)
        publishWrites();
    return committed;
}

// The failure that called for the rollback stays the one errorMessage() tells.
bool Database::rollback()
{
    if (m_transactionDepth == 0)
        return isConnected() || fail(NotConnected);
    const QString cause = m_errorMessage;
    --m_transactionDepth;
    const QString savepoint = quoted(savepointName(m_transactionDepth));
    // Rolling back to a savepoint keeps it open; releasing it then ends it.
    const bool rolledBack = execute(u"ROLLBACK TO %1"_s.arg(savepoint));
    const QString message = m_errorMessage;
    execute(u"RELEASE %1"_s.arg(savepoint));
    if (m_transactionDepth == 0 && m_begunImmediate)
        endBegun(false);
    if (m_transactionDepth == 0)
        m_unpublishedWrites = false;
    if (!rolledBack)
        return fail(message);
    m_errorMessage = cause;
    return true;
}

bool Database::transact(const std::function<bool()> &steps)
{
    if (!transaction())
        return false;
    if (steps())
        return commit();
    rollback();
    return false;
}

// Ends the BEGIN IMMEDIATE of the outermost transaction: a commit that fails rolls back, so that
// the connection is never left inside a transaction nobody will end.
bool Database::endBegun(bool keep)
{
    m_begunImmediate = false;
    if (keep && execute(u"COMMIT"_s))
        return true;
    const QString message = m_errorMessage;
    execute(u"ROLLBACK"_s);
    return keep ? fail(message) : false;
}

QString Database::savepointName(int depth)
{
    return u"pellux%1"_s.arg(depth);
}

QString Database::quoted(const QString &name)
{
    QString escaped = name;
    escaped.replace(u'"', u"\"\""_s);
    return u'"' + escaped + u'"';
}

QString Database::handleIndexName(const QString &table)
{
    return table + u" fHandle"_s;
}
