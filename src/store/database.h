#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>

// One value read from a record: text, boolean and picture readings that never fail (NULL reads
// as empty text, false, no bytes).
class DatabaseField {
public:
    DatabaseField() = default;
    explicit DatabaseField(QVariant value)
        : m_value(std::move(value))
    {
    }

    bool isNull() const { return m_value.isNull(); }
    const QVariant &value() const { return m_value; }
    // Bytes (as kept in binary columns) read as UTF-8.
    QString stringValue() const;
    // True for a non-zero number and for the texts "true" (any case) and non-zero numerals.
    bool booleanValue() const;
    qint64 integerValue() const;
    // The stored bytes of a picture column (PNG).
    QByteArray pictureValue() const;

private:
    QVariant m_value;
};

// The records of one query, read in full when the query ran, with a position that moves forward.
// A record set made by Database::selectAll/selectWhere knows its table and the row behind each
// record, so it can change or delete the record it stands on; one from query() or tables() cannot.
// It holds no engine resources: copies are cheap and may outlive the query (or the database).
class RecordSet {
public:
    RecordSet() = default;

    bool atEnd() const { return m_position >= m_records.size(); }
    void next();
    qsizetype recordCount() const { return m_records.size(); }

    int fieldCount() const { return int(m_columns.size()); }
    QString fieldName(int position) const { return m_columns.value(position); }
    // Position of a column, ignoring case; -1 when the record set has no such column.
    int fieldIndex(const QString &name) const;
    // Fields of the current record; a missing position or name, or a record set at its end, reads NULL.
    DatabaseField field(int position) const;
    DatabaseField field(const QString &name) const;

    QString table() const { return m_table; }
    // Writes the given column values into the row of the current record (and into the record).
    bool update(const QVariantMap &values);
    // Deletes the row of the current record; the position stays where it is.
    bool deleteRecord();
    QString errorMessage() const { return m_errorMessage; }

private:
    friend class Database;

    bool editable(const char *action);

    QString m_connection;
    QString m_table;
    QStringList m_columns;
    QList<QVariantList> m_records;
    QList<qint64> m_rowIds; // parallel to m_records when the record set is editable
    QSet<QString> m_numericColumns; // lower case
    qsizetype m_position = 0;
    QString m_errorMessage;
};

// Rows of one table as the engine holds them, each with its rowid: read whole, so that they can be
// put back exactly as they were.
struct StoredRows {
    QString table;
    QStringList columns; // every column of the table, in order
    QList<qint64> rowIds;
    QList<QVariantList> values; // per row, one value per column

    qsizetype size() const { return rowIds.size(); }
};

// The bookmark database: one SQLite file, reached through its own QtSql connection.
// Created unconnected; an unconnected database answers every query with an empty record set and
// every statement with an error. Table and column names are always passed as quoted identifiers,
// values always bound, so no name or value can change what a statement does.
class Database {
public:
    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Setting another file closes the current connection.
    void setFile(const QString &path);
    QString file() const { return m_file; }

    // Creates an empty database in a new file (never over an existing one).
    bool createFile();
    // Opens the existing file; a missing file is never created here.
    bool connect();
    bool isConnected() const;

    // Runs one statement with bound values; afterwards error() and errorMessage() tell how it went.
    bool execute(const QString &sql, const QVariantList &values = {});
    bool error() const { return !m_errorMessage.isEmpty(); }
    // The engine's own message for the last failure, empty after a success.
    QString errorMessage() const { return m_errorMessage; }

    // One record per table, in the engine's order; field 0 ("name") is the table name.
    // The engine's internal tables are not listed.
    RecordSet tables();
    // A read-only record set.
    RecordSet query(const QString &sql, const QVariantList &values = {});
    // Every row of a table, with the given columns (all when none); the record set can change them.
    RecordSet selectAll(const QString &table, const QStringList &columns = {});
    // Hands every row of a table to visit, with the given columns, without keeping the rows: the
    // way through large tables. The field at a position is the column at that position. False
    // (with errorMessage()) when the table could not be read.
    bool scan(const QString &table, const QStringList &columns,
        const std::function<void(const std::function<DatabaseField(int)> &field)> &visit);
    // The rows of a table whose column equals the value (bound); all columns; changeable.
    RecordSet selectWhere(const QString &table, const QString &column, const QVariant &value);
    // Inserts one row; columns not named stay NULL. Here and in RecordSet::update every value is
    // stored so that it reads back unchanged, whatever type its column declares.
    bool insertRecord(const QString &table, const QVariantMap &values);
    // Writes the given column values into the first row whose column equals the value (bound), in
    // one statement; false when there is no such row.
    bool updateWhere(const QString &table, const QString &column, const QVariant &value, const QVariantMap &values);

    // The first row for each of the values of a column, whole; the values may repeat. False (with
    // errorMessage()) when the table could not be read.
    bool readRows(const QString &table, const QString &column, const QVariantList &values, StoredRows *rows);
    // As readRows, but false ("The record no longer exists.") when a value matches no row.
    bool readEveryRow(const QString &table, const QString &column, const QVariantList &values, StoredRows *rows);
    // Every row of a table, whole.
    bool readAllRows(const QString &table, StoredRows *rows);
    // Deletes rows read by readRows, by rowid, in one transaction; false (nothing deleted) when one
    // of them is gone.
    bool deleteRows(const StoredRows &rows);
    // Puts rows back as they were read, each under its own rowid while no other row holds it, in
    // one transaction.
    bool insertRows(const StoredRows &rows);
    // Inserts rows into their table after the rows it holds (new rowids), in one transaction; the
    // way to carry rows read from one table into another.
    bool appendRows(const StoredRows &rows);
    // Renames a table and its handle index, in one transaction; a change of letter case alone
    // is a rename too.
    bool renameTable(const QString &table, const QString &newName);
    // The statements that make a table and its indexes again, as the engine keeps them.
    QStringList definition(const QString &table);

    // Changes are written as each statement completes; transaction() groups several into one
    // write, which commit() ends (commit() without an open transaction has nothing to do).
    // Transactions nest: an inner commit or rollback ends only the inner one. An outermost
    // transaction takes the file's write lock with its first write; one opened with
    // Lock::Immediate takes it at once, waiting for other connections as a write would, so that no
    // other connection's commit between its first read and its first write can make that write fail.
    enum class Lock { Deferred, Immediate };
    // Deferred serves reads that must see one moment; every write takes the lock at once.
    bool transaction(Lock lock = Lock::Immediate);
    bool commit();
    bool rollback();
    bool inTransaction() const { return m_transactionDepth > 0; }
    // Runs the steps in one transaction: committed when they return true, rolled back otherwise.
    // False, with the failure's message, when the steps or the commit failed.
    bool transact(const std::function<bool()> &steps);

    // Copies the whole database into a file, consistent at one moment even while rows are being
    // written (the copy reads through a connection of its own). A file already at path is
    // replaced only once the copy is complete; the database's own file is never a target.
    bool backup(const QString &path);

    // What is derived from the rows and kept beside them (the search's saved index) must not outlive
    // a change made by any program of ours: every committed write removes it. This is its file.
    static QString searchIndexFile(const QString &databaseFile);
    // How long a write waits for another connection's transaction to end before it fails.
    static constexpr int BusyTimeoutMs = 15'000;

    // The version of the layout this code writes, kept in PRAGMA user_version.
    static constexpr int SchemaVersion = 1;
    // A name as an SQL identifier: enclosed in double quotes, each double quote doubled.
    static QString quoted(const QString &name);
    // The name of the index on fHandle that goes with a category table. It holds a space, which
    // no category's table name does, so it never collides with a category.
    static QString handleIndexName(const QString &table);

    QString connectionName() const { return m_connection; }
    // Told after each committed write through this connection (what a sync of this machine sends).
    void setWriteListener(std::function<void()> listener) { m_writeListener = std::move(listener); }

private:
    struct TableShape {
        QStringList columns;
        QSet<QString> numericColumns; // lower case: columns that would turn texts into numbers
        qint64 schemaVersion = -1; // the engine's schema_version when the columns were read
    };

    TableShape shape(const QString &table);
    QSqlQuery *runStatement(const QString &sql, const QVariantList &values);
    RecordSet read(const QString &sql, const QVariantList &values, const QString &table, const QStringList &columns);
    RecordSet select(const QString &table, QStringList columns, const QString &matchColumn, const QVariant &value);
    bool fail(const QString &message);
    void configure();
    void migrate();
    static QString savepointName(int depth);
    bool endBegun(bool keep);
    bool wrote(bool written);
    bool readWhole(const QString &table, const QString &matchColumn, const QList<QVariantList> &matches, StoredRows *rows);
    bool insertWhole(const StoredRows &rows, bool keepRowIds);
    bool renameHandleIndex(const QString &table, const QString &newName);
    bool makeHandleIndex(const QString &table);
    void publishWrites();

    QString m_connection;
    QString m_file;
    QString m_errorMessage;
    int m_transactionDepth = 0;
    bool m_begunImmediate = false; // the outermost transaction began with BEGIN IMMEDIATE
    bool m_unpublishedWrites = false; // rows written in the open transaction
    QHash<QString, TableShape> m_shapes; // by table name, as last read by shape()
    // Statements prepared once and kept, by their text: preparing one costs more than running it.
    QHash<QString, QSqlQuery> m_statements;
    std::function<void()> m_writeListener;
    static constexpr qsizetype MaxStatements = 200;
};
