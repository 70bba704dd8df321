#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>

struct BookmarkDetails;
class LinkLabel;
class QCheckBox;
class QComboBox;
class QImage;
class QLabel;
class QListWidget;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class ToolButton;

// The window that shows and edits one bookmark. Title, address, note, description, keywords and
// category are the bookmark's; its history, icon, health and server address are shown as its
// fetches left them. The other controls are laid out and start empty. Its "Previous" and "Next" tools
// ask to step through the list it was opened from; whoever owns the list shows the bookmark reached.
// Save works only in edit mode, which the title "Edit Bookmark" marks: it asks for the fields to be
// written, and the window stays open until the writer accepts it, so edits that could not be
// written are not lost.
class Details : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize Size { 490, 394 };
    static constexpr int ToolTop = 362; // the tools' top at the window's design height
    static const QString EditTitle;

    explicit Details(QWidget *parent = nullptr);

    // Empties the window for a new bookmark and enables both tools.
    void ClearControls();
    // Fills the bookmark's fields: title, address, note, description, one keyword per row.
    void showBookmark(const BookmarkDetails &bookmark, const QStringList &keywords);
    // The Category pop-up: every category, with the one the bookmark is in chosen.
    void setCategories(const QStringList &tables, const QString &current);
    // What the bookmark's fetches left, shown again as each ends without touching the fields being
    // edited: its history, its icon in the well, the link's health with the time of the last check,
    // the address of its server. The wheel by the health turns while the bookmark is being fetched.
    void showStatus(const BookmarkDetails &bookmark, const QImage &icon, bool fetching);
    // Runs the tool of toolbar element index (1 "Previous", 2 "Next").
    void ToolRelay(int index);
    // Whether there is a bookmark before and after the one shown.
    void setStepsEnabled(bool previous, bool next);
    void PushButton1_Action();

    QLineEdit *BMTitle() const { return m_title; }
    QPlainTextEdit *BMAddress() const { return m_address; }
    QPlainTextEdit *BMNote() const { return m_note; }
    QLabel *BMDescription() const { return m_description; }
    QCheckBox *lockEntry() const { return m_lock; }
    QComboBox *BMCategory() const { return m_category; }
    QListWidget *BMKeywords() const { return m_keywords; }
    QTabWidget *tabPanel() const { return m_tabs; }
    LinkLabel *faviconLink() const { return m_faviconLink; }
    QLabel *faviconWell() const { return m_well; }
    QLabel *serverStatus() const { return m_serverStatus; }
    QLabel *ipAddress() const { return m_ipAddress; }
    // Whether the wheel by the server status turns.
    bool statusWheelTurning() const;
    // Toolbar element index (1 and 2); null for any other.
    ToolButton *toolbar(int index) const { return m_toolbar.value(index - 1); }
    const QStringList &toolbarText() const { return ToolbarText; }

signals:
    void faviconPreferencesRequested();
    // step -1 for the bookmark before the one shown, 1 for the one after.
    void stepRequested(int step);
    // titleLocked: "Lock Entry", which keeps the title when the bookmark is fetched again.
    void saveRequested(const QString &title, const QString &address, const QString &note, bool titleLocked);

private:
    void CreateTools();
    QWidget *buildGeneral();
    QWidget *buildWebsite();
    QWidget *buildServer();
    QWidget *buildSettings();

    QLineEdit *m_title = nullptr;
    QTabWidget *m_tabs = nullptr;
    QPlainTextEdit *m_address = nullptr;
    QComboBox *m_category = nullptr;
    QLabel *m_description = nullptr;
    LinkLabel *m_faviconLink = nullptr;
    QListWidget *m_keywords = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QCheckBox *m_lock = nullptr;
    QList<QLabel *> m_history; // created, last checked, last visited, visits
    QLabel *m_ipAddress = nullptr;
    QLabel *m_well = nullptr;
    QLabel *m_serverStatus = nullptr;
    QWidget *m_wheel = nullptr;
    QList<ToolButton *> m_toolbar;

    QStringList ToolbarText;
    QList<int> ToolbarIcons; // picture resource ids
    QList<int> ToolbarAdjust;
};
