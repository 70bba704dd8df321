// The main window's part in sync: when it syncs, what it shows, and what follows a sync.
#include "ui/mainwindow.h"

#include "store/database.h"
#include "sync/syncplace.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QToolBar>

using namespace Qt::Literals::StringLiterals;
using pellux::sync::Change;
using pellux::sync::SyncReport;

// Connects the runner's signals before the closing syncPlaceChanged(), which asks for the first
// sync, so the status label catches that one too. The runner, the toolbar with its search item and
// the Sync Now item must exist by then, since all are used here unchecked.
void Main::setUpSync()
{
    m_syncStatus = new QLabel(this);
    m_syncStatus->setObjectName(u"SyncStatus"_s);
    // A long problem is cut short here, whole in the tool tip, so that it never widens the window.
    m_syncStatus->setMaximumWidth(240);
    // A widget placed in a toolbar is shown and hidden through its action, so that is what is
    // kept.
    m_syncStatusItem = findChild<QToolBar *>()->insertWidget(m_searchItem, m_syncStatus);
    connect(m_sync.get(), &pellux::sync::SyncRunner::started, m_syncStatus, [this] {
        m_syncStatus->setText(u"Syncing\u2026"_s);
        m_syncStatus->setToolTip({});
    });
    connect(m_sync.get(), &pellux::sync::SyncRunner::finished, this, &Main::syncFinished);
    m_db.setWriteListener([this] { m_sync->noteChange(); });
    syncPlaceChanged();
}

// The new place goes to the runner first, because both the controls and the sync that follows
// depend on it.
void Main::syncPlaceChanged()
{
    m_sync->setPlace(pellux::sync::readSyncPlace(m_prefs));
    const bool placeSet = m_sync->place().isSet();
    m_syncNowItem->setEnabled(placeSet);
    m_syncStatusItem->setVisible(placeSet);
    m_sync->syncNow();
}

// The label gets its text before any question is asked, as askForManyDeletions() puts its own text
// over it. With one change waiting it reads "Offline: 1 change waiting", with three "Offline: 3
// changes waiting".
void Main::syncFinished(const SyncReport &report)
{
    m_syncStatus->setToolTip(report.error);
    if (report.ok)
        m_syncStatus->setText(u"Synced"_s);
    else if (report.unreachable)
        m_syncStatus->setText(
            u"Offline: %1 %2 waiting"_s.arg(report.waiting).arg(report.waiting == 1 ? u"change"_s : u"changes"_s));
    else
        m_syncStatus->setText(report.error);
    if (report.refusedDeletions > 0)
        askForManyDeletions(report);
    if (report.ok && !report.received.isEmpty())
        showSyncedChanges(report.received);
}

void Main::askForManyDeletions(const SyncReport &report)
{
    const QString question = u"This sync would delete %1 of the %2 bookmarks here. A backup is written first. "
                             "Delete them?"_s.arg(report.refusedDeletions)
                                 .arg(report.bookmarksHeld);
    // Set ahead of the question, so it stays on show when the answer is no.
    m_syncStatus->setText(u"Not synced: it would delete %1 of the %2 bookmarks here."_s.arg(report.refusedDeletions)
                              .arg(report.bookmarksHeld));
    const bool allowed = askToAllowDeletions
        ? askToAllowDeletions(question)
        : QMessageBox::question(this, QApplication::applicationName(), question) == QMessageBox::Yes;
    if (allowed)
        m_sync->syncNow({ false, true });
}

// Bookmarks that arrive by sync come without their pages: fetching them brings title, icon and health.
void Main::showSyncedChanges(const QList<Change> &received)
{
    // Refresh() takes one category at a time: three bookmarks added across two categories make two
    // calls. Changes of other kinds are shown but not fetched.
    QMap<QString, QStringList> added;
    for (const Change &change : received)
        if (change.kind == Change::Kind::Added)
            added[change.category].append(change.handle);
    showChangesMadeElsewhere();
    for (auto table = added.cbegin(); table != added.cend(); ++table)
        m_retrieval.Refresh(table.key(), table.value());
}
