#pragma once

#include <QSqlQuery>
#include <QString>

// A connection of its own to an SQLite file other than the bookmark database (the search index, a
// copy of a browser's database), opened when made and closed and removed again when it goes.
class SqliteConnection {
public:
    explicit SqliteConnection(const QString &file);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    bool isOpen() const { return m_open; }
    // A forward-only query on the connection.
    QSqlQuery query() const;

private:
    QString m_name;
    bool m_open = false;
};
