#include "store/sqliteconnection.h"

#include <QSqlDatabase>

using namespace Qt::Literals::StringLiterals;

SqliteConnection::SqliteConnection(const QString &file)
    : m_name(u"pellux-sqlite-%1"_s.arg(quintptr(this)))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_name);
    db.setDatabaseName(file);
    m_open = db.open();
}

SqliteConnection::~SqliteConnection()
{
    QSqlDatabase::database(m_name, false).close();
    QSqlDatabase::removeDatabase(m_name);
}

QSqlQuery SqliteConnection::query() const
{
    QSqlQuery query(QSqlDatabase::database(m_name, false));
    query.setForwardOnly(true);
    return query;
}
