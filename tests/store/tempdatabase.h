#pragma once

#include "store/database.h"

#include <QTemporaryDir>

#include <ostream>

// A connected database in a new file of its own temporary folder.
struct TempDatabase {
    explicit TempDatabase(const QString &name = QStringLiteral("Bookmarks.rsd"))
    {
        db.setFile(dir.filePath(name));
        created = db.createFile();
        connected = db.connect();
    }

    QTemporaryDir dir;
    Database db;
    bool created = false;
    bool connected = false;
};

inline QStringList tableNames(Database &db)
{
    QStringList names;
    for (RecordSet list = db.tables(); !list.atEnd(); list.next())
        names << list.field(0).stringValue();
    return names;
}

// Readable texts in test failures.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
