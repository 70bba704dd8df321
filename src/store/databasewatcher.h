#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

class Database;

// Tells when another connection (the command-line tool, a second program) has committed to the
// database. Changes to the database's files are only a hint; PRAGMA data_version confirms it, as it
// moves for other connections' commits alone: the database's own writes, and files touched without
// a commit, are never reported. Hints are checked at most every CheckIntervalMs, so a burst of
// commits is reported a few times a second; a poll of the same counter covers notifications that
// never come (file systems without them, a file replaced under its watch).
class DatabaseWatcher : public QObject {
    Q_OBJECT

public:
    static constexpr int CheckIntervalMs = 250;
    // Long enough to cost nothing, short enough that a missed hint is still seen within a second.
    static constexpr int PollIntervalMs = 500;

    // db must be connected to its file and outlive the watcher.
    explicit DatabaseWatcher(Database &db, QObject *parent = nullptr);

    // How many times the counter has been read.
    int checks() const { return m_checks; }

signals:
    void changedElsewhere();

private:
    void watchFiles();
    void hinted();
    void check();
    qint64 dataVersion();

    Database &m_db;
    QFileSystemWatcher m_files;
    QTimer m_hintDelay;
    QTimer m_poll;
    qint64 m_version = 0;
    int m_checks = 0;
};
