/*
 * Opens a Qt SQLite connection registered under a name made from the object's address, and hands
 * out queries that find it by that name.
 */
#include "store/sqliteconnection.h"

#include <QSqlDatabase>

using namespace Qt::Literals::StringLiterals;

SqliteConnection::SqliteConnection(const QString &name, Name kind)
    : m_name(u"pellux-sqlite-%1"_s.arg(quintptr(this)))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_name);
    if (kind == Name::Uri)
        db.setConnectOptions(u"QSQLITE_OPEN_URI"_s);
    db.setDatabaseName(name);
    m_open = db.open();
    if (!m_open)
        m_openError = db.lastError();
}

SqliteConnection::~SqliteConnection()
{
    // The temporary handle ends with this statement, since removeDatabase() expects no handle
    // still in use.
    QSqlDatabase::database(m_name, false).close();
    QSqlDatabase::removeDatabase(m_name);
}

QSqlQuery SqliteConnection::query() const
{
    QSqlQuery query(QSqlDatabase::database(m_name, false));
    query.setForwardOnly(true);
    return query;
}
