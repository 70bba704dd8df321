#pragma once

#include "store/categorylist.h"
#include "store/database.h"

#include <QTemporaryDir>

// A new database in a temporary folder of its own, connected, holding one category.
struct TempCategory {
    explicit TempCategory(const QString &name)
    {
        database.setFile(dir.filePath(QStringLiteral("Bookmarks.rsd")));
        ready = database.createFile() && database.connect();
        if (ready)
            table = CategoryList(database).Initialize(name);
    }

    QTemporaryDir dir;
    Database database;
    QString table;
    bool ready = false;
};
