/*
 * Saves four environment variables, points them into a temporary folder, and restores them on
 * destruction. The path helpers build on that folder and not on the environment.
 */
#include "support/temphome.h"

#include <QDir>

namespace {
// An index here is also the index in m_saved, so both need the same length and order.
const char *const variables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
}

TempHome::TempHome()
{
    for (int i = 0; i < 4; ++i)
        m_saved[i] = qgetenv(variables[i]);
    QDir(m_dir.path()).mkpath(QStringLiteral(".config"));
    QDir(m_dir.path()).mkpath(QStringLiteral(".local/share"));
    QDir(m_dir.path()).mkpath(QStringLiteral(".cache"));
    qputenv("HOME", m_dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", configDir().toUtf8());
    qputenv("XDG_DATA_HOME", dataDir().toUtf8());
    qputenv("XDG_CACHE_HOME", (m_dir.path() + QStringLiteral("/.cache")).toUtf8());
}

TempHome::~TempHome()
{
    for (int i = 0; i < 4; ++i) {
        // A null value means that the variable was not set before, so it is removed rather than
        // set to an empty string.
        if (m_saved[i].isNull())
            qunsetenv(variables[i]);
        else
            qputenv(variables[i], m_saved[i]);
    }
}

QString TempHome::configDir() const
{
    return m_dir.path() + QStringLiteral("/.config");
}

QString TempHome::dataDir() const
{
    return m_dir.path() + QStringLiteral("/.local/share");
}

QString TempHome::settingsFile() const
{
    return configDir() + QStringLiteral("/Pellux.plist");
}

QString TempHome::defaultDatabase() const
{
    return dataDir() + QStringLiteral("/Pellux/Bookmarks.rsd");
}
