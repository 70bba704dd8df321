/*
 * Exercises Database and RecordSet against real SQLite files in temporary folders, from creating
 * and opening a file to restoring deleted rows. Many tests start from a TempDatabase, assert that
 * it is connected and then build their own table. Those about missing, broken or older files use a
 * bare Database, where setFile must come before createFile or connect. Changes go in through
 * execute, insertRecord and the transaction calls, and come back as RecordSet or StoredRows, with
 * failures told by a false result and errorMessage. A second connection to the same file stands
 * for another program wherever commits, locks or new columns must show across connections.
 */
#include "store/database.h"
#include "tempdatabase.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using namespace Qt::Literals::StringLiterals;

TEST(Database, CreatesAndConnectsAFileWhosePathNeedsEscaping)
{
    // Characters that an SQLite URI would otherwise read as query, fragment or escape.
    TempDatabase temp(u"my bookmarks ?mode=ro#x%20 ü.rsd"_s);
    ASSERT_TRUE(temp.created) << temp.db.errorMessage().toStdString();
    ASSERT_TRUE(temp.connected) << temp.db.errorMessage().toStdString();
    // Opening without an error is not proof enough: had the "?" started a URI query, the file
    // would have landed under the shorter name "my bookmarks ".
    EXPECT_TRUE(QFile::exists(temp.dir.filePath(u"my bookmarks ?mode=ro#x%20 ü.rsd"_s)));
    EXPECT_TRUE(temp.db.execute(u"CREATE TABLE t (a)"_s)) << temp.db.errorMessage().toStdString();
    // SQLite keeps the WAL mode in the file itself, but synchronous belongs to the connection, so
    // it has to be set again on every connect.
    EXPECT_EQ(temp.db.query(u"PRAGMA journal_mode"_s).field(0).stringValue(), u"wal"_s);
    EXPECT_EQ(temp.db.query(u"PRAGMA synchronous"_s).field(0).integerValue(), 1); // NORMAL
    EXPECT_EQ(temp.db.query(u"PRAGMA user_version"_s).field(0).integerValue(), Database::SchemaVersion);
    EXPECT_FALSE(temp.db.createFile()) << "never over an existing file";
}

TEST(Database, ConnectingToAMissingFileFailsAndCreatesNothing)
{
    QTemporaryDir dir;
    Database db;
    db.setFile(dir.filePath(u"Bookmarks.rsd"_s));
    EXPECT_FALSE(db.connect());
    EXPECT_FALSE(db.isConnected());
    EXPECT_FALSE(db.errorMessage().isEmpty());
    // SQLite's driver creates a missing file by default when it opens one, which would leave an
    // empty database behind for a mistyped path.
    EXPECT_FALSE(QFile::exists(db.file()));
}

TEST(Database, RefusesAFileThatIsNotADatabase)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(u"notes.txt"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The content must not be empty, because SQLite takes a file of zero bytes for a new database.
    // SQLite also reads nothing while opening, so connect has to touch the content for the error
    // to appear there and not at the first statement.
    file.write(QByteArray(4096, 'x'));
    file.close();
    Database db;
    db.setFile(file.fileName());
    EXPECT_FALSE(db.connect());
    EXPECT_EQ(db.errorMessage(), u"file is not a database"_s);
}

TEST(Database, AnUnusableFolderGivesAnErrorNotACrash)
{
    // Tests may run as root, so an unwritable folder is made as a regular file standing in its place.
    QTemporaryDir dir;
    QFile blocker(dir.filePath(u"Pellux"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Database db;
    db.setFile(dir.filePath(u"Pellux/Bookmarks.rsd"_s));
    EXPECT_FALSE(db.createFile());
    EXPECT_FALSE(db.errorMessage().isEmpty());
    EXPECT_FALSE(db.connect());
    EXPECT_FALSE(db.errorMessage().isEmpty());
    // Even after both failures a query answers with a set already at its end, so a caller's read
    // loop simply does not run.
    EXPECT_TRUE(db.query(u"SELECT 1"_s).atEnd());
}

TEST(Database, UnconnectedAnswersEmptyRecordSetsAndErrors)
{
    Database db;
    EXPECT_FALSE(db.execute(u"CREATE TABLE t (a)"_s));
    EXPECT_TRUE(db.error());
    EXPECT_TRUE(db.tables().atEnd());
    EXPECT_TRUE(db.selectAll(u"t"_s).atEnd());
    EXPECT_FALSE(db.insertRecord(u"t"_s, { { u"a"_s, 1 } }));
    // Without a connection commit fails, unlike on a connected database with no open transaction,
    // where it succeeds as nothing to do.
    EXPECT_FALSE(db.commit());
    // A default-constructed set stands on no row, so both changes have to be refused.
    RecordSet none;
    EXPECT_FALSE(none.update({ { u"a"_s, 1 } }));
    EXPECT_FALSE(none.deleteRecord());
}

TEST(Database, StatementsReportTheEnginesMessage)
{
    TempDatabase temp;
    ASSERT_TRUE(temp.connected);
    // An empty message marks a statement that must succeed. The order matters: the first CREATE
    // follows a failing DROP, which shows that a success clears the earlier error, and it makes
    // the table that the second CREATE then collides with.
    struct Case {
        QString sql;
        QString message;
    } const cases[] = {
        { u"DROP TABLE \"Nowhere\""_s, u"no such table: Nowhere"_s },
        { u"CREATE TABLE \"Same\" (a)"_s, {} },
        { u"CREATE TABLE \"Same\" (a)"_s, u"table \"Same\" already exists"_s },
        { u"SELEKT 1"_s, u"near \"SELEKT\": syntax error"_s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        EXPECT_EQ(temp.db.execute(c.sql), c.message.isEmpty());
        EXPECT_EQ(temp.db.error(), !c.message.isEmpty());
        EXPECT_EQ(temp.db.errorMessage(), c.message);
    }
}

TEST(Database, QuotedNamesAreOnlyNames)
{
    TempDatabase temp;
    ASSERT_TRUE(temp.connected);
    ASSERT_TRUE(temp.db.execute(u"CREATE TABLE Keep (a)"_s));
    // The first name tries to close the quotes and start a statement of its own. The second
    // already holds doubled quotes, which must come back as two and not collapse into one. The
    // third mixes the engine's other quoting characters, brackets and the apostrophe.
    const QString hostile[] = { u"x\"; DROP TABLE Keep; --"_s, u"a\"\"b"_s, u"[br];acket's"_s };
    for (const QString &name : hostile) {
        SCOPED_TRACE(name.toStdString());
        const QString column = name + u"col"_s;
        // Both names go into a single arg call, which fills the places in one pass. With chained
        // calls a "%2" inside the first name would be replaced as well.
        ASSERT_TRUE(temp.db.execute(u"CREATE TABLE %1 (%2)"_s.arg(Database::quoted(name), Database::quoted(column))))
            << temp.db.errorMessage().toStdString();
        ASSERT_TRUE(temp.db.insertRecord(name, { { column, name } }));
        RecordSet rows = temp.db.selectWhere(name, column, name);
        ASSERT_EQ(rows.recordCount(), 1);
        // Names come back as they were given, without the quotes that the statement needed.
        EXPECT_EQ(rows.fieldName(0), column);
        EXPECT_EQ(rows.field(column).stringValue(), name);
        EXPECT_TRUE(rows.update({ { column, u"changed"_s } }));
        EXPECT_EQ(temp.db.selectAll(name).field(0).stringValue(), u"changed"_s);
        // The row no longer holds the text it was searched by, so the delete works only if the set
        // knows its row by something other than that value.
        EXPECT_TRUE(rows.deleteRecord());
        EXPECT_TRUE(temp.db.selectAll(name).atEnd());
    }
    // Keep is still there, so the DROP inside the first name never ran. The expected order is that
    // of creation, not of the alphabet.
    EXPECT_EQ(tableNames(temp.db), QStringList({ u"Keep"_s, hostile[0], hostile[1], hostile[2] }));
}

TEST(Database, AnUnknownColumnIsAnErrorNotAText)
{
    // The engine would take a bare "fHandle" that names no column as the text 'fHandle'.
    TempDatabase temp;
    ASSERT_TRUE(temp.connected);
    ASSERT_TRUE(temp.db.execute(u"CREATE TABLE t (a)"_s));
    ASSERT_TRUE(temp.db.insertRecord(u"t"_s, { { u"a"_s, 1 } }));
    // Column and searched value are the same word on purpose. If the engine read the column as a
    // text, the comparison would be 'fHandle' = 'fHandle', true for every row, and the inserted
    // row would come back.
    EXPECT_TRUE(temp.db.selectWhere(u"t"_s, u"fHandle"_s, u"fHandle"_s).atEnd());
    // The message shows the column qualified by its table, a form that SQLite never falls back to
    // reading as a text.
    EXPECT_EQ(temp.db.errorMessage(), u"no such column: t.fHandle"_s);
    EXPECT_TRUE(temp.db.selectAll(u"t"_s, { u"a"_s, u"fTitle"_s }).atEnd());
    EXPECT_TRUE(temp.db.error());
}

TEST(Database, RecordSetsReadAndChangeTheirRows)
{
    TempDatabase temp;
    ASSERT_TRUE(temp.connected);
    ASSERT_TRUE(temp.db.execute(u"CREATE TABLE t (name VarChar, flag Boolean, pic Binary)"_s));
    // Flags are given as a real boolean and as texts in differing case, and the empty map makes a
    // row of nothing but NULLs. The picture has a zero byte inside, so its length of 6 is passed
    // explicitly; without it the array would end after 4 bytes.
    const QVariantMap rows[] = {
        { { u"name"_s, u"one"_s }, { u"flag"_s, true }, { u"pic"_s, QByteArray("\x89PNG\0x", 6) } },
        { { u"name"_s, u"two"_s }, { u"flag"_s, u"False"_s } },
        { { u"name"_s, u"three"_s }, { u"flag"_s, u"TRUE"_s } },
        {},
    };
    for (const QVariantMap &row : rows)
        ASSERT_TRUE(temp.db.insertRecord(u"t"_s, row)) << temp.db.errorMessage().toStdString();

    RecordSet set = temp.db.selectAll(u"t"_s);
    EXPECT_EQ(set.table(), u"t"_s);
    ASSERT_EQ(set.recordCount(), 4);
    EXPECT_EQ(set.fieldCount(), 3);
    // Field names are matched without regard to case, here and for "Name" below.
    EXPECT_EQ(set.fieldIndex(u"FLAG"_s), 1);
    EXPECT_EQ(set.field(u"Name"_s).stringValue(), u"one"_s);
    EXPECT_TRUE(set.field(1).booleanValue());
    EXPECT_EQ(set.field(u"pic"_s).pictureValue(), QByteArray("\x89PNG\0x", 6));
    set.next();
    EXPECT_FALSE(set.field(u"flag"_s).booleanValue());
    EXPECT_TRUE(set.field(u"pic"_s).isNull());
    EXPECT_TRUE(set.field(u"pic"_s).pictureValue().isEmpty());
    set.next();
    EXPECT_TRUE(set.field(u"flag"_s).booleanValue());
    ASSERT_TRUE(set.update({ { u"name"_s, u"drei"_s }, { u"flag"_s, false } }));
    // The set shows the new values at once, without a new query, and keeps its place for the
    // next() that follows.
    EXPECT_EQ(set.field(u"name"_s).stringValue(), u"drei"_s);
    set.next();
    EXPECT_EQ(set.field(u"name"_s).stringValue(), QString()); // NULL reads as empty text
    EXPECT_FALSE(set.field(u"flag"_s).booleanValue()); // and as false
    EXPECT_TRUE(set.field(u"missing"_s).isNull());
    // Deleting does not move the set: it stays on the deleted row, where a further update fails,
    // until next() is called.
    ASSERT_TRUE(set.deleteRecord());
    EXPECT_FALSE(set.update({ { u"name"_s, u"gone"_s } })) << "the row was deleted";
    set.next();
    EXPECT_TRUE(set.atEnd());
    EXPECT_TRUE(set.field(0).isNull());

    RecordSet again = temp.db.selectWhere(u"t"_s, u"name"_s, u"drei"_s);
    ASSERT_EQ(again.recordCount(), 1);
    EXPECT_FALSE(again.field(u"flag"_s).booleanValue());
    EXPECT_EQ(temp.db.selectAll(u"t"_s).recordCount(), 3);

    // A set from free SQL can be read but refuses to delete, although the row it shows exists in
    // t.
    RecordSet readOnly = temp.db.query(u"SELECT name FROM t WHERE name = ?"_s, { u"two"_s });
    EXPECT_EQ(readOnly.field(0).stringValue(), u"two"_s);
    EXPECT_FALSE(readOnly.deleteRecord());
}

TEST(Database, AnyValueReadsBackUnchangedInAnyColumn)
{
    // Declared types such as "Binary" or "Timestamp" would turn a text like "007" into the number 7.
    TempDatabase temp;
    ASSERT_TRUE(temp.connected);
    // The types cover SQLite's column affinities: VarChar keeps text, Integer and REAL convert to
    // their kinds of number, the last has no type and converts nothing, and the other three fall
    // under the numeric rule. Position i becomes column c<i>, so c0 is Binary, c1 VarChar and c3
    // Integer.
    const QString types[] = { u"Binary"_s, u"VarChar"_s, u"Boolen"_s, u"Integer"_s, u"Timestamp"_s, u"REAL"_s, {} };
    QStringList definitions;
    for (int i = 0; i < int(std::size(types)); ++i)
        definitions << u"c%1 %2"_s.arg(i).arg(types[i]);
    ASSERT_TRUE(temp.db.execute(u"CREATE TABLE t (%1)"_s.arg(definitions.join(u','))));
    // Numbers beyond a double's range too: the engine would make them infinite or 0.
    const QString texts[] = { u"007"_s, u" 42"_s, u"1.50"_s, u"3.0e+5"_s, u"-0"_s, u"1984"_s, u"False"_s, u"Title"_s,
        u"1e400"_s, u"1e-400"_s, u"9e999999999999"_s, u"-.5E+999 "_s, u"123456789012345678901234567890"_s };
    // Each text goes into all seven columns of one row, so every text meets every affinity.
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        QVariantMap row;
        for (int i = 0; i < int(std::size(types)); ++i)
            row.insert(u"c%1"_s.arg(i), text);
        ASSERT_TRUE(temp.db.insertRecord(u"t"_s, row));
        // The search uses c1 because a VarChar column compares as text, so "007" cannot match a
        // number 7.
        RecordSet stored = temp.db.selectWhere(u"t"_s, u"c1"_s, text);
        ASSERT_EQ(stored.recordCount(), 1);
        for (int i = 0; i < int(std::size(types)); ++i)
            EXPECT_EQ(stored.field(i).stringValue(), text) << types[i].toStdString();
        // Through a change of the record too.
        ASSERT_TRUE(stored.update({ { u"c0"_s, text + u'0' }, { u"c3"_s, text + u'0' } }));
        // The appended 0 keeps number-like texts number-like, "007" becoming "0070", so the update
        // meets the same conversion as the insert. Column c1 was left alone so that the row can
        // still be found.
        const RecordSet changed = temp.db.selectWhere(u"t"_s, u"c1"_s, text);
        EXPECT_EQ(changed.field(0).stringValue(), text + u'0');
        EXPECT_EQ(changed.field(3).stringValue(), text + u'0');
    }
    // Texts keep their text type where the column keeps texts; numbers stay numbers.
    EXPECT_EQ(temp.db.selectWhere(u"t"_s, u"c1"_s, u"Title"_s).field(1).value().typeId(), QMetaType::QString);
    // The opposite case: real numbers must not be turned into texts by whatever protects
    // number-like texts. typeof asks the engine for the stored type, which reading through a field
    // would not reveal.
    ASSERT_TRUE(temp.db.insertRecord(u"t"_s, { { u"c0"_s, 7 }, { u"c3"_s, 8 } }));
    const RecordSet numbers = temp.db.query(u"SELECT typeof(c0), typeof(c3) FROM t WHERE c0 = 7"_s);
    EXPECT_EQ(numbers.field(0).stringValue(), u"integer"_s);
    EXPECT_EQ(numbers.field(1).stringValue(), u"integer"_s);
}

// Runs the same steps for each lock mode: the mode decides when the write lock is taken, and must
// not change which rows survive.
class DatabaseTransactions : public testing::TestWithParam<Database::Lock> { };

TEST_P(DatabaseTransactions, GroupChangesUntilCommit)
{
    TempDatabase temp;
    ASSERT_TRUE(temp.connected);
    ASSERT_TRUE(temp.db.execute(u"CREATE TABLE t (a)"_s));
    ASSERT_TRUE(temp.db.transaction(GetParam()));
    ASSERT_TRUE(temp.db.insertRecord(u"t"_s, { { u"a"_s, 1 } }));
    // Ends the outermost transaction, so row 1 is gone and the next transaction starts afresh.
    ASSERT_TRUE(temp.db.rollback());
    EXPECT_FALSE(temp.db.inTransaction());
    ASSERT_TRUE(temp.db.transaction(GetParam()));
    ASSERT_TRUE(temp.db.insertRecord(u"t"_s, { { u"a"_s, 2 } }));
    // An inner transaction ends on its own.
    ASSERT_TRUE(temp.db.transaction());
    // Row 3 belongs to the inner transaction alone. Its rollback must spare row 2, which the outer
    // one wrote just before.
    ASSERT_TRUE(temp.db.insertRecord(u"t"_s, { { u"a"_s, 3 } }));
    ASSERT_TRUE(temp.db.rollback());
    ASSERT_TRUE(temp.db.transaction());
    ASSERT_TRUE(temp.db.insertRecord(u"t"_s, { { u"a"_s, 4 } }));
    ASSERT_TRUE(temp.db.commit());
    // Committing the inner transaction only hands row 4 to the outer one; nothing is final until
    // the outermost commit.
    EXPECT_TRUE(temp.db.inTransaction());
    ASSERT_TRUE(temp.db.commit());
    EXPECT_FALSE(temp.db.inTransaction());
    EXPECT_TRUE(temp.db.commit()) << "nothing open: nothing to do";
    // The connection is out of every transaction: a plain statement commits on its own.
    ASSERT_TRUE(temp.db.execute(u"BEGIN"_s));
    ASSERT_TRUE(temp.db.execute(u"COMMIT"_s));

    // Read through another connection, since the writing one would see its own rows even if they
    // had not been committed.
    Database other;
    other.setFile(temp.db.file());
    ASSERT_TRUE(other.connect());
    QList<qint64> values;
    for (RecordSet rows = other.selectAll(u"t"_s); !rows.atEnd(); rows.next())
        values << rows.field(0).integerValue();
    // Row 1 went with the first outer rollback and row 3 with the inner one, while 2 and 4 were
    // kept by the last outer commit.
    EXPECT_EQ(values, QList<qint64>({ 2, 4 }));
}

INSTANTIATE_TEST_SUITE_P(Lock, DatabaseTransactions, testing::Values(Database::Lock::Deferred, Database::Lock::Immediate));

TEST(Database, AnImmediateTransactionHoldsTheWriteLockFromItsStart)
{
    TempDatabase temp;
    ASSERT_TRUE(temp.connected);
    ASSERT_TRUE(temp.db.execute(u"CREATE TABLE t (a)"_s));
    // Nothing is written through this connection before its commit, so only the lock taken at the
    // start can stop the other writer. With a deferred transaction the other insert would go
    // through.
    ASSERT_TRUE(temp.db.transaction(Database::Lock::Immediate));
    // Another writer waits for the lock and gives up: the driver's wait, shortened.
    QSqlDatabase other = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"other writer"_s);
    other.setDatabaseName(temp.db.file());
    // The time is in milliseconds, and the option has to be set before open to take effect.
    other.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=10"_s);
    ASSERT_TRUE(other.open());
    // Constructing a QSqlQuery with a text runs it at once, and isActive then tells whether it
    // succeeded.
    EXPECT_FALSE(QSqlQuery(u"INSERT INTO t VALUES (1)"_s, other).isActive());
    ASSERT_TRUE(temp.db.commit());
    EXPECT_TRUE(QSqlQuery(u"INSERT INTO t VALUES (2)"_s, other).isActive());
    other.close();
    // The handle must let go of the connection before removeDatabase, or Qt warns that the
    // connection is still in use.
    other = {};
    QSqlDatabase::removeDatabase(u"other writer"_s);
}

TEST(Database, EachObjectHasItsOwnConnection)
{
    // Counted relative to the start, as other connections may exist in the process. The count must
    // return to this once both databases are destroyed.
    const qsizetype before = QSqlDatabase::connectionNames().size();
    RecordSet kept;
    {
        TempDatabase a;
        TempDatabase b;
        EXPECT_NE(a.db.connectionName(), b.db.connectionName());
        ASSERT_TRUE(a.db.execute(u"CREATE TABLE t (a)"_s));
        ASSERT_TRUE(a.db.insertRecord(u"t"_s, { { u"a"_s, 1 } }));
        kept = a.db.selectAll(u"t"_s);
        EXPECT_TRUE(b.db.tables().atEnd());
    }
    EXPECT_EQ(QSqlDatabase::connectionNames().size(), before);
    EXPECT_EQ(kept.field(0).integerValue(), 1) << "a record set outlives its database";
    // The values were kept, but with the connection gone there is nothing left to delete from.
    EXPECT_FALSE(kept.deleteRecord());
}

TEST(Database, UpdateWhereChangesTheFirstMatchingRowInPlace)
{
    TempDatabase temp;
    ASSERT_TRUE(temp.connected);
    ASSERT_TRUE(temp.db.execute(u"CREATE TABLE t (h VarChar, n Integer, x VarChar)"_s));
    // Both rows share the same h, so the update has two candidates and must choose one.
    for (const char *x : { "first", "second" })
        ASSERT_TRUE(temp.db.insertRecord(u"t"_s, { { u"h"_s, u"007"_s }, { u"x"_s, QString::fromLatin1(x) } }));

    ASSERT_TRUE(temp.db.updateWhere(u"t"_s, u"h"_s, u"007"_s, { { u"n"_s, u"0042"_s } }))
        << temp.db.errorMessage().toStdString();
    RecordSet rows = temp.db.selectAll(u"t"_s);
    EXPECT_EQ(rows.field(u"n"_s).stringValue(), u"0042"_s) << "a text stays a text in a numeric column";
    rows.next();
    EXPECT_TRUE(rows.field(u"n"_s).isNull()) << "only the first match changes";

    // Matching no row counts as a failure with a message, so a caller can tell it from a change
    // that was made.
    EXPECT_FALSE(temp.db.updateWhere(u"t"_s, u"h"_s, u"gone"_s, { { u"n"_s, 1 } }));
    EXPECT_FALSE(temp.db.errorMessage().isEmpty());
    EXPECT_FALSE(temp.db.updateWhere(u"t"_s, u"nope"_s, u"007"_s, { { u"n"_s, 1 } })) << "an unknown column";
}

TEST(Database, ColumnsChangedByAnotherConnectionAreSeen)
{
    // Table columns are remembered between statements; a change made elsewhere must still show.
    TempDatabase temp;
    ASSERT_TRUE(temp.connected);
    ASSERT_TRUE(temp.db.execute(u"CREATE TABLE t (a VarChar)"_s));
    ASSERT_TRUE(temp.db.insertRecord(u"t"_s, { { u"a"_s, u"one"_s } }));
    // This read comes before the other connection's change, so that the one-column layout is what
    // could be remembered. Without it the test would prove nothing.
    ASSERT_EQ(temp.db.selectAll(u"t"_s).fieldCount(), 1);

    Database other;
    other.setFile(temp.db.file());
    ASSERT_TRUE(other.connect());
    ASSERT_TRUE(other.execute(u"ALTER TABLE t ADD COLUMN n Integer"_s));
    EXPECT_EQ(temp.db.selectAll(u"t"_s).fieldCount(), 2);
    // The insert depends on the new layout too: an ordinary insert into an Integer column would
    // turn "08" into 8.
    ASSERT_TRUE(temp.db.insertRecord(u"t"_s, { { u"a"_s, u"two"_s }, { u"n"_s, u"08"_s } }));
    EXPECT_EQ(temp.db.selectWhere(u"t"_s, u"a"_s, u"two"_s).field(u"n"_s).stringValue(), u"08"_s);
}

TEST(Database, AnOlderFileGetsTheHandleIndexOnConnect)
{
    QTemporaryDir dir;
    // The path outlives the inner scope, which closes the maker's connection before the file is
    // opened again.
    const QString file = dir.filePath(u"old.rsd"_s);
    {
        Database maker;
        maker.setFile(file);
        ASSERT_TRUE(maker.createFile());
        ASSERT_TRUE(maker.connect());
        ASSERT_TRUE(maker.execute(u"CREATE TABLE Old (fTitle Binary, fHandle VarChar)"_s));
        ASSERT_TRUE(maker.execute(u"CREATE TABLE Other (a)"_s));
        // Set back after the tables exist, so that the next connect takes the file for an older
        // one and upgrades it.
        ASSERT_TRUE(maker.execute(u"PRAGMA user_version = 0"_s));
    }
    Database db;
    db.setFile(file);
    ASSERT_TRUE(db.connect());
    EXPECT_EQ(db.query(u"PRAGMA user_version"_s).field(0).integerValue(), Database::SchemaVersion);
    RecordSet indexes = db.query(u"SELECT name, tbl_name FROM sqlite_master WHERE type = 'index'"_s);
    // One index for two tables: Other has no fHandle column, so it gets none.
    ASSERT_EQ(indexes.recordCount(), 1);
    EXPECT_EQ(indexes.field(0).stringValue(), Database::handleIndexName(u"Old"_s));
    EXPECT_EQ(tableNames(db), QStringList({ u"Old"_s, u"Other"_s }));
}

// Two programs adding rows to one file at once: each read-then-write transaction takes the write
// lock at its start, so neither finds the other's commit under its feet and no write is lost.
TEST(Database, TwoConnectionsWritingAtOnceLoseNoRow)
{
    TempDatabase temp;
    ASSERT_TRUE(temp.connected);
    ASSERT_TRUE(temp.db.execute(u"CREATE TABLE t (writer, n)"_s));
    constexpr int Rows = 150;
    const auto write = [file = temp.db.file()](int writer, QStringList *failures) {
        // Each thread makes its own Database, because a Qt SQL connection may be used only in the
        // thread that created it.
        Database db;
        db.setFile(file);
        if (!db.connect()) {
            failures->append(db.errorMessage());
            return;
        }
        for (int n = 0; n < Rows; ++n) {
            // The count is read first on purpose. In a deferred transaction that read would fix a
            // snapshot, and the insert would fail if the other thread had committed in between.
            const bool written = db.transaction() && !db.query(u"SELECT count(*) FROM t"_s).atEnd()
                && db.insertRecord(u"t"_s, { { u"writer"_s, writer }, { u"n"_s, n } }) && db.commit();
            if (!written) {
                failures->append(db.errorMessage());
                // Leaves no transaction open for the next round, and comes after errorMessage has
                // been saved.
                db.rollback();
            }
        }
    };
    // One list for each thread, so they need no lock; they are read only after both joins.
    QStringList failures[2];
    std::thread first(write, 1, &failures[0]);
    std::thread second(write, 2, &failures[1]);
    first.join();
    second.join();
    EXPECT_EQ(failures[0] + failures[1], QStringList());
    EXPECT_EQ(temp.db.query(u"SELECT count(*) FROM t"_s).field(0).integerValue(), 2 * Rows);
}

TEST(Database, RowsReadWholeGoBackUnderTheirRowids)
{
    TempDatabase temp;
    ASSERT_TRUE(temp.connected);
    ASSERT_TRUE(temp.db.execute(u"CREATE TABLE t (h TEXT, n NUMERIC, b BLOB)"_s));
    // The rows get rowids 1 to 4 in this order, and "a" is in both 1 and 4. Number-like text, a
    // zero byte, a fraction and NULLs make any conversion on the way out or back visible.
    const QVariantList rows[] = { { u"a"_s, u"007"_s, QByteArray("\x00\x01", 2) }, { u"b"_s, 2.5, QVariant() },
        { u"c"_s, 3, QByteArray("x") }, { u"a"_s, 4, QVariant() } };
    for (const QVariantList &row : rows)
        ASSERT_TRUE(temp.db.insertRecord(u"t"_s, { { u"h"_s, row[0] }, { u"n"_s, row[1] }, { u"b"_s, row[2] } }));
    const auto everything = [&] {
        StoredRows all;
        // EXPECT and not ASSERT, since GoogleTest's ASSERT returns without a value and this lambda
        // has one to return.
        EXPECT_TRUE(temp.db.readAllRows(u"t"_s, &all));
        return std::pair(all.rowIds, all.values);
    };
    const auto before = everything();

    // The first row of each value, once however often it is named.
    StoredRows taken;
    // "a" takes row 1 and not 4, "b" takes row 2, the second "a" adds nothing, and "none" is
    // passed over without failing the call.
    ASSERT_TRUE(temp.db.readRows(u"t"_s, u"h"_s, { u"a"_s, u"b"_s, u"a"_s, u"none"_s }, &taken));
    EXPECT_EQ(taken.rowIds, QList<qint64>({ 1, 2 }));
    EXPECT_EQ(taken.columns, QStringList({ u"h"_s, u"n"_s, u"b"_s }));
    ASSERT_TRUE(temp.db.deleteRows(taken));
    EXPECT_FALSE(temp.db.deleteRows(taken)) << "rows gone already";
    ASSERT_TRUE(temp.db.insertRows(taken));
    // Rowids are part of the comparison, so rows put back at the end under new ones would fail
    // here.
    EXPECT_EQ(everything(), before);

    // A rowid taken meanwhile: the row comes back under another.
    ASSERT_TRUE(temp.db.deleteRows(taken));
    ASSERT_TRUE(temp.db.execute(u"INSERT INTO t (rowid, h) VALUES (2, 'new')"_s));
    ASSERT_TRUE(temp.db.insertRows(taken));
    EXPECT_EQ(temp.db.query(u"SELECT count(*) FROM t WHERE h = 'b'"_s).field(0).integerValue(), 1);
    // The newcomer keeps rowid 2; restoring "b" must neither overwrite it nor fail because of it.
    EXPECT_EQ(temp.db.query(u"SELECT h FROM t WHERE rowid = 2"_s).field(0).stringValue(), u"new"_s);
}
