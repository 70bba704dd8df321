#include "app/appstate.h"

#include "app/additions.h"
#include "plist/plist.h"
#include "store/database.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace Additions {
plist *xPrefs = nullptr;
Database *PelluxDB = nullptr;
const QString Empty;
bool Maybe = false;
} // namespace Additions

namespace {

void writeDefaultSettings(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        file.write(Additions::Defaults().toUtf8());
}

// Moves a file aside under a name that says what it is and when it was found; empty when it could
// not be moved. A file kept aside earlier is never replaced.
QString keepAside(const QString &file)
{
    const QString stem = file + u".unreadable-"_s + QDate::currentDate().toString(Qt::ISODate);
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? stem : stem + u'-' + QString::number(n);
        const QFileInfo target(name);
        if (target.exists() || target.isSymLink())
            continue;
        return QFile::rename(file, name) ? name : QString();
    }
    return {};
}

} // namespace

AppState::AppState() = default;

AppState::~AppState()
{
    if (Additions::xPrefs == m_prefs.get())
        Additions::xPrefs = nullptr;
    if (Additions::PelluxDB == m_database.get())
        Additions::PelluxDB = nullptr;
}

QString AppState::settingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/Pellux.plist"_s;
}

QString AppState::defaultDatabaseFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Pellux/Bookmarks.rsd"_s;
}

void AppState::CheckLinks()
{
    plist::setMessagePresenter([](const QString &message) { Additions::Alert(message); });

    const QString settings = settingsFile();
    if (!QFileInfo::exists(settings))
        writeDefaultSettings(settings);
    m_prefs = std::make_unique<plist>(settings);
    if (m_prefs->error && QFileInfo::exists(settings))
        replaceUnreadableSettings(settings);
    m_settingsLoaded = !m_prefs->error;
    Additions::xPrefs = m_prefs.get();

    DBasePath(m_prefs->root->dictionary(u"Database"_s)->GetString(u"Location"_s));

    if (!m_database->connect())
        Additions::Alert(u"Database connection error."_s);
}

// Defaults in memory would never be saved over the unreadable file, so every start would be a first
// one. The file is kept, bytes intact, and fresh settings take its place for this run and the next.
void AppState::replaceUnreadableSettings(const QString &settings)
{
    m_prefs->Cleanup(); // the XML copy of a binary file that did not convert
    const QString kept = keepAside(settings);
    if (kept.isEmpty()) {
        Additions::Alert(
            u"The settings file %1 cannot be read, nor moved aside. Settings will not be saved."_s.arg(settings));
        return;
    }
    writeDefaultSettings(settings);
    m_prefs = std::make_unique<plist>(settings);
    Additions::Alert(
        u"The settings file could not be read. It was kept as %1, and new settings were started."_s.arg(kept));
}

void AppState::DBasePath(const QString &storedLocation)
{
    m_database = std::make_unique<Database>();
    Additions::PelluxDB = m_database.get();

    // A stored location is always honoured, even when the default folder is missing: replacing it
    // would silently switch the user to an empty database.
    if (storedLocation != Additions::Empty) {
        m_database->setFile(QFileInfo(storedLocation).absoluteFilePath());
        if (!QFileInfo(storedLocation).isFile())
            Additions::Alert(u"Error"_s);
        return;
    }

    const QString file = defaultDatabaseFile();
    QDir().mkpath(QFileInfo(file).absolutePath());
    m_database->setFile(file);
    if (!QFileInfo::exists(file))
        Additions::Maybe = m_database->createFile();
    NoPrefs = true;
    m_prefs->root->dictionary(u"Database"_s)->SetString(u"Location"_s, QFileInfo(file).absoluteFilePath());
}
