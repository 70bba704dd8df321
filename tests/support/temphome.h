#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A fresh home folder for one test: HOME, XDG_CONFIG_HOME and XDG_DATA_HOME point into it while the
// object lives, and the previous values come back afterwards.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    QString path() const { return m_dir.path(); }
    QString configDir() const;    // XDG_CONFIG_HOME: where Pellux.plist lives
    QString dataDir() const;      // XDG_DATA_HOME: holds the Pellux data folder
    QString settingsFile() const; // Pellux.plist
    QString defaultDatabase() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_saved[4];
};
