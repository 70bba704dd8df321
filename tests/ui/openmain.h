#pragma once

#include "app/appstate.h"
#include "store/bookmarkstore.h"
#include "store/categorylist.h"
#include "support/messagesink.h"
#include "support/temphome.h"
#include "ui/mainwindow.h"

#include <QCoreApplication>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

// A started application on a fresh home with its main window open, for the tests of the windows
// and sheets that hang off it. Categories and bookmarks can be made through the store first.
class OpenMainTest : public testing::Test {
protected:
    void SetUp() override { m_state.CheckLinks(); }

    Database &db() { return m_state.database(); }

    // A category holding bookmarks with the given titles; each handle is its title.
    void addCategory(const QString &name, const QStringList &titles)
    {
        CategoryList categories(db());
        const QString table = categories.Initialize(name);
        BookmarkStore store(db(), {});
        for (const QString &title : titles) {
            store.insertPlaceholder(table, title, QStringLiteral("http://%1.example/page").arg(title));
            store.updatePage(table, title, { title, {}, {}, QStringLiteral("http://%1.example/").arg(title) });
        }
    }

    Main &open()
    {
        m_window = std::make_unique<Main>(m_state.prefs(), db());
        m_window->show();
        m_window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        settle();
        return *m_window;
    }

    // Lets queued work (list rebuilds, intake slices) run.
    static void settle() { QCoreApplication::processEvents(); }

    // Runs the event loop until the intake has taken every dropped item in.
    void waitForIntake()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !m_window->intake().isBusy(); }, 20'000));
        QTest::qWait(1);
        settle();
    }

    // The texts (or another role) of a column of a list, top to bottom.
    static QStringList column(const QAbstractItemView *list, int column = 0, int role = Qt::DisplayRole)
    {
        QStringList result;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            result.append(list->model()->index(row, column).data(role).toString());
        return result;
    }

    static int rowCount(const QAbstractItemView *list) { return list->model()->rowCount(); }

    static QString heading(const QAbstractItemView *list, int column)
    {
        return list->model()->headerData(column, Qt::Horizontal).toString();
    }

    // Adds rows to the selection, as a click with Ctrl does.
    static void select(QAbstractItemView *list, std::initializer_list<int> rows)
    {
        for (int row : rows)
            list->selectionModel()->select(
                list->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    static bool isSelected(const QAbstractItemView *list, int row)
    {
        return list->selectionModel()->isRowSelected(row);
    }

    // One field of a category's bookmarks, in stored order.
    QStringList fieldOf(const QString &table, QString BookmarkDetails::*field)
    {
        QStringList result;
        BookmarkStore store(db(), {});
        for (const BookmarkDetails &record : store.records(table))
            result.append(record.*field);
        return result;
    }

    QStringList addresses(const QString &table) { return fieldOf(table, &BookmarkDetails::address); }
    QStringList handles(const QString &table) { return fieldOf(table, &BookmarkDetails::handle); }

    TempHome m_home;
    MessageSink m_sink;
    AppState m_state;
    std::unique_ptr<Main> m_window;
};
