#include "store/databasewatcher.h"

#include "store/database.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

DatabaseWatcher::DatabaseWatcher(Database &db, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_version(dataVersion())
{
    m_hintDelay.setSingleShot(true);
    m_hintDelay.setInterval(CheckIntervalMs);
    m_poll.setInterval(PollIntervalMs);
    connect(&m_hintDelay, &QTimer::timeout, this, &DatabaseWatcher::check);
    connect(&m_poll, &QTimer::timeout, this, &DatabaseWatcher::check);
    connect(&m_files, &QFileSystemWatcher::fileChanged, this, &DatabaseWatcher::hinted);
    connect(&m_files, &QFileSystemWatcher::directoryChanged, this, &DatabaseWatcher::hinted);
    watchFiles();
    m_poll.start();
}

// A commit writes the log (or, without one, the file itself). A file replaced or removed drops out
// of the watch, and a log made later was never in it: the folder tells of both.
void DatabaseWatcher::watchFiles()
{
    const QString file = m_db.file();
    if (file.isEmpty())
        return;
    const QStringList watched = m_files.files() + m_files.directories();
    QStringList paths;
    for (const QString &path : { QFileInfo(file).absolutePath(), file, file + u"-wal"_s })
        if (!watched.contains(path) && QFileInfo::exists(path))
            paths << path;
    if (!paths.isEmpty())
        m_files.addPaths(paths);
}

// The check waits a little: the hint of a commit's last write comes before the commit shows.
void DatabaseWatcher::hinted()
{
    watchFiles();
    if (!m_hintDelay.isActive())
        m_hintDelay.start();
}

void DatabaseWatcher::check()
{
    ++m_checks;
    m_poll.start(); // counted from the last check, so the poll never adds checks to a burst's
    const qint64 version = dataVersion();
    if (version == m_version)
        return;
    m_version = version;
    emit changedElsewhere();
}

qint64 DatabaseWatcher::dataVersion()
{
    return m_db.query(u"PRAGMA data_version"_s).field(0).integerValue();
}
