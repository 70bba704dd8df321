#pragma once

#include "store/database.h"

#include <QString>
#include <QStringList>

// A category as it was before it was dropped: the statements that make its table, and its rows.
struct DroppedCategory {
    QStringList definition;
    StoredRows rows;
};

// The bookmark categories: one table of the database each, listed in the engine's order, with the
// selected row and the listed row (NowCatz) that the main window's category list shows.
// NowCatz is 0 after every rebuild and follows the selection while a row is selected.
class CategoryList {
public:
    explicit CategoryList(Database &db);

    // The 21 column definitions of a category table, in order, each "name type", joined by commas.
    static QString columnList();
    // The table for a category name: with " And " in it (any case) every "And" is removed, even
    // inside words, then every space.
    static QString tableName(const QString &category);

    // Creates the category's table and rebuilds the list. Returns the table name, also when the
    // table could not be made; then *alert gets the engine's message, a CR and the table name.
    QString Initialize(const QString &category, QString *alert = nullptr);
    // Rebuilds the list from the database and selects the row index that was selected before.
    void DebriefCatz();
    // Rebuilds the list after another program changed the database, where categories may have come
    // and gone before the selected one: the selected and the listed category are kept by name. One
    // that is gone gives its row to the category that takes its place (a renamed one keeps its
    // place), or to the last one. The first category to come to an empty list is selected.
    void reread();
    // Drops the selected category's table; the row before it (or the first) is selected after the
    // rebuild. Does nothing without a selection. The table and its rows go into dropped when it is
    // given, for restore(). False (with the engine's message in errorMessage()) when it failed.
    bool dropSelected(DroppedCategory *dropped = nullptr);
    // Drops a category's table, keeping it in dropped when given; the selection is kept.
    bool drop(const QString &table, DroppedCategory *dropped = nullptr);
    // Makes a dropped category again with every row it had, listed last; false when it cannot be
    // made (a category of its name exists meanwhile), with errorMessage().
    bool restore(const DroppedCategory &dropped);
    // Renames a category's table to the table of name (tableName()'s rule), rows and all; the
    // selection stays on it. False, with a sentence in errorMessage(), when the name is empty or
    // another category's, or the engine refused.
    bool rename(const QString &table, const QString &name);
    QString errorMessage() const { return m_errorMessage; }
    // The category that receives a new bookmark: the selected one (the listed one when none is
    // selected), or a new "Untitled" category when there is none.
    QString GetCategory(QString *alert = nullptr);

    // The table of a category as the user names it: the table itself, or the table the name turns
    // into by tableName(); letter case ignored, as the engine ignores it. Empty when there is none.
    QString tableOf(const QString &category) const;

    const QStringList &names() const { return m_names; }
    int count() const { return int(m_names.size()); }
    int selected() const { return m_selected; }
    int NowCatz() const { return m_nowCatz; }
    QString selectedTable() const { return m_names.value(m_selected); }
    // The table whose bookmarks are listed; empty when there is no category.
    QString listedTable() const { return m_names.value(m_nowCatz); }

    // Selects a row; -1 or a row past the end selects nothing. Returns true when the listed
    // category moved to the selected row, so its bookmarks must be listed again.
    bool select(int row);

private:
    QString refusedName(const QString &table, const QString &name) const;
    void readNames();
    int rowAfterReread(const QStringList &before, int row) const;

    Database &m_db;
    QStringList m_names;
    int m_selected = -1;
    int m_nowCatz = 0;
    QString m_errorMessage;
};
