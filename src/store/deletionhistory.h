#pragma once

#include "store/categorylist.h"
#include "store/database.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class BookmarkStore;

// The deletions of a run, to be undone in order and done again: the bookmarks deleted together
// (from one category or from the hits of a search over several), or a category with all its rows.
// Each step keeps its rows whole, so undoing it brings back every field and icon under the same
// handles. A new deletion ends what could be done again.
class DeletionHistory {
public:
    DeletionHistory(Database &db, BookmarkStore &bookmarks, CategoryList &categories);

    // Deletes the bookmarks, by table, all or none; returns how many (0 also when the engine failed:
    // errorMessage() tells).
    int deleteBookmarks(const QMap<QString, QStringList> &handlesByTable);
    // Drops the selected category as CategoryList::dropSelected does.
    bool dropSelectedCategory();

    // A category was renamed: the bookmarks deleted from it go back under its new name.
    void tableRenamed(const QString &table, const QString &newName);

    bool canUndo() const { return !m_done.isEmpty(); }
    bool canRedo() const { return !m_undone.isEmpty(); }
    // The menu items: "Undo Delete 3 Bookmarks", "Redo Delete Category Work"; plain "Undo" and
    // "Redo" when there is nothing to do.
    QString undoText() const;
    QString redoText() const;
    bool undo();
    bool redo();
    QString errorMessage() const { return m_errorMessage; }

private:
    struct Step {
        QList<StoredRows> bookmarks;
        std::optional<DroppedCategory> category;

        QString name() const;
    };

    bool restore(const Step &step);
    bool deleteAgain(Step &step);
    bool deleteKeeping(const QMap<QString, QStringList> &handlesByTable, QList<StoredRows> *kept);
    bool failed(const QString &message);

    Database &m_db;
    BookmarkStore &m_bookmarks;
    CategoryList &m_categories;
    QList<Step> m_done;
    QList<Step> m_undone;
    QString m_errorMessage;
};
