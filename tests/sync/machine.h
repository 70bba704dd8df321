#pragma once

#include "documents.h"

#include "store/bookmarkstore.h"
#include "store/categorylist.h"
#include "store/database.h"
#include "sync/folderengine.h"
#include "sync/synchronizer.h"

#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <functional>

// One machine with its own database file, syncing through a shared folder.
struct Machine {
    Machine()
    {
        db.setFile(dir.filePath(QStringLiteral("Bookmarks.rsd")));
        created = db.createFile() && db.connect();
    }

    QString category(const QString &name)
    {
        QString alert;
        categories.Initialize(name, &alert);
        return alert.isEmpty() ? name : QString();
    }
    bool add(const QString &table, const QString &handle, const QString &address, const QString &title = {})
    {
        return store.insertPlaceholder(table, handle, address, { {}, title });
    }

    pellux::sync::SyncReport sync(pellux::sync::SyncEngine &engine, const pellux::sync::SyncOptions &options = {},
        std::function<bool(pellux::sync::Synchronizer::Step)> stopAt = {})
    {
        pellux::sync::Synchronizer synchronizer(db, engine);
        synchronizer.setClock(clock);
        if (stopAt)
            synchronizer.setStopAt(stopAt);
        return synchronizer.run(options);
    }

    // Every bookmark, one line each (handle, category, address, title, note, visits, last visit,
    // favourite), sorted.
    QStringList snapshot()
    {
        categories.DebriefCatz();
        QStringList lines;
        for (const QString &table : categories.names())
            for (const BookmarkDetails &row : store.records(table))
                lines << QStringList { row.handle, table, row.address, row.title, row.note,
                    QString::number(row.life.visits), row.life.accessed.toString(Qt::ISODate),
                    row.life.favourite ? QStringLiteral("fav") : QString() }
                             .join(u'|');
        lines.sort();
        return lines;
    }

    // Milliseconds that always move on, shared by every machine of a test.
    static std::atomic<qint64> &now()
    {
        static std::atomic<qint64> value = 1'700'000'000'000;
        return value;
    }
    static qint64 clock() { return now() += 1000; }

    QTemporaryDir dir;
    Database db;
    bool created = false;
    CategoryList categories { db };
    BookmarkStore store { db, MaskedPicture() };
};

// The folder that another program keeps in step between the machines.
struct SharedFolder {
    QTemporaryDir dir;
    pellux::sync::FolderEngine engine { dir.path() };
};
