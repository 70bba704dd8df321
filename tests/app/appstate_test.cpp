/*
 * Runs application start-up in a temporary home and checks which database it opens, what it tells
 * the user and what it leaves on disk. Each test first prepares the settings file, then constructs
 * AppState and calls CheckLinks, and only then looks at the messages, the preferences in memory
 * and the files. The temporary home and the message sink are declared before AppState, so they are
 * in place when it starts and outlive it.
 */
#include "app/additions.h"
#include "app/appstate.h"
#include "plist/plist.h"
#include "store/database.h"
#include "support/messagesink.h"
#include "support/temphome.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// A settings file whose root holds the given entries (lines indented by one tab).
QString settingsWith(const QString &entries)
{
    return u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n"_s
        + entries + u"</dict>\n</plist>\n"_s;
}

QString settingsWithLocation(const QString &location)
{
    // The location goes into the XML as it stands, so callers must pass paths without characters
    // such as "&" or "<".
    return settingsWith(u"\t<key>Database</key>\n\t<dict>\n\t\t<key>Location</key>\n\t\t<string>"_s + location
        + u"</string>\n\t</dict>\n"_s);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // QFile does not create missing folders, so the parent folder has to be made before the file
    // is opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    // A file that cannot be opened reads as empty bytes, just like an empty file; tests that need
    // the difference check existence or list the folder as well.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Where the stored "Location" points, relative to the temporary home.
enum class Stored { None, Empty, OtherFile, MissingFile, Folder };

// One starting situation and its outcome. An empty expectMessages also means that the database
// must be connected, so a case that expects a message expects a failed connection too.
struct StartCase {
    const char *name;
    Stored stored;
    bool defaultFolderExists;
    bool expectNoPrefs;
    bool expectDefaultDatabase; // else the stored one
    QStringList expectMessages;
};

} // namespace

class StartUp : public testing::TestWithParam<StartCase>
{
};

TEST_P(StartUp, ChoosesTheDatabaseAndTellsTheUser)
{
    const StartCase &c = GetParam();
    TempHome home;
    MessageSink sink;
    const QString other = home.path() + u"/elsewhere/My Bookmarks.rsd"_s;
    if (c.defaultFolderExists)
        QDir().mkpath(QFileInfo(home.defaultDatabase()).absolutePath());

    QString location;
    switch (c.stored) {
    case Stored::None:
    // Both cases leave location empty, but they differ below: None writes no settings file at all,
    // while Empty writes one whose Location is an empty string.
    case Stored::Empty:
        break;
    case Stored::OtherFile: {
        location = other;
        // This database lives only inside the case block, so it is gone before AppState opens the
        // same file.
        Database made;
        made.setFile(other);
        QDir().mkpath(QFileInfo(other).absolutePath());
        ASSERT_TRUE(made.createFile());
        break;
    }
    // The path is stored but neither the file nor its folder is made, so connecting has to fail.
    case Stored::MissingFile:
        location = other;
        break;
    case Stored::Folder:
        location = home.path() + u"/a folder"_s;
        QDir().mkpath(location);
        break;
    }
    // Unset means that no settings file existed, which is not the same as a file with some
    // content; the last check picks its expected bytes by this.
    std::optional<QByteArray> settingsBefore;
    if (c.stored != Stored::None) {
        settingsBefore = settingsWithLocation(location).toUtf8();
        writeFile(home.settingsFile(), *settingsBefore);
    }

    AppState state;
    state.CheckLinks();

    EXPECT_EQ(sink.messages(), c.expectMessages);
    EXPECT_EQ(state.NoPrefs, c.expectNoPrefs);
    EXPECT_EQ(Additions::xPrefs, &state.prefs());
    EXPECT_EQ(Additions::PelluxDB, &state.database());
    const QString expectedFile = c.expectDefaultDatabase ? home.defaultDatabase() : location;
    EXPECT_EQ(state.database().file(), expectedFile);
    // The chosen path must also stand in the preferences in memory. With an empty stored Location
    // that is the default path, although the file on disk still holds the empty string until
    // something saves it.
    EXPECT_EQ(state.prefs().root->child(u"Database"_s)->GetString(u"Location"_s), expectedFile);
    EXPECT_EQ(state.database().isConnected(), c.expectMessages.isEmpty());
    EXPECT_TRUE(state.settingsLoaded());
    if (c.expectDefaultDatabase) {
        EXPECT_TRUE(QFileInfo(home.defaultDatabase()).isFile());
    }
    if (c.stored == Stored::MissingFile) {
        EXPECT_FALSE(QFileInfo::exists(other)) << "a missing database is never created behind the user's back";
    }
    // With a usable stored database, start-up must not create the default folder as a side effect.
    // StoredFileWithoutDefaultFolder is the case that gets here.
    if (!c.defaultFolderExists && !c.expectDefaultDatabase) {
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(home.defaultDatabase()).absolutePath()));
    }

    // Start-up writes the settings file only when it is missing; changes reach it when the window closes.
    const QByteArray expectedSettings = settingsBefore ? *settingsBefore : Additions::Defaults().toUtf8();
    EXPECT_EQ(readFile(home.settingsFile()), expectedSettings);
}

// The name of each case becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    AppState, StartUp,
    testing::Values(
        StartCase{"FirstRun", Stored::None, false, true, true, {}},
        StartCase{"EmptyLocation", Stored::Empty, false, true, true, {}},
        StartCase{"StoredFileWithDefaultFolder", Stored::OtherFile, true, false, false, {}},
        // The stored place is kept even without the default folder: switching would hide the user's bookmarks.
        StartCase{"StoredFileWithoutDefaultFolder", Stored::OtherFile, false, false, false, {}},
        StartCase{"StoredFileMissing", Stored::MissingFile, true, false, false,
                  {u"Error"_s, u"Database connection error."_s}},
        StartCase{"StoredLocationIsAFolder", Stored::Folder, true, false, false,
                  {u"Error"_s, u"Database connection error."_s}}),
    [](const testing::TestParamInfo<StartCase> &info) { return info.param.name; });

TEST(AppState, ADatabaseKeyHoldingAPlainValueCountsAsMissing)
{
    const char *values[] = { "<string>/home/me/Bookmarks.rsd</string>", "<array>\n\t\t<string>x</string>\n\t</array>",
        "<integer>7</integer>" };
    // Each value gets a home and a sink of its own, so nothing saved for one value can influence
    // the next.
    for (const char *value : values) {
        SCOPED_TRACE(value);
        TempHome home;
        MessageSink sink;
        writeFile(home.settingsFile(), settingsWith(u"\t<key>Database</key>\n\t"_s + QLatin1String(value) + u'\n').toUtf8());
        AppState state;
        state.CheckLinks();
        EXPECT_TRUE(sink.messages().isEmpty()) << qPrintable(sink.messages().join(u'\n'));
        EXPECT_TRUE(state.NoPrefs);
        EXPECT_EQ(state.database().file(), home.defaultDatabase());
        EXPECT_TRUE(state.database().isConnected());

        // What is saved reads back with the location in its place.
        state.prefs().Save();
        plist saved(home.settingsFile());
        EXPECT_FALSE(saved.error) << qPrintable(saved.errorMessage);
        // The plain value must have been replaced by a dict, or the location would have no place
        // to be saved in and the next start would again find none.
        EXPECT_EQ(saved.root->GetType(u"Database"_s), u"dict"_s);
        EXPECT_EQ(saved.root->child(u"Database"_s)->GetString(u"Location"_s), home.defaultDatabase());
    }
}

namespace {

// The files beside the settings file that keep an unreadable one.
QStringList keptSettings(const TempHome &home)
{
    return QDir(home.configDir()).entryList({ u"Pellux.plist.unreadable-*"_s }, QDir::Files | QDir::Hidden, QDir::Name);
}

// Opens depth dicts inside the root dict and closes none: a depth of 2 ends the text inside three
// open dicts.
QByteArray nestedSettings(int depth)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (int i = 0; i < depth; ++i)
        text += "<key>k</key>\n<dict>\n";
    return text;
}

} // namespace

TEST(AppState, UnreadableSettingsAreKeptAsideAndStartedAfresh)
{
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        { "not a property list", "this is not a property list\n\x01\x02\x03" },
        { "empty", QByteArray() },
        { "cut-off binary", QByteArray("bplist00\xd1\x01\x02\x51", 12) },
        { "root written as <dict/>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict/>\n</plist>\n" },
        { "nested too deep", nestedSettings(600) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        MessageSink sink;
        writeFile(home.settingsFile(), c.bytes);
        AppState state;
        state.CheckLinks();

        const QStringList kept = keptSettings(home);
        // This must stop the test when it fails, since first() below needs a non-empty list.
        ASSERT_EQ(kept.size(), 1);
        const QString keptFile = home.configDir() + u'/' + kept.first();
        // The kept copy has to match byte for byte, also for the empty file, which is set aside
        // like the others.
        EXPECT_EQ(readFile(keptFile), c.bytes);
        EXPECT_TRUE(kept.first().startsWith(u"Pellux.plist.unreadable-"_s + QDate::currentDate().toString(Qt::ISODate)));
        ASSERT_EQ(sink.messages().size(), 1);
        EXPECT_TRUE(sink.messages().first().contains(keptFile)) << qPrintable(sink.messages().first());
        EXPECT_FALSE(QFileInfo::exists(home.settingsFile() + u" temp"_s));

        // Fresh settings: written, used and saved as on a first run.
        EXPECT_EQ(readFile(home.settingsFile()), Additions::Defaults().toUtf8());
        EXPECT_TRUE(state.settingsLoaded());
        EXPECT_TRUE(state.NoPrefs);
        EXPECT_TRUE(state.database().isConnected());
        // Start-up wrote only the defaults to disk. Saving adds the database location chosen in
        // memory, which the next start then finds, so that NoPrefs is false there.
        state.prefs().Save();

        // The next start finds everything in order and says nothing.
        sink.clear();
        AppState next;
        next.CheckLinks();
        EXPECT_TRUE(sink.messages().isEmpty()) << qPrintable(sink.messages().join(u'\n'));
        EXPECT_FALSE(next.NoPrefs);
        EXPECT_EQ(next.database().file(), home.defaultDatabase());
        // The same list as before shows that the second start set nothing more aside.
        EXPECT_EQ(keptSettings(home), kept);
    }
}

TEST(AppState, AKeptSettingsFileIsNeverOverwritten)
{
    TempHome home;
    MessageSink sink;
    // Takes the name that start-up would give a file kept today, so that it is already in use when
    // the second damaged file has to be moved.
    const QString earlier = home.settingsFile() + u".unreadable-"_s + QDate::currentDate().toString(Qt::ISODate);
    writeFile(earlier, "kept earlier today");
    writeFile(home.settingsFile(), "second damaged file");
    AppState state;
    state.CheckLinks();
    EXPECT_EQ(readFile(earlier), QByteArray("kept earlier today"));
    // The number is added after the date, so both files still match the pattern that keptSettings
    // looks for.
    EXPECT_EQ(readFile(earlier + u"-2"_s), QByteArray("second damaged file"));
    EXPECT_EQ(keptSettings(home).size(), 2);
}
