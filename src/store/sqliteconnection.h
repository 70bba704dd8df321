#pragma once

#include <QSqlError>
#include <QSqlQuery>
#include <QString>

// A connection of its own to an SQLite file (the search index, a copy of a browser's database, or
// the bookmark database beside its main connection), opened when made and closed and removed
// again when it goes. With Name::Uri the name is an SQLite URI, which can fix the open mode.
class SqliteConnection {
public:
    enum class Name { File, Uri };

    explicit SqliteConnection(const QString &name, Name kind = Name::File);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    bool isOpen() const { return m_open; }
    // Why opening failed.
    QSqlError openError() const { return m_openError; }
    // A forward-only query on the connection.
    QSqlQuery query() const;

private:
    QString m_name;
    bool m_open = false;
    QSqlError m_openError;
};
