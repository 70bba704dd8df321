/*
 * Builds the settings dialog in code, page by page, and runs the bookmark import started from it.
 * SettingsKeeper hands out one window at a time: hiding keeps it for the next request, closing
 * discards it. In the Interface tab a row number of the section list is passed on as the page
 * number of the panel beside it, so the two must agree. An import goes from PushButton4_Action
 * through importFrom and openChooser to Import, with m_xImport holding the importer until the
 * chooser finishes. The collections ticked there leave through the links given to the constructor.
 */
#include "ui/settingswindow.h"

#include "app/additions.h"
#include "import/chromiumimport.h"
#include "import/importsources.h"
#include "import/netscapeimport.h"
#include "import/safariimport.h"
#include "ui/canvas.h"
#include "ui/collectionchooser.h"
#include "ui/drawing.h"
#include "ui/pagepanel.h"
#include "ui/quitter.h"
#include "ui/resources.h"
#include "ui/rtfeditfield.h"
#include "ui/syncpane.h"
#include "ui/updownarrows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

template <class Control> Control *named(Control *control, const QString &name, bool enabled = true)
{
    control->setObjectName(name);
    control->setEnabled(enabled);
    return control;
}

QLabel *label(const QString &text, const QString &name, bool enabled = true)
{
    return named(new QLabel(text), name, enabled);
}

QCheckBox *checkBox(const QString &text, const QString &name, bool enabled)
{
    return named(new QCheckBox(text), name, enabled);
}

QRadioButton *radio(const QString &text, const QString &name, bool enabled, QButtonGroup *group)
{
    auto *button = named(new QRadioButton(text), name, enabled);
    group->addButton(button);
    return button;
}

QComboBox *popup(const QStringList &items, const QString &name, bool enabled)
{
    auto *menu = named(new QComboBox, name, enabled);
    menu->addItems(items);
    return menu;
}

QLineEdit *field(const QString &text, const QString &name, bool enabled, int width = 32)
{
    auto *edit = named(new QLineEdit(text), name, enabled);
    edit->setFixedWidth(width);
    return edit;
}

QPushButton *button(const QString &caption, const QString &name, bool enabled)
{
    auto *push = named(new QPushButton(caption), name, enabled);
    // In a dialog a push button is auto-default and would take over the Enter key when focused.
    // Turned off here, it leaves Enter to the one button made default, which is Save.
    push->setAutoDefault(false);
    return push;
}

// The arrows take over the enabled state of the edit field once, at this moment. Where the field
// is switched later, the arrows must be switched along with it, as the follow calls of the cutoff
// pages do.
UpDownArrows *arrows(QLineEdit *edit, const QString &name)
{
    return named(new UpDownArrows(edit), name, edit->isEnabled());
}

// A row of controls, left-aligned.
QHBoxLayout *row(std::initializer_list<QWidget *> controls, int indent = 0)
{
    // The controls have no parent yet. They get the page as parent, and with it an owner, when
    // this row is added to a layout installed on that page; a row never added would leave them
    // without one.
    auto *layout = new QHBoxLayout;
    layout->addSpacing(indent);
    for (QWidget *control : controls)
        layout->addWidget(control);
    layout->addStretch();
    return layout;
}

QVBoxLayout *column(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    return layout;
}

// Each target is enabled exactly while the box is ticked.
void follow(QCheckBox *source, const QList<QWidget *> &targets)
{
    const auto apply = [targets](bool ticked) {
        for (QWidget *target : targets)
            target->setEnabled(ticked);
    };
    QObject::connect(source, &QCheckBox::toggled, source, apply);
    // toggled reports changes only, so the state at the start is applied by hand. A box made
    // unticked thus disables its targets here even if they were made enabled.
    apply(source->isChecked());
}

// Shows page when the button becomes selected.
void showsPage(QRadioButton *button, PagePanel *panel, int page)
{
    // A switch between two radio buttons sends toggled twice, once for the button let go and once
    // for the one taken. Only the second counts, so the order of the two does not matter. A button
    // checked before this connection is made shows nothing, and the caller then sets the first
    // page itself.
    QObject::connect(button, &QRadioButton::toggled, panel, [panel, page](bool selected) {
        if (selected)
            panel->setValue(page);
    });
}

QPixmap drawn(int pictureId)
{
    return QPixmap::fromImage(Additions::DrawMe(Resources::picture(pictureId), 16).composed());
}

Canvas *iconCanvas(int pictureId, const QString &name)
{
    auto *canvas = named(new Canvas, name);
    canvas->setFixedSize(16, 16);
    canvas->setBackdrop(Additions::DrawMe(Resources::picture(pictureId), 16));
    return canvas;
}

QLabel *imageWell(const QString &name)
{
    auto *well = named(new QLabel, name, false);
    well->setFixedSize(48, 48);
    well->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    well->setAlignment(Qt::AlignCenter);
    well->setAcceptDrops(false);
    return well;
}

QLabel *greyLabel(const QString &text, const QString &name)
{
    auto *caption = label(text, name);
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, Qt::gray);
    caption->setPalette(palette);
    caption->setAlignment(Qt::AlignHCenter);
    return caption;
}

// Browsers whose bookmarks come as the HTML bookmark file they all export.
bool exportsBookmarkFile(const QString &browser)
{
    static const QStringList browsers { u"Firefox"_s, u"Mozilla"_s, u"Netscape"_s, u"Camino"_s };
    return browsers.contains(browser, Qt::CaseInsensitive);
}

// Says what can be read instead: what was found here, and the file every browser exports.
QString cannotReadMessage(const QString &browser)
{
    QString text = u"Pellux cannot read the bookmarks of %1. "_s.arg(browser);
    const QStringList found = ImportSources::found();
    if (!found.isEmpty())
        text += u"On this computer it can import those of %1. "_s.arg(found.join(u", "));
    return text
        + u"Export the bookmarks of %1 as a bookmark file in HTML and choose \"%2\"."_s.arg(
            browser, ImportSources::bookmarkFile());
}

std::optional<ChromiumImport::Browser> chromiumBrowser(const QString &browser)
{
    if (browser.compare(u"Chromium"_s, Qt::CaseInsensitive) == 0)
        return ChromiumImport::Browser::Chromium;
    if (browser.compare(u"Google Chrome"_s, Qt::CaseInsensitive) == 0)
        return ChromiumImport::Browser::GoogleChrome;
    return std::nullopt;
}

// Lets importFrom be given the kind of importer as a function, so that none is built before a file
// is known.
template <typename Import> std::unique_ptr<BookmarkImport> makeImport(const QString &file)
{
    return std::make_unique<Import>(file);
}

// Stops at the first collection with a bookmark in it. A file without collections, or with empty
// ones only, gives false.
bool holdsBookmarks(const BookmarkImport &import)
{
    for (int collection = 0; collection < import.Collection().size(); ++collection)
        if (!import.bookmarks(collection).isEmpty())
            return true;
    return false;
}

struct SectionRow {
    QString caption;
    int picture;
    bool drawn; // made from a strip with its mask, or the picture as it is
};

// The position in this table is the row number and, through ListBox1_Change, the page number as
// well. Windows is the sixth entry, so it has row 5 and shows the page added sixth in
// buildInterface. An entry put in, taken out or moved needs the same change there and in the
// enumerators that showRoute uses.
const SectionRow sectionRows[] = {
    { u"Favicons"_s, Resources::BookmarkIcon, true },
    { u"Titles"_s, Resources::lock3, false },
    { u"Listboxes"_s, Resources::lock3, false },
    { u"Catgories"_s, Resources::lock3, false },
    { u"Dock"_s, Resources::lock3, false },
    { u"Windows"_s, Resources::window, true },
    { u"Colors"_s, Resources::color_wheel, true },
    { u"Fonts"_s, Resources::lock3, false },
    { u"Icons"_s, Resources::lock3, false },
    { u"Alerts"_s, Resources::TinyAlert, true },
};

} // namespace

SettingsKeeper::SettingsKeeper(Settings::Links links)
    : m_links(std::move(links))
{
}

// Takes a window that is still open or hidden along. Once a window has closed, m_open is null,
// which delete accepts, and the closed window sees to its own deletion.
SettingsKeeper::~SettingsKeeper()
{
    delete m_open;
}

Settings &SettingsKeeper::window()
{
    // A hidden window is still held here and comes back with its controls as they were left; one
    // is made only when none is held.
    if (!m_open) {
        auto *made = new Settings(m_links);
        // Cleared as soon as the window closes, so that the next request makes a fresh one even
        // before the closed one is gone.
        QObject::connect(made, &Settings::closed, made, [this, made] {
            // A closed window lives on until the event loop deletes it. The comparison keeps a
            // late signal from it from clearing a window made since.
            if (m_open == made)
                m_open = nullptr;
        });
        m_open = made;
    }
    return *m_open;
}

Settings &SettingsKeeper::Show(Settings::Route route)
{
    Settings &open = window();
    open.showRoute(route);
    return open;
}

Settings::Settings(Links links, QWidget *parent)
    : QDialog(parent)
    , m_links(std::move(links))
{
    setObjectName(u"Settings"_s);
    setWindowTitle(u"Settings"_s);
    // Modality changed on a visible window takes effect only after it is hidden and shown again,
    // so it is set here, before showRoute shows the window.
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(Size);
    Additions::quitOnCtrlQ(this);

    // showRoute picks these tabs by number, so the order of the addTab calls must follow its
    // enumerators. Sync comes last and is picked by its widget, since without a syncPlace link
    // there is no such tab and the others must keep their numbers.
    m_tabs = named(new QTabWidget, u"TabPanel3"_s);
    m_tabs->addTab(buildInitialSetup(), u"Initial Setup"_s);
    m_tabs->addTab(buildOptions(), u"Options"_s);
    m_tabs->addTab(buildInterface(), u"Interface"_s);
    m_tabs->addTab(buildAbout(), u"About"_s);
    if (m_links.syncPlace) {
        m_syncPane = new SyncPane(m_links.syncPlace(), m_links.storeSyncPlace);
        m_tabs->addTab(m_syncPane, u"Sync"_s);
    }

    // Save closes the window and so ends in closeEvent, after which the keeper makes a new one.
    // The other two buttons hide it, and the keeper then shows the same window again.
    auto *save = button(u"Save"_s, u"PushButton1"_s, true);
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &QWidget::close);
    auto *leave = button(u"Leave Defaults"_s, u"PushButton2"_s, true);
    connect(leave, &QPushButton::clicked, this, &QWidget::hide);
    auto *remind = button(u"Remind Me Later"_s, u"PushButton3"_s, true);
    connect(remind, &QPushButton::clicked, this, &QWidget::hide);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(remind);
    buttons->addStretch();
    buttons->addWidget(leave);
    buttons->addWidget(save);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(m_tabs);
    layout->addLayout(buttons);
}

Settings::~Settings() = default;

void Settings::showRoute(Route route)
{
    switch (route) {
    case Route::Options:
        m_tabs->setCurrentIndex(Options);
        break;
    case Route::Colors:
        m_tabs->setCurrentIndex(Interface);
        m_sections->setCurrentRow(Colors);
        break;
    case Route::About:
        m_tabs->setCurrentIndex(About);
        break;
    case Route::TitlePreferences:
        m_tabs->setCurrentIndex(Interface);
        m_sections->item(Favicons)->setSelected(false);
        m_sections->setCurrentRow(Titles);
        // The page is set directly too, so it shows even when the list has no change of selection
        // to report.
        m_sectionPages->setValue(Titles);
        break;
    case Route::FaviconPreferences:
        m_tabs->setCurrentIndex(Interface);
        m_sectionPages->setValue(Favicons);
        break;
    case Route::InitialSetup:
        m_tabs->setCurrentIndex(InitialSetup);
        break;
    case Route::Sync:
        if (m_syncPane)
            m_tabs->setCurrentWidget(m_syncPane);
        break;
    }
    // show alone would do nothing for a window that is already visible behind others, so it is
    // also raised and activated.
    show();
    raise();
    activateWindow();
}

// Escape, like "Leave Defaults", only hides: the window stays with its controls as they are.
void Settings::reject()
{
    hide();
}

// The base handler is not called, since it would go through reject, which here only hides. closed
// is emitted first, while the window is whole, so that the keeper lets go of it. Accepting makes
// close() return true, which Quitter needs to carry on, and deleteLater waits for the event loop
// because the window is still handling this event.
void Settings::closeEvent(QCloseEvent *event)
{
    emit closed();
    event->accept();
    deleteLater();
}

// --- Initial Setup -----------------------------------------------------------------------------

QWidget *Settings::buildInitialSetup()
{
    auto *page = new QWidget;
    auto *layout = column(page);
    // What can be read here comes first, and the first of it is chosen.
    m_browsers = popup(ImportSources::offered({ u"AOL Browser"_s, u"Butler"_s, u"Camino"_s, u"Chromium"_s,
                           u"Firefox"_s, u"Google Chrome"_s, u"iCab"_s, u"Internet Explorer"_s, u"Lynx"_s,
                           u"OmniWeb"_s, u"Opera"_s, u"Mozilla"_s, u"Netscape"_s, u"Real Player"_s, u"Safari"_s }),
        u"PopupMenu1"_s, true);
    auto *import = button(u"Import"_s, u"PushButton4"_s, true);
    connect(import, &QPushButton::clicked, this, &Settings::PushButton4_Action);
    layout->addWidget(label(u"Import bookmarks from:"_s, u"StaticText1"_s));
    layout->addLayout(row({ m_browsers, import }, 16));
    layout->addSpacing(12);
    layout->addWidget(label(u"Save application data in:"_s, u"StaticText8"_s));
    layout->addLayout(
        row({ popup({ u"Application Support Folder"_s, u"Documents Folder"_s, u"Preferences Folder"_s, u"Other..."_s },
                u"PopupMenu3"_s, false) },
            16));
    layout->addSpacing(12);
    layout->addWidget(checkBox(u"Publish my bookmarks online"_s, u"CheckBox23"_s, false));
    layout->addStretch();
    return page;
}

// --- Options -----------------------------------------------------------------------------------

QWidget *Settings::buildOptions()
{
    auto *page = new QWidget;
    auto *layout = column(page);
    layout->addWidget(checkBox(u"Use separate bookmark bars for categories."_s, u"CheckBox1"_s, false));
    layout->addLayout(row({ label(u"When dropping item on application icon:"_s, u"StaticText22"_s, false),
        popup({ u"Save in designated category"_s, u"Open details window"_s }, u"PopupMenu10"_s, false) }));
    auto *inner = named(new QTabWidget, u"TabPanel2"_s);
    inner->addTab(buildSynchronize(), u"Synchronize"_s);
    inner->addTab(buildBehavior(), u"Behavior"_s);
    layout->addWidget(inner, 1);
    return page;
}

QWidget *Settings::buildSynchronize()
{
    struct Service {
        QString caption;
        QStringList names; // check box, units pop-up, label, empty pop-up, overwrite box
    };
    const Service services[] = {
        { u"Del.icio.us"_s,
            { u"CheckBox17"_s, u"PopupMenu11"_s, u"StaticText30"_s, u"PopupMenu17"_s, u"CheckBox18"_s } },
        { u"Lookmarks"_s, { u"CheckBox19"_s, u"PopupMenu13"_s, u"StaticText31"_s, u"PopupMenu14"_s, u"CheckBox20"_s } },
        { u"Yahoo!"_s, { u"CheckBox21"_s, u"PopupMenu15"_s, u"StaticText33"_s, u"PopupMenu16"_s, u"CheckBox22"_s } },
    };
    const QStringList units { u"Seconds"_s, u"Minutes"_s, u"Hours"_s, u"Days"_s, u"Weeks"_s };

    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setVerticalSpacing(2);
    grid->addWidget(label(u"Download bookmarks every?"_s, u"StaticText32"_s, false), 0, 0, 1, 5);
    // Row 0 holds the heading across five columns, so the services start at 1. Three of them fill
    // rows 1 to 3, and line ends at 4, the empty row that takes the spare height.
    int line = 1;
    for (const Service &service : services) {
        grid->addWidget(checkBox(service.caption, service.names[0], false), line, 0);
        grid->addWidget(popup(units, service.names[1], false), line, 1);
        grid->addWidget(label(u"to"_s, service.names[2], false), line, 2);
        grid->addWidget(popup({}, service.names[3], false), line, 3);
        grid->addWidget(checkBox(u"Overwrite"_s, service.names[4], false), line, 4);
        ++line;
    }
    grid->setRowStretch(line, 1);
    grid->setColumnStretch(3, 1);
    return page;
}

QWidget *Settings::buildBehavior()
{
    auto *page = new QWidget;
    auto *layout = column(page);
    // A button group is not a widget and no layout takes it over, so the page is given as its
    // parent. It allows one of its buttons at a time to be selected; none is at first.
    auto *group = new QButtonGroup(page);
    layout->addWidget(label(u"Double clicking a bookmark:"_s, u"StaticText28"_s, false));
    layout->addWidget(radio(u"Lanches URL"_s, u"RadioButton11"_s, false, group));
    layout->addWidget(radio(u"Opens info window"_s, u"RadioButton12"_s, false, group));
    layout->addStretch();
    return page;
}

// --- Interface ---------------------------------------------------------------------------------

QWidget *Settings::buildInterface()
{
    auto *page = new QWidget;
    m_sections = named(new QListWidget, u"ListBox1"_s);
    m_sections->setFixedWidth(104);
    m_sections->setIconSize({ 16, 16 });
    m_sectionPages = named(new PagePanel, u"pPanel1"_s);
    m_sectionPages->addPage(buildFaviconsPage());
    m_sectionPages->addPage(buildTitlesPage());
    m_sectionPages->addPage(buildListboxesPage());
    // Catgories and Dock get empty pages, which hold the numbers 3 and 4 so that the Windows page
    // gets 5. Leaving them out would put the later pages under the wrong rows.
    m_sectionPages->addPage();
    m_sectionPages->addPage();
    m_sectionPages->addPage(buildWindowsPage());
    for (int empty = Colors; empty <= Alerts; ++empty)
        m_sectionPages->addPage();

    auto *box = named(new QGroupBox, u"GroupBox1"_s);
    box->setFont(Drawing::systemFont(11)); // small controls, so that the densest page fits
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(2, 2, 2, 2);
    boxLayout->addWidget(m_sectionPages);
    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_sections);
    layout->addWidget(box, 1);

    // Comes after both the list and the panel are made, since it fills the one and sets the other.
    // The signal is connected only then, so adding rows does not run the handler.
    ListBox1_Open();
    connect(m_sections, &QListWidget::itemSelectionChanged, this, &Settings::ListBox1_Change);
    return page;
}

void Settings::ListBox1_Open()
{
    for (const SectionRow &section : sectionRows) {
        // A strip has its mask applied before it becomes an icon; taken as it is, it would show
        // image and mask side by side.
        const QPixmap icon
            = section.drawn ? drawn(section.picture) : QPixmap::fromImage(Resources::picture(section.picture));
        new QListWidgetItem(QIcon(icon), section.caption, m_sections);
    }
    ListBox1_Change();
}

// The page of the selected row; none while no row is selected (the current row may be set by
// focus alone, without a selection).
void Settings::ListBox1_Change()
{
    // Selecting Windows gives row 5; setValue(5) then shows stack index 6, since index 0 is the
    // empty panel. With nothing selected, -1 names no page and the empty panel shows.
    const QList<QListWidgetItem *> selected = m_sections->selectedItems();
    m_sectionPages->setValue(selected.isEmpty() ? -1 : m_sections->row(selected.first()));
}

QWidget *Settings::buildFaviconsPage()
{
    auto *page = new QWidget;
    auto *layout = column(page);
    auto *group = new QButtonGroup(page);
    auto *download = radio(u"Download favicon from server"_s, u"RadioButton1"_s, true, group);
    auto *generic = radio(u"Use generic"_s, u"RadioButton2"_s, false, group);
    // Checked before showsPage connects, so this change shows no page; setValue(0) further down
    // does it.
    download->setChecked(true);

    auto *pFavicon = named(new PagePanel, u"pFavicon"_s);
    auto *fallback = new QWidget;
    auto *fallbackLayout = column(fallback);
    fallbackLayout->addWidget(label(u"If favicon cannot be found use:"_s, u"StaticText7"_s));
    fallbackLayout->addLayout(
        row({ popup({ u"Generic icon"_s, u"Warning icon"_s, u"Custom icon"_s, u"None"_s }, u"PopupMenu2"_s, false) }));
    fallbackLayout->addStretch();
    pFavicon->addPage(fallback);

    auto *custom = new QWidget;
    auto *customLayout = column(custom);
    auto *explanation = label(u"You can use your own icon to replace the default generic icon. To use your icon drop "
                              "the image into the icon well. The mask image is optional."_s,
        u"StaticText29"_s);
    explanation->setWordWrap(true);
    customLayout->addWidget(explanation);
    auto *wells = new QGridLayout;
    const QStringList captions { u"Image"_s, u"Mask"_s, u"Composed"_s };
    // The wells are named ImageWell1 to ImageWell3 from i + 1, and only the first starts with a
    // picture. They take columns 0 to 2, so the stretch on the unused column 3 keeps them to the
    // left.
    for (int i = 0; i < 3; ++i) {
        QLabel *well = imageWell(u"ImageWell%1"_s.arg(i + 1));
        if (i == 0)
            well->setPixmap(drawn(Resources::BookmarkIcon));
        wells->addWidget(well, 0, i, Qt::AlignHCenter);
        wells->addWidget(new QLabel(captions[i]), 1, i, Qt::AlignHCenter);
    }
    wells->setColumnStretch(3, 1);
    customLayout->addLayout(wells);
    customLayout->addStretch();
    pFavicon->addPage(custom);

    showsPage(download, pFavicon, 0);
    showsPage(generic, pFavicon, 1);
    pFavicon->setValue(0);

    layout->addWidget(download);
    layout->addWidget(generic);
    layout->addWidget(pFavicon, 1);
    return page;
}

QWidget *Settings::buildTitlesPage()
{
    auto *page = new QWidget;
    auto *layout = column(page);
    // Two separate groups: these three choose where a title comes from, the endings group below
    // chooses what happens to a long one. In a single group a choice in either set would undo the
    // other.
    auto *sources = new QButtonGroup(page);
    auto *fromServer = radio(u"Download website title from server"_s, u"RadioButton3"_s, true, sources);
    auto *domain = radio(u"Use domain name"_s, u"RadioButton4"_s, false, sources);
    auto *address = radio(u"Use bookmark URL address"_s, u"RadioButton5"_s, false, sources);
    fromServer->setChecked(true);

    auto *fTitlesPanel = named(new PagePanel, u"fTitlesPanel"_s);
    auto *lengths = new QWidget;
    auto *lengthsLayout = column(lengths);
    lengthsLayout->setContentsMargins(0, 0, 0, 0);
    auto *eCharLen = field(u"15"_s, u"eCharLen"_s, false);
    lengthsLayout->addLayout(row({ label(u"If title is longer then"_s, u"StaticText9"_s, false), eCharLen,
        arrows(eCharLen, u"UpDownArrows1"_s), label(u"characters:"_s, u"StaticText10"_s, false) }));
    auto *endings = new QButtonGroup(lengths);
    auto *cutOff = radio(u"Cut off the rest"_s, u"RadioButton6"_s, false, endings);
    auto *leave = radio(u"Leave the rest"_s, u"RadioButton7"_s, false, endings);
    auto *finish = radio(u"Finish the word"_s, u"RadioButton8"_s, false, endings);
    finish->setChecked(true);
    lengthsLayout->addLayout(row({ cutOff, leave, finish }));
    auto *pgCutoffs = named(new PagePanel, u"pgCutoffs"_s);
    pgCutoffs->addPage(buildCutoffsPage0());
    // The empty page stands for "Leave the rest" and keeps the page of "Finish the word" at number
    // 2, the value set below to match its checked button.
    pgCutoffs->addPage();
    pgCutoffs->addPage(buildCutoffsPage2());
    pgCutoffs->setValue(2);
    showsPage(cutOff, pgCutoffs, 0);
    showsPage(leave, pgCutoffs, 1);
    showsPage(finish, pgCutoffs, 2);
    lengthsLayout->addWidget(pgCutoffs, 1);
    fTitlesPanel->addPage(lengths);
    fTitlesPanel->addPage();
    fTitlesPanel->setValue(0);
    showsPage(fromServer, fTitlesPanel, 0);
    showsPage(domain, fTitlesPanel, 1);
    // Two pages were added, so 2 names none: page(2) returns null and the empty panel shows.
    // value() still gives 2, which tells this choice from page 1, itself an empty page.
    showsPage(address, fTitlesPanel, 2);

    layout->addWidget(fromServer);
    layout->addLayout(row({ domain, address }));
    layout->addLayout(row({ button(u"Options"_s, u"PushButton5"_s, false) }));
    layout->addWidget(fTitlesPanel, 1);
    return page;
}

QWidget *Settings::buildCutoffsPage0()
{
    auto *page = new QWidget;
    auto *layout = column(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *dropWord = checkBox(u"When cutting off mid-word drop the whole word"_s, u"CheckBox4"_s, false);
    auto *finishShort = checkBox(u"Always finish word if there's just"_s, u"CheckBox2"_s, false);
    auto *left = field(u"2"_s, u"EditField2"_s, true);
    auto *leftArrows = arrows(left, u"UpDownArrows3"_s);
    auto *leftLabel = label(u"characters left"_s, u"StaticText12"_s);
    auto *onlyIf = checkBox(u"Only if"_s, u"CheckBox5"_s, true);
    auto *written = field(u"4"_s, u"EditField3"_s, true);
    auto *writtenArrows = arrows(written, u"UpDownArrows4"_s);
    auto *writtenLabel = label(u"characters have already been written"_s, u"StaticText13"_s);
    // CheckBox2 is made unticked, so this call at once disables the seven controls, although they
    // were made enabled. The arrows are listed beside their fields because their state was copied
    // from them only once.
    follow(finishShort, { onlyIf, writtenArrows, written, writtenLabel, leftArrows, left, leftLabel });
    layout->addWidget(dropWord);
    layout->addLayout(row({ finishShort, left, leftArrows, leftLabel }));
    layout->addLayout(row({ onlyIf, written, writtenArrows, writtenLabel }, 20));
    layout->addStretch();
    return page;
}

QWidget *Settings::buildCutoffsPage2()
{
    auto *page = new QWidget;
    auto *layout = column(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *dropLong = checkBox(u"But drop it if there's more then"_s, u"CheckBox3"_s, false);
    auto *left = field(u"8"_s, u"EditField1"_s, true);
    auto *leftArrows = arrows(left, u"UpDownArrows2"_s);
    auto *leftLabel = label(u"characters left"_s, u"StaticText11"_s);
    follow(dropLong, { leftArrows, left, leftLabel });
    layout->addLayout(row({ dropLong, left, leftArrows, leftLabel }));
    layout->addStretch();
    return page;
}

QWidget *Settings::buildListboxesPage()
{
    auto *page = new QWidget;
    auto *layout = column(page);
    auto *click = label(u"Click settings"_s, u"StaticText25"_s);
    QFont underlined = click->font();
    underlined.setUnderline(true);
    click->setFont(underlined);
    QPalette blue = click->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    click->setPalette(blue);
    layout->addLayout(row({ checkBox(u"Display"_s, u"CheckBox16"_s, false),
        iconCanvas(Resources::BMDetails, u"Canvas1"_s), label(u"or"_s, u"StaticText26"_s),
        iconCanvas(Resources::launch, u"Canvas2"_s), label(u"icons in bookmark list"_s, u"StaticText24"_s) }));
    layout->addWidget(click);
    layout->addStretch();
    return page;
}

QWidget *Settings::buildWindowsPage()
{
    auto *page = new QWidget;
    auto *layout = column(page);
    auto *group = new QButtonGroup(page);
    auto *remember = radio(u"Remember main window position"_s, u"RadioButton9"_s, true, group);
    auto *useThis = radio(u"Use this:"_s, u"RadioButton10"_s, false, group);
    remember->setChecked(true);

    auto *frame = new QGridLayout;
    const QString names[] = { u"WinTop"_s, u"WinLeft"_s, u"WinWidth"_s, u"WinHeight"_s };
    const QString values[] = { u"100"_s, u"150"_s, u"500"_s, u"400"_s };
    const QString captions[] = { u"Top"_s, u"Left"_s, u"Width"_s, u"Height"_s };
    for (int i = 0; i < 4; ++i) {
        QLineEdit *edit = field(values[i], names[i], false, 50);
        // m_frameFields holds the four edit fields in the order top, left, width, height, by which
        // winSet_Action fills them. m_windowFields holds these and the button, to be switched
        // together. Both lists are appended to, so this page must be built just once per window.
        m_frameFields.append(edit);
        m_windowFields.append(edit);
        frame->addWidget(edit, 0, i);
        frame->addWidget(greyLabel(captions[i], u"StaticText%1"_s.arg(18 + i)), 1, i);
    }
    auto *winSet = button(u"Set current"_s, u"winSet"_s, false);
    connect(winSet, &QPushButton::clicked, this, &Settings::winSet_Action);
    m_windowFields.append(winSet);
    frame->addWidget(winSet, 0, 4);
    frame->setColumnStretch(5, 1);

    connect(remember, &QRadioButton::toggled, this, [this](bool selected) {
        if (selected)
            setWindowFieldsEnabled(false);
    });
    connect(useThis, &QRadioButton::toggled, this, [this](bool selected) {
        if (selected)
            setWindowFieldsEnabled(true);
    });
    // The radio button was checked before the connections were made, so the state at the start is
    // set here: useThis is not checked, and the fields stay off.
    setWindowFieldsEnabled(useThis->isChecked());

    layout->addWidget(remember);
    layout->addWidget(useThis);
    layout->addLayout(frame);
    layout->addStretch();
    return page;
}

void Settings::setWindowFieldsEnabled(bool enabled)
{
    for (QWidget *control : std::as_const(m_windowFields))
        control->setEnabled(enabled);
}

void Settings::winSet_Action()
{
    if (!m_links.mainFrame)
        return;
    // A main window at left 150 and top 100, 500 wide and 400 high, gives the texts 100, 150, 500
    // and 400, the order of the fields. The last two are sizes, not the right and bottom edges.
    const QRect frame = m_links.mainFrame();
    const int values[] = { frame.top(), frame.left(), frame.width(), frame.height() };
    for (int i = 0; i < 4; ++i)
        m_frameFields[i]->setText(QString::number(values[i]));
}

// --- About -------------------------------------------------------------------------------------

QWidget *Settings::buildAbout()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    m_about = named(new RtfEditField(page), u"RtfEditField1"_s);
    // Read-only stops the user's typing only; LoadRtf writes through a cursor on the document and
    // still fills the field.
    m_about->setReadOnly(true);
    layout->addWidget(m_about);
    RtfEditField1_Open();
    return page;
}

void Settings::RtfEditField1_Open()
{
    m_about->LoadRtf(Additions::About().toUtf8());
}

// --- Import ------------------------------------------------------------------------------------

void Settings::PushButton4_Action()
{
    // The caption in the pop-up decides the case. Each import case passes on a file already found,
    // or an empty name so that importFrom asks, along with the importer for that kind of file. A
    // browser that fits none gets a message, and no import starts.
    const QString browser = m_browsers->currentText();
    if (browser.compare(u"Safari"_s, Qt::CaseInsensitive) == 0) {
        // A path that does not exist is turned into an empty one, which makes importFrom ask for
        // the file.
        const QString file = SafariImport::defaultFile();
        importFrom(QFileInfo::exists(file) ? file : QString(),
            u"Safari's bookmark file was not found: choose a bookmark file"_s,
            u"Property lists (*.plist);;All files (*)"_s, makeImport<SafariImport>);
    } else if (const std::optional<ChromiumImport::Browser> chromium = chromiumBrowser(browser)) {
        importFrom(ChromiumImport::defaultFile({ *chromium }),
            u"No %1 profile with bookmarks was found: choose a profile's Bookmarks file"_s.arg(browser),
            u"Bookmarks (Bookmarks);;All files (*)"_s, makeImport<ChromiumImport>);
    } else if (browser == ImportSources::bookmarkFile()) {
        importFrom({}, u"Choose a bookmark file (HTML) exported from a browser"_s,
            u"Bookmark files (*.html *.htm);;All files (*)"_s, makeImport<NetscapeImport>);
    } else if (exportsBookmarkFile(browser)) {
        // Firefox's own database is read where it is found; otherwise the browser's export is asked for.
        importFrom(
            browser.compare(u"Firefox"_s, Qt::CaseInsensitive) == 0 ? NetscapeImport::firefoxPlaces() : QString(),
            u"Choose the bookmark file (HTML) exported from %1"_s.arg(browser),
            u"Bookmark files (*.html *.htm);;All files (*)"_s, makeImport<NetscapeImport>);
    } else {
        Additions::Alert(cannotReadMessage(browser));
    }
}

void Settings::importFrom(const QString &found, const QString &caption, const QString &filter, MakeImport make)
{
    // A file found beforehand skips the question. An empty answer, as from a cancelled dialog,
    // ends here: no importer is built, and one still held in m_xImport stays.
    const QString file = found.isEmpty() ? askForFile(caption, filter) : found;
    if (!file.isEmpty())
        openChooser(make(file), file);
}

QString Settings::askForFile(const QString &caption, const QString &filter)
{
    if (m_links.chooseFile)
        return m_links.chooseFile(caption, filter);
    return QFileDialog::getOpenFileName(this, caption, QDir::homePath(), filter);
}

void Settings::openChooser(std::unique_ptr<BookmarkImport> import, const QString &file)
{
    // Kept in a member because open() below returns at once and the ticked collections are read
    // later, in Import. An earlier import still held is replaced.
    m_xImport = std::move(import);
    m_collection = m_xImport->Collection();
    // One message at most: either the file exists but was not readable, or it was read and its
    // collections hold nothing. An unreadable file that no longer exists gets none. The chooser
    // opens in each case, even with nothing to choose from.
    if (!m_xImport->readable() && QFileInfo::exists(file)) {
        QString message
            = u"The file \"%1\" could not be read as a bookmark file, so no collections were found in it."_s.arg(
                QDir::toNativeSeparators(file));
        if (!m_xImport->errorMessage().isEmpty())
            message += u" ("_s + m_xImport->errorMessage() + u")"_s;
        Additions::Alert(message);
    } else if (m_xImport->readable() && !holdsBookmarks(*m_xImport)) {
        Additions::Alert(u"The file \"%1\" holds no bookmarks to import."_s.arg(QDir::toNativeSeparators(file)));
    }
    m_chooser = new Collections(m_collection, this);
    // Import needs m_xImport, which the finished handler clears, so importChosen has to arrive
    // before the chooser finishes; otherwise Import returns at its first check.
    connect(m_chooser, &Collections::importChosen, this, &Settings::Import);
    // The document goes with the sheet, and with it the XML copy of a binary file.
    connect(m_chooser, &QDialog::finished, this, [this] { m_xImport.reset(); });
    m_chooser->open();
}

void Settings::Import()
{
    // The import, its chooser and both links are needed. If one is missing, nothing is brought in
    // and imported is not called.
    if (!m_xImport || !m_chooser || !m_links.initialize || !m_links.download)
        return;
    const QList<bool> checked = m_chooser->checked();
    m_xImport->Import(checked, m_links.initialize, m_links.download);
    m_collection = m_xImport->Collection();
    // Counts ticked collections, not bookmarks: ticks of true, false, true give 2. With none
    // ticked the link is still called, with 0.
    if (m_links.imported)
        m_links.imported(int(checked.count(true)));
}
