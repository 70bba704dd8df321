#pragma once

#include "import/bookmarkimport.h"
#include "sync/syncplace.h"
#include "ui/collectionchooser.h"

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <functional>
#include <memory>

class PagePanel;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class RtfEditField;
class SyncPane;

// The options window: four tabs of option controls and the About text. Its options are shown, never
// stored nor applied; what reaches beyond the window is the bookmark import and Ctrl+Q. Hiding keeps
// its controls as they are; closing ends it (SettingsKeeper then makes the next one from the first
// states).
class Settings : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize Size { 500, 350 };
    enum Tab { InitialSetup, Options, Interface, About };
    enum Section { Favicons, Titles, Listboxes, Categories, Dock, Windows, Colors, Fonts, Icons, Alerts };

    // The ways other windows bring the window up, each with its tab and section.
    enum class Route {
        Options, // the "Settings" tool and the Preferences menu item
        Colors, // the "Font & Colors" tool: the Colors section
        About, // the About menu item
        TitlePreferences, // the new-bookmark sheet's link: the Titles section
        FaviconPreferences, // the details window's link: the Favicons page
        InitialSetup, // the welcome dialog
        Sync, // File ▸ Sync Settings: the Sync tab
    };

    // What the window needs from the rest of the application.
    struct Links {
        BookmarkImport::Initializer initialize; // makes a category, returns its name
        BookmarkImport::Downloader download; // adds a bookmark and queues its download
        std::function<QRect()> mainFrame; // the main window's frame, for "Set current"
        // Asks for a bookmark file (caption, file-type filter) when the browser's own is not where
        // it is looked for; an empty path gives up. Without one, a file dialog asks.
        std::function<QString(const QString &caption, const QString &filter)> chooseFile;
        // The import handed over its last bookmark, into that many categories.
        std::function<void(int categories)> imported;
        // Where sync goes, read and stored through these; without them the window has no Sync tab.
        std::function<pellux::sync::SyncPlace()> syncPlace {};
        std::function<void(const pellux::sync::SyncPlace &)> storeSyncPlace {};
    };

    explicit Settings(Links links, QWidget *parent = nullptr);
    ~Settings() override;

    void showRoute(Route route);

    // The import of the collections checked in the chooser.
    void Import();
    // Per top-level collection of the last file read: its title, or after its import the name of
    // the category made for it.
    const QStringList &Collection() const { return m_collection; }
    // The chooser while it is open.
    Collections *chooser() const { return m_chooser; }
    // The Sync tab, when the window has one.
    SyncPane *syncPane() const { return m_syncPane; }

    void PushButton4_Action();
    void winSet_Action();

signals:
    // The window closed and is about to go.
    void closed();

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *buildInitialSetup();
    QWidget *buildOptions();
    QWidget *buildSynchronize();
    QWidget *buildBehavior();
    QWidget *buildInterface();
    QWidget *buildFaviconsPage();
    QWidget *buildTitlesPage();
    QWidget *buildCutoffsPage0();
    QWidget *buildCutoffsPage2();
    QWidget *buildListboxesPage();
    QWidget *buildWindowsPage();
    QWidget *buildAbout();
    void ListBox1_Open();
    void ListBox1_Change();
    void RtfEditField1_Open();
    void setWindowFieldsEnabled(bool enabled);
    using MakeImport = std::unique_ptr<BookmarkImport> (*)(const QString &file);
    // Reads the file found, or when none was found the file the user chooses, into the chooser.
    void importFrom(const QString &found, const QString &caption, const QString &filter, MakeImport make);
    void openChooser(std::unique_ptr<BookmarkImport> import, const QString &file);
    QString askForFile(const QString &caption, const QString &filter);

    Links m_links;
    QTabWidget *m_tabs = nullptr;
    QComboBox *m_browsers = nullptr;
    QListWidget *m_sections = nullptr;
    PagePanel *m_sectionPages = nullptr;
    RtfEditField *m_about = nullptr;
    SyncPane *m_syncPane = nullptr;
    QList<QWidget *> m_windowFields; // WinTop, WinLeft, WinWidth, WinHeight, winSet
    QList<QLineEdit *> m_frameFields; // WinTop, WinLeft, WinWidth, WinHeight

    std::unique_ptr<BookmarkImport> m_xImport;
    QStringList m_collection;
    QPointer<Collections> m_chooser;
};

// The one options window of a run, made on first use with the links the keeper was given and
// brought up as a route asks. A closed window is never handed out again: the next request makes a
// fresh one. The keeper's owner (the application) outlives every window it makes.
class SettingsKeeper {
public:
    explicit SettingsKeeper(Settings::Links links);
    ~SettingsKeeper();
    SettingsKeeper(const SettingsKeeper &) = delete;
    SettingsKeeper &operator=(const SettingsKeeper &) = delete;

    // The open window, made on first use.
    Settings &window();
    // The open window, or none.
    Settings *current() const { return m_open; }
    // Brings the one window up as the route asks.
    Settings &Show(Settings::Route route);

private:
    Settings::Links m_links;
    QPointer<Settings> m_open;
};
