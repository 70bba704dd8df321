/*
 * Checks the settings window and the bookmark import that it starts. The fixture gives the
 * SettingsKeeper callbacks that record instead of act: new categories go to m_categories,
 * bookmarks with their category to m_downloads, and a question for a file is counted and answered
 * with m_chosenFile. Import tests put a bookmark file into a temporary home, press Import through
 * startImport() and then use the chooser's buttons; the others work the window's controls by
 * object name. Windows that have ended may still await deletion, so settle() comes before checks
 * that they are gone.
 */
#include "import/safariimport.h"
#include "support/corpus.h"
#include "support/messagesink.h"
#include "support/temphome.h"
#include "ui/collectionchooser.h"
#include "ui/pagepanel.h"
#include "ui/rtfeditfield.h"
#include "ui/settingswindow.h"
#include "ui/updownarrows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Input for both file writers below. The defaults let { u"A"_s } stand for a folder with an empty
// list of children; hasChildren set to false leaves the list out altogether, which is a different
// case for the reader. bookmarkHtml() does not look at that flag.
struct Folder {
    QString title;
    bool hasChildren = true;
    QStringList addresses {}; // an empty one is a nested folder without "URLString"
};

// A Safari-style bookmark file, one element per line.
QByteArray safariXml(const QList<Folder> &folders)
{
    QByteArray xml;
    QXmlStreamWriter out(&xml);
    out.setAutoFormatting(true);
    out.setAutoFormattingIndent(0);
    out.writeStartDocument();
    out.writeStartElement(u"plist"_s);
    out.writeAttribute(u"version"_s, u"1.0"_s);
    out.writeStartElement(u"dict"_s);
    out.writeTextElement(u"key"_s, u"Children"_s);
    out.writeStartElement(u"array"_s);
    for (const Folder &folder : folders) {
        out.writeStartElement(u"dict"_s);
        out.writeTextElement(u"key"_s, u"Title"_s);
        out.writeTextElement(u"string"_s, folder.title);
        if (folder.hasChildren) {
            out.writeTextElement(u"key"_s, u"Children"_s);
            out.writeStartElement(u"array"_s);
            for (const QString &address : folder.addresses) {
                out.writeStartElement(u"dict"_s);
                // An empty address is written as a title without "URLString", so the import meets
                // an entry that has nothing to fetch.
                out.writeTextElement(u"key"_s, address.isEmpty() ? u"Title"_s : u"URLString"_s);
                out.writeTextElement(u"string"_s, address.isEmpty() ? u"Nested"_s : address);
                out.writeEndElement();
            }
            out.writeEndElement();
        }
        out.writeEndElement();
    }
    // Also closes the elements still open at this point: the outer array, the dict and the plist.
    out.writeEndDocument();
    return xml;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // open() does not create missing folders. Opening with WriteOnly empties an existing file, so
    // a second call for the same path replaces the first content. A failed ASSERT_TRUE leaves only
    // this function; the calling test records the failure and goes on.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class SettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The links are matched by position: make a category, fetch a bookmark, tell the frame
        // that the winSet button copies into its fields, and ask for a file.
        m_keeper = std::make_unique<SettingsKeeper>(Settings::Links {
            [this](const QString &title) {
                // Bookmarks have to be filed under the returned name. An import that passed on the
                // title instead would lack the " 2" in m_downloads and be caught.
                m_categories.append(title);
                return title + u" 2"_s; // the name actually used differs from the title
            },
            [this](const ImportedBookmark &bookmark, const QString &category) {
                m_downloads.append({ bookmark.address, category });
            },
            [] { return QRect(40, 30, 640, 480); },
            [this](const QString &caption, const QString &filter) {
                ++m_asked;
                m_askedFor = { caption, filter };
                // Empty until a test sets it, which stands for a user who cancels the question.
                return m_chosenFile;
            },
            {},
        });
    }

    void TearDown() override
    {
        // The pointer is null if the window has already been deleted, in which case this does
        // nothing. The window goes first, while its keeper still exists.
        delete m_settings;
        m_keeper.reset();
    }

    Settings &open(Settings::Route route = Settings::Route::InitialSetup)
    {
        // Show() may return the window that is already there or a new one, so the pointer is set
        // again on each call.
        m_settings = &m_keeper->Show(route);
        return *m_settings;
    }

    template <class Control> Control *control(const QString &name)
    {
        auto *found = m_settings->findChild<Control *>(name);
        // ASSERT_NE would need a function that returns void. A wrong name is therefore reported
        // here and null is still returned, so the message comes before any crash in the caller.
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // Chooses a browser and presses Import; returns the chooser when one opened.
    Collections *startImport(const QString &browser = u"Safari"_s)
    {
        // A window that is still there is used again, so several imports in one test run through
        // the same one.
        if (!m_settings)
            open();
        // On a list that cannot be edited, setCurrentText() ignores a text it does not hold, so a
        // misspelt browser would leave the earlier choice in place.
        control<QComboBox>(u"PopupMenu1"_s)->setCurrentText(browser);
        control<QPushButton>(u"PushButton4"_s)->click();
        return m_settings->chooser();
    }

    Collections *importFile(const QList<Folder> &folders)
    {
        // The file goes where the import looks by itself, so no question for a file comes up.
        writeFile(SafariImport::defaultFile(), safariXml(folders));
        return startImport();
    }

    // Carries out deletions queued with deleteLater(), which otherwise wait until control returns
    // to an event loop. Other posted events stay in the queue.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    TempHome m_home;
    MessageSink m_sink;
    std::unique_ptr<SettingsKeeper> m_keeper;
    // Becomes null by itself when the window is deleted, which startImport(), TearDown() and the
    // tests that end the window rely on.
    QPointer<Settings> m_settings;
    QStringList m_categories;
    QList<QPair<QString, QString>> m_downloads;
    QString m_chosenFile;
    int m_asked = 0;
    QPair<QString, QString> m_askedFor; // the last file question's caption and filter
};

// --- The collection chooser ----------------------------------------------------------------------

TEST_F(SettingsTest, ChooserListsEveryCollectionAndImportsThoseWithBookmarks)
{
    // Quotes, markup characters and letters beyond Latin-1, to show that a title passes through
    // the file, the list and the category name unchanged.
    const QString quoted = u"\"Quoted\" & <odd> ✓ 日本"_s;
    Collections *chooser = importFile({
        { u"News And Views"_s, true,
            { u"http://a.example/"_s, {}, u"feed://f.example/rss"_s, u"http://b.example/?x=1&y=2"_s } },
        { u"Nothing below"_s, false, {} },
        { quoted, true, { u"https://ü.example/"_s } },
    });
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_EQ(chooser->windowModality(), Qt::WindowModal);
    EXPECT_EQ(chooser->size(), QSize(300, 337));
    QListWidget *list = chooser->Collist();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(), quoted);
    EXPECT_EQ(chooser->checked(), QList<bool>({ true, true, true }));
    EXPECT_TRUE(chooser->CheckBox1()->isChecked());

    chooser->pImport()->click();
    settle();
    // "Nothing below" is ticked as well but holds no bookmarks, so no category is made for it. It
    // still appears in Collection() below, under its bare title, since no callback gave it another
    // name.
    EXPECT_EQ(m_categories, QStringList({ u"News And Views"_s, quoted }));
    // Of the four entries in the first folder two arrive: the nested folder has no address, and
    // the feed: address is left out. The ampersand is a plain one again after the XML.
    const QList<QPair<QString, QString>> expected { { u"http://a.example/"_s, u"News And Views 2"_s },
        { u"http://b.example/?x=1&y=2"_s, u"News And Views 2"_s }, { u"https://ü.example/"_s, quoted + u" 2"_s } };
    EXPECT_EQ(m_downloads, expected);
    EXPECT_EQ(m_settings->Collection(), QStringList({ u"News And Views 2"_s, u"Nothing below"_s, quoted + u" 2"_s }));
    EXPECT_EQ(m_settings->chooser(), nullptr);
    EXPECT_TRUE(m_sink.messages().isEmpty());
}

TEST_F(SettingsTest, ChooserImportsOnlyCheckedRowsAndCancelImportsNothing)
{
    const QList<Folder> folders { { u"One"_s, true, { u"http://1.example/"_s } },
        { u"Two"_s, true, { u"http://2.example/"_s } } };
    Collections *chooser = importFile(folders);
    ASSERT_NE(chooser, nullptr);
    // This box switches the whole list. It starts ticked, so one click unticks both rows.
    chooser->CheckBox1()->click();
    EXPECT_EQ(chooser->checked(), QList<bool>({ false, false }));
    chooser->pImport()->click();
    EXPECT_TRUE(m_categories.isEmpty());

    chooser = startImport();
    ASSERT_NE(chooser, nullptr);
    // Off and on again, which ticks both rows whatever the import before left behind; then the
    // first row is unticked by itself, leaving "Two".
    chooser->CheckBox1()->click();
    chooser->CheckBox1()->click();
    chooser->Collist()->item(0)->setCheckState(Qt::Unchecked);
    chooser->pImport()->click();
    EXPECT_EQ(m_categories, QStringList({ u"Two"_s }));

    chooser = startImport();
    ASSERT_NE(chooser, nullptr);
    chooser->pCancel()->click();
    settle();
    // Still the one category from the import before; Cancel has added none.
    EXPECT_EQ(m_categories.size(), 1);
    EXPECT_EQ(m_settings->chooser(), nullptr);
}

TEST_F(SettingsTest, ChooserListIsTallEnoughForEveryRow)
{
    // The height is 18 for each row plus 2: five rows give 5 * 18 + 2 = 92, one gives 20, and an
    // empty list keeps the 2.
    const struct {
        int collections;
        int height;
    } cases[] = { { 5, 92 }, { 1, 20 }, { 0, 2 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.collections);
        QList<Folder> folders;
        for (int i = 0; i < c.collections; ++i)
            folders.append({ u"Collection %1"_s.arg(i), true, {} });
        Collections *chooser = importFile(folders);
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->Collist()->height(), c.height);
        EXPECT_EQ(chooser->Collist()->geometry().topLeft(), QPoint(15, 44));
        EXPECT_EQ(chooser->Collist()->width(), 272);
        chooser->pCancel()->click();
    }
}

TEST_F(SettingsTest, ChooserHandlesManyCollectionsAndBookmarks)
{
    QList<Folder> folders;
    for (int i = 0; i < 2000; ++i)
        folders.append({ u"Collection %1"_s.arg(i), true, { u"http://%1.example/"_s.arg(i) } });
    // Starts at 1 because the first folder already has one address: 1 + 19999 makes 20000 there,
    // and the other 1999 folders add one each, 21999 in all.
    for (int k = 1; k < 20000; ++k)
        folders[0].addresses.append(u"http://0.example/%1"_s.arg(k));
    Collections *chooser = importFile(folders);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->Collist()->count(), 2000);
    // The list stops above the buttons and scrolls.
    EXPECT_LT(chooser->Collist()->geometry().bottom(), chooser->pImport()->geometry().top());
    chooser->pImport()->click();
    EXPECT_EQ(m_categories.size(), 2000);
    ASSERT_EQ(m_downloads.size(), 20000 + 1999);
    // Index 0 is the address the folder was made with, so the address ending in k sits at index k,
    // and 19999 is the last of the first folder. This shows that folders are handed over one after
    // another, in order.
    EXPECT_EQ(m_downloads[19999], qMakePair(u"http://0.example/19999"_s, u"Collection 0 2"_s));
}

TEST_F(SettingsTest, ChooserStripesEvenRowsThatAreNotSelected)
{
    Collections *chooser = importFile({ { u"A"_s }, { u"B"_s }, { u"C"_s } });
    ASSERT_NE(chooser, nullptr);
    QListWidget *list = chooser->Collist();
    // Draws the list and reads one pixel near the right end of the row at half height, away from
    // the short titles, so that background and not text is sampled. The row's rectangle is in
    // viewport coordinates, as is the grabbed picture.
    const auto background = [list](int row) {
        const QRect cell = list->visualItemRect(list->item(row));
        return list->viewport()->grab().toImage().pixelColor(cell.right() - 3, cell.center().y());
    };
    EXPECT_EQ(background(0), QColor(237, 243, 254));
    EXPECT_EQ(background(2), QColor(237, 243, 254));
    EXPECT_NE(background(1), QColor(237, 243, 254));
    // The selection colour has to win over the stripe in row 2, while the unselected row 0 keeps
    // its own.
    list->setCurrentRow(2);
    EXPECT_NE(background(2), QColor(237, 243, 254));
    EXPECT_EQ(background(0), QColor(237, 243, 254));
}

TEST_F(SettingsTest, OtherBrowsersSayWhatCanBeRead)
{
    // A readable file is in place, so the refusals below come from the browser chosen and not from
    // a missing file.
    writeFile(SafariImport::defaultFile(), safariXml({ { u"A"_s } }));
    for (const QString &browser : { u"AOL Browser"_s, u"Butler"_s, u"iCab"_s, u"Internet Explorer"_s, u"Lynx"_s,
             u"OmniWeb"_s, u"Opera"_s, u"Real Player"_s }) {
        SCOPED_TRACE(browser.toStdString());
        // The whole list of messages is compared in each round, so those of the round before have
        // to go.
        m_sink.clear();
        EXPECT_EQ(startImport(browser), nullptr);
        // arg() fills both places marked %1, so the browser is named twice in the one message.
        EXPECT_EQ(m_sink.messages(),
            QStringList({ u"Pellux cannot read the bookmarks of %1. On this computer it can import those of Safari. "
                          "Export the bookmarks of %1 as a bookmark file in HTML and choose \"Bookmark File (HTML)\"."_s
                              .arg(browser) }));
    }
    EXPECT_EQ(m_asked, 0);
    EXPECT_TRUE(m_categories.isEmpty());
}

TEST_F(SettingsTest, MissingSafariFileIsAskedFor)
{
    EXPECT_EQ(startImport(), nullptr); // the user gave up
    EXPECT_EQ(m_asked, 1);

    m_chosenFile = m_home.path() + u"/elsewhere/Bookmarks.plist"_s;
    // The file lies outside the default place, which stays empty. The second import therefore asks
    // again, and the earlier refusal is not remembered.
    writeFile(m_chosenFile, safariXml({ { u"Chosen"_s, true, { u"http://c.example/"_s } } }));
    Collections *chooser = startImport();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(m_asked, 2);
    chooser->pImport()->click();
    EXPECT_EQ(m_categories, QStringList({ u"Chosen"_s }));
    EXPECT_TRUE(m_sink.messages().isEmpty());
}

TEST_F(SettingsTest, UnreadableFilesGiveAnEmptyChooserAndAMessage)
{
    // One input that is no property list in any form, and one that begins like a binary one but
    // ends too soon, so that both ways of reading have to fail cleanly.
    const QByteArray cases[] = {
        "not a property list at all", QByteArray("bplist00\xd1\x01\x02\x58\x43\x68\x69", 15), // cut off in the middle
    };
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        m_sink.clear();
        writeFile(SafariImport::defaultFile(), bytes);
        Collections *chooser = startImport();
        // The chooser opens even when nothing could be read; pressing Import in it, as done below,
        // has to do nothing.
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->Collist()->count(), 0);
        EXPECT_EQ(chooser->Collist()->height(), 2);
        // last() must not be called on an empty list, so the test stops here if there was no
        // message.
        ASSERT_FALSE(m_sink.messages().isEmpty());
        EXPECT_TRUE(m_sink.messages().last().contains(u"could not be read"_s));
        chooser->pImport()->click();
        EXPECT_TRUE(m_categories.isEmpty());
    }
}

TEST_F(SettingsTest, BinaryFileLeavesNoCopyAfterTheImport)
{
    const QString xml = m_home.path() + u"/source.plist"_s;
    writeFile(xml, safariXml({ { u"Bin"_s, true, { u"http://bin.example/"_s } } }));
    // The script opens its target for writing, which does not create folders, so they have to
    // exist before it runs.
    QDir().mkpath(QFileInfo(SafariImport::defaultFile()).absolutePath());
    QProcess python;
    // Turns the XML file into the binary form of a property list. This needs python3 on the search
    // path; without it the assertion on waitForFinished() ends the test.
    python.start(u"python3"_s,
        { u"-c"_s,
            u"import plistlib,sys; plistlib.dump(plistlib.load(open(sys.argv[1],'rb')),"
            "open(sys.argv[2],'wb'), fmt=plistlib.FMT_BINARY)"_s,
            xml, SafariImport::defaultFile() });
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0);

    Collections *chooser = startImport();
    ASSERT_NE(chooser, nullptr);
    chooser->pImport()->click();
    EXPECT_EQ(m_downloads, (QList<QPair<QString, QString>> { { u"http://bin.example/"_s, u"Bin 2"_s } }));
    // The bookmark file has to be alone in its folder, so a converted copy left beside it by the
    // reading of the binary form would show up here.
    const QStringList left = QFileInfo(SafariImport::defaultFile()).dir().entryList(QDir::Files);
    EXPECT_EQ(left, QStringList({ u"Bookmarks.plist"_s }));
}

// --- Bookmark files of other browsers -------------------------------------------------------------

// A bookmark file as browsers export it: one folder per collection, each holding links and a
// subfolder of one more link.
QByteArray bookmarkHtml(const QList<Folder> &folders)
{
    QString html = u"<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                   "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
                   "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n"_s;
    for (const Folder &folder : folders) {
        // Escaping turns the ampersand of "News & Views" into an entity, which the import has to
        // turn back before it names the category.
        html += u"    <DT><H3 ADD_DATE=\"1\">%1</H3>\n    <DL><p>\n"_s.arg(folder.title.toHtmlEscaped());
        for (const QString &address : folder.addresses)
            html += u"        <DT><A HREF=\"%1\">Link</A>\n"_s.arg(address.toHtmlEscaped());
        // The inner folder comes after the folder's own links. Its link is expected in the outer
        // collection, behind those links, and not in a collection called "Inner".
        html += u"        <DT><H3>Inner</H3>\n        <DL><p>\n"
                "            <DT><A HREF=\"http://inner.example/\">In</A>\n"
                "        </DL><p>\n    </DL><p>\n"_s;
    }
    return (html + u"</DL><p>\n"_s).toUtf8();
}

TEST_F(SettingsTest, BookmarkFileBrowsersImportTheHtmlFileTheUserChooses)
{
    m_chosenFile = m_home.path() + u"/exported/bookmarks.html"_s;
    writeFile(m_chosenFile,
        bookmarkHtml({ { u"News & Views"_s, true, { u"http://a.example/"_s, u"http://b.example/?x=1&y=2"_s } },
            { u"Tools"_s, true, { u"https://t.example/"_s } } }));
    // Firefox asks as well while there is no places database under the home folder.
    for (const QString &browser : { u"Netscape"_s, u"Mozilla"_s, u"Camino"_s, u"Firefox"_s }) {
        SCOPED_TRACE(browser.toStdString());
        m_categories.clear();
        m_downloads.clear();
        // The count runs on through the rounds, so each one is measured against its value at the
        // start.
        const int asked = m_asked;
        Collections *chooser = startImport(browser);
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(m_asked, asked + 1);
        EXPECT_TRUE(m_askedFor.first.contains(browser)) << m_askedFor.first.toStdString();
        EXPECT_TRUE(m_askedFor.second.startsWith(u"Bookmark files (*.html *.htm)"_s))
            << m_askedFor.second.toStdString();
        ASSERT_EQ(chooser->Collist()->count(), 2);
        EXPECT_EQ(chooser->Collist()->item(0)->text(), u"News & Views"_s);
        chooser->pImport()->click();
        settle();
        EXPECT_EQ(m_categories, QStringList({ u"News & Views"_s, u"Tools"_s }));
        // Five bookmarks: the first folder gives its two links and the inner one, the second its
        // single link and the inner one. The inner address arrives twice, since duplicates in
        // different collections are kept.
        const QList<QPair<QString, QString>> expected { { u"http://a.example/"_s, u"News & Views 2"_s },
            { u"http://b.example/?x=1&y=2"_s, u"News & Views 2"_s },
            { u"http://inner.example/"_s, u"News & Views 2"_s }, { u"https://t.example/"_s, u"Tools 2"_s },
            { u"http://inner.example/"_s, u"Tools 2"_s } };
        EXPECT_EQ(m_downloads, expected);
        // The same window serves the four rounds, so two names here show that the list is started
        // afresh for each import and does not grow.
        EXPECT_EQ(m_settings->Collection(), QStringList({ u"News & Views 2"_s, u"Tools 2"_s }));
        EXPECT_EQ(m_settings->chooser(), nullptr);
    }
    EXPECT_TRUE(m_sink.messages().isEmpty());

    // Giving up on the question imports nothing and says nothing.
    m_chosenFile.clear();
    EXPECT_EQ(startImport(u"Netscape"_s), nullptr);
    EXPECT_TRUE(m_sink.messages().isEmpty());
}

TEST_F(SettingsTest, FirefoxReadsItsPlacesDatabaseWithoutAsking)
{
    // No other file is written into the home, so a profile folder with this database in it has to
    // be enough for the import to find it.
    const QString places = m_home.path() + u"/.mozilla/firefox/ab12.default-release/places.sqlite"_s;
    QDir().mkpath(QFileInfo(places).absolutePath());
    {
        // The connection and the query live in a block of their own because both must be gone
        // before removeDatabase(), or Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"places-fixture"_s);
        db.setDatabaseName(places);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        // In moz_bookmarks, type 1 is a bookmark and type 2 a folder, fk names the row in
        // moz_places, and parent the row of the folder around it. Row 12 is thus the news address
        // inside folder 11, which itself hangs below the toolbar, row 3.
        for (const char *sql : {
                 "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR)",
                 "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER, parent INTEGER, "
                 "position INTEGER, title LONGVARCHAR, guid TEXT)",
                 "INSERT INTO moz_places VALUES (1, 'http://menu.example/', 'M'), (2, 'http://news.example/', 'N'), "
                 "(3, 'http://more.example/', 'O')",
                 // a loose bookmark in the menu, a folder of two on the toolbar
                 "INSERT INTO moz_bookmarks VALUES (1, 2, NULL, 0, 0, '', 'root________'), "
                 "(2, 2, NULL, 1, 0, 'menu', 'menu________'), (3, 2, NULL, 1, 1, 'toolbar', 'toolbar_____'), "
                 "(10, 1, 1, 2, 0, 'M', 'a'), (11, 2, NULL, 3, 0, 'News', 'b'), (12, 1, 2, 11, 0, 'N', 'c'), "
                 "(13, 1, 3, 11, 1, 'O', 'd')",
                 "ALTER TABLE moz_bookmarks ADD COLUMN dateAdded INTEGER",
             })
            ASSERT_TRUE(query.exec(QString::fromLatin1(sql))) << sql;
        db.close();
    }
    QSqlDatabase::removeDatabase(u"places-fixture"_s);
    // An answer that must not be used: a question for a file would raise m_asked, which has to
    // stay 0.
    m_chosenFile = u"/never/asked.html"_s;

    Collections *chooser = startImport(u"Firefox"_s);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(m_asked, 0);
    chooser->pImport()->click();
    // Folder 11, "News", is a collection of its own with rows 12 and 13. The loose bookmark, row
    // 10, has just the menu above it and is gathered under "Bookmarks Menu", which comes last
    // although the menu stands before the toolbar.
    EXPECT_EQ(m_categories, QStringList({ u"News"_s, u"Bookmarks Menu"_s }));
    const QList<QPair<QString, QString>> expected { { u"http://news.example/"_s, u"News 2"_s },
        { u"http://more.example/"_s, u"News 2"_s }, { u"http://menu.example/"_s, u"Bookmarks Menu 2"_s } };
    EXPECT_EQ(m_downloads, expected);
    // Reading must leave nothing beside the database in the profile folder, neither a copy nor a
    // journal.
    EXPECT_EQ(QDir(QFileInfo(places).absolutePath()).entryList(QDir::Files), QStringList({ u"places.sqlite"_s }));
    EXPECT_TRUE(m_sink.messages().isEmpty());
}

TEST_F(SettingsTest, ChromiumBrowsersReadTheirProfileOrAskForItsFile)
{
    QFile fixture(testDataDir(u"import/chromium-bookmarks.json"_s));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray json = fixture.readAll();
    writeFile(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/chromium/Default/Bookmarks"_s,
        json);

    Collections *chooser = startImport(u"Chromium"_s);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(m_asked, 0);
    EXPECT_EQ(chooser->Collist()->count(), 3);
    chooser->pImport()->click();
    settle();
    // Three collections are listed and ticked but two become categories, because one without
    // bookmarks is listed and not imported.
    EXPECT_EQ(m_categories, QStringList({ u"Bookmarks bar"_s, u"Other bookmarks"_s }));
    EXPECT_EQ(m_downloads.size(), 6);
    EXPECT_TRUE(m_sink.messages().isEmpty());

    // No Google Chrome profile here: its file is asked for, and a damaged one is refused.
    m_chosenFile = m_home.path() + u"/copied/Bookmarks"_s;
    // Half of a good file starts out valid and then breaks off, which should lead to the more
    // exact "cut short" in the message and not just a general failure.
    writeFile(m_chosenFile, json.left(json.size() / 2));
    chooser = startImport(u"Google Chrome"_s);
    ASSERT_NE(chooser, nullptr);
    // The first import found its profile without asking, so this is the first question of the
    // test. The message list was empty until now too, which is why exactly one is expected below.
    EXPECT_EQ(m_asked, 1);
    EXPECT_TRUE(m_askedFor.first.contains(u"Google Chrome"_s)) << m_askedFor.first.toStdString();
    EXPECT_TRUE(m_askedFor.second.startsWith(u"Bookmarks (Bookmarks)"_s)) << m_askedFor.second.toStdString();
    EXPECT_EQ(chooser->Collist()->count(), 0);
    ASSERT_EQ(m_sink.messages().size(), 1);
    EXPECT_TRUE(m_sink.messages()[0].contains(u"could not be read"_s)) << m_sink.messages()[0].toStdString();
    EXPECT_TRUE(m_sink.messages()[0].contains(u"cut short"_s)) << m_sink.messages()[0].toStdString();
}

TEST_F(SettingsTest, UnreadableOrEmptyBookmarkFilesGiveAMessage)
{
    // The byte arrays with a stated length contain zero bytes, at which the constructor would
    // otherwise stop reading. An empty folder counts as a row in the chooser, so that case has one
    // row and a different message from the files that cannot be read.
    const struct {
        const char *name;
        QByteArray bytes;
        int rows;
        QString message;
    } cases[] = {
        { "empty", {}, 0, u"could not be read"_s },
        { "plain text", "no bookmarks here", 0, u"could not be read"_s },
        { "binary", QByteArray("\x89PNG\r\n\x1a\n\0\0\xff\xfe", 12), 0, u"could not be read"_s },
        { "damaged database", QByteArray("SQLite format 3\0", 16) + QByteArray(200, '\xee'), 0,
            u"could not be read"_s },
        { "only empty folders", "<DL><p><DT><H3>Empty</H3><DL><p></DL><p></DL><p>", 1, u"holds no bookmarks"_s },
        { "a folder chosen", {}, 0, u"could not be read"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_sink.clear();
        // This case is recognised by its name alone, so the text here and the one in the table
        // have to stay the same.
        const bool folder = QByteArrayView(c.name) == "a folder chosen";
        // The folder gets a path of its own, since the other cases write a regular file and the
        // two cannot share one name.
        m_chosenFile = m_home.path() + (folder ? u"/folder.html"_s : u"/bookmarks.html"_s);
        if (folder)
            QDir().mkpath(m_chosenFile);
        else
            writeFile(m_chosenFile, c.bytes);
        Collections *chooser = startImport(u"Mozilla"_s);
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->Collist()->count(), c.rows);
        // Exactly one message, so a file that cannot be read is not reported a second time as
        // holding no bookmarks.
        ASSERT_EQ(m_sink.messages().size(), 1);
        EXPECT_TRUE(m_sink.messages()[0].contains(c.message)) << m_sink.messages()[0].toStdString();
        EXPECT_TRUE(m_sink.messages()[0].contains(m_chosenFile)) << m_sink.messages()[0].toStdString();
        chooser->pImport()->click();
        EXPECT_TRUE(m_categories.isEmpty());
        EXPECT_TRUE(m_downloads.isEmpty());
    }
}

// --- The window ------------------------------------------------------------------------------------

TEST_F(SettingsTest, OneWindowAtATimeThatSaveEndsAndHidingKeeps)
{
    Settings &first = open(Settings::Route::Options);
    EXPECT_EQ(&m_keeper->window(), &first);
    EXPECT_EQ(&m_keeper->Show(Settings::Route::About), &first);
    EXPECT_EQ(first.windowTitle(), u"Settings"_s);
    EXPECT_EQ(first.size(), QSize(500, 350));
    EXPECT_TRUE(first.isModal());

    // The choice serves as a mark: it is still there after each hiding if the window is really the
    // same one, and gone in a new window.
    control<QComboBox>(u"PopupMenu1"_s)->setCurrentText(u"Opera"_s);
    control<QPushButton>(u"PushButton2"_s)->click(); // Leave Defaults
    EXPECT_FALSE(first.isVisible());
    // click() works on a button that is not visible. The window must take it without ending, as
    // the next Show() returning the same one proves.
    control<QPushButton>(u"PushButton3"_s)->click(); // Remind Me Later, while hidden
    EXPECT_EQ(&m_keeper->Show(Settings::Route::InitialSetup), &first);
    QTest::keyClick(&first, Qt::Key_Escape);
    EXPECT_FALSE(first.isVisible());
    EXPECT_EQ(&m_keeper->Show(Settings::Route::InitialSetup), &first);
    EXPECT_EQ(control<QComboBox>(u"PopupMenu1"_s)->currentText(), u"Opera"_s);

    control<QPushButton>(u"PushButton1"_s)->click(); // Save
    Settings &second = open();
    // settle() is left until after this comparison: once the first window is deleted, a new one
    // could be given its address.
    EXPECT_NE(&second, &first);
    settle();
    // The new window starts from its defaults and no longer shows "Opera". The home holds no
    // browser's bookmarks, so the bookmark file is the choice.
    EXPECT_EQ(control<QComboBox>(u"PopupMenu1"_s)->currentText(), u"Bookmark File (HTML)"_s);
    EXPECT_TRUE(control<QPushButton>(u"PushButton1"_s)->isDefault());
}

TEST_F(SettingsTest, RoutesShowTheirTabAndSection)
{
    // Page -1 means that no section is shown. The favicon route is the exception among the cases:
    // it shows page 0 while no row is selected, whereas the colour and title routes select the row
    // of their page.
    const struct {
        Settings::Route route;
        int tab;
        QList<int> selectedRows;
        int page;
    } cases[] = {
        { Settings::Route::Options, Settings::Options, {}, -1 },
        { Settings::Route::Colors, Settings::Interface, { 6 }, 6 },
        { Settings::Route::About, Settings::About, {}, -1 },
        { Settings::Route::TitlePreferences, Settings::Interface, { 1 }, 1 },
        { Settings::Route::FaviconPreferences, Settings::Interface, {}, 0 },
        { Settings::Route::InitialSetup, Settings::InitialSetup, {}, -1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.route));
        // Gives each route a fresh window, so a selection left by the case before cannot pass for
        // the work of this one. The keeper has to notice the deletion and make another.
        delete m_settings;
        Settings &window = open(c.route);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(control<QTabWidget>(u"TabPanel3"_s)->currentIndex(), c.tab);
        QListWidget *sections = control<QListWidget>(u"ListBox1"_s);
        QList<int> selected;
        for (QListWidgetItem *item : sections->selectedItems())
            selected.append(sections->row(item));
        EXPECT_EQ(selected, c.selectedRows);
        EXPECT_EQ(control<PagePanel>(u"pPanel1"_s)->value(), c.page);
    }

    // From the Favicons section, the title link moves the selection to Titles.
    control<QListWidget>(u"ListBox1"_s)->setCurrentRow(0);
    m_keeper->Show(Settings::Route::TitlePreferences);
    // One row and not two: the link has to replace the selection, not add to it.
    EXPECT_EQ(control<QListWidget>(u"ListBox1"_s)->selectedItems().size(), 1);
    EXPECT_EQ(control<PagePanel>(u"pPanel1"_s)->value(), 1);
}

TEST_F(SettingsTest, SectionListShowsTheSelectedRowsPage)
{
    open(Settings::Route::Options);
    QListWidget *sections = control<QListWidget>(u"ListBox1"_s);
    PagePanel *pages = control<PagePanel>(u"pPanel1"_s);
    const QStringList captions { u"Favicons"_s, u"Titles"_s, u"Listboxes"_s, u"Catgories"_s, u"Dock"_s, u"Windows"_s,
        u"Colors"_s, u"Fonts"_s, u"Icons"_s, u"Alerts"_s };
    ASSERT_EQ(sections->count(), 10);
    ASSERT_EQ(pages->pageCount(), 10);
    for (int row = 0; row < 10; ++row) {
        EXPECT_EQ(sections->item(row)->text(), captions[row]);
        EXPECT_FALSE(sections->item(row)->icon().pixmap(16, 16).toImage().isNull()) << row;
    }
    EXPECT_EQ(pages->value(), -1);
    // With no page chosen, currentWidget() is still a real widget, just without children, so it
    // can be asked without a test for null.
    EXPECT_EQ(pages->currentWidget()->findChildren<QWidget *>().size(), 0);
    sections->setCurrentRow(5);
    EXPECT_EQ(pages->value(), 5);
    EXPECT_EQ(pages->currentWidget(), pages->page(5));
    EXPECT_NE(pages->page(5)->findChild<QPushButton *>(u"winSet"_s), nullptr);
    // Leaves the current row alone and takes away only the selection, so this shows that the page
    // follows the selected row.
    sections->clearSelection();
    EXPECT_EQ(pages->value(), -1);
}

TEST_F(SettingsTest, ControlsStartInTheirFirstStates)
{
    open();
    const QStringList enabled { u"PopupMenu1"_s, u"PushButton4"_s, u"RadioButton1"_s, u"RadioButton3"_s,
        u"RadioButton9"_s, u"TabPanel2"_s, u"PushButton1"_s, u"PushButton2"_s, u"PushButton3"_s };
    // isEnabled() is also false for a control inside a disabled parent, so this list tells what
    // the user can operate, not which control was switched off itself.
    const QStringList disabled { u"PopupMenu3"_s, u"CheckBox23"_s, u"CheckBox1"_s, u"PopupMenu10"_s, u"StaticText22"_s,
        u"CheckBox17"_s, u"PopupMenu11"_s, u"PopupMenu17"_s, u"CheckBox22"_s, u"RadioButton11"_s, u"RadioButton12"_s,
        u"RadioButton2"_s, u"PopupMenu2"_s, u"ImageWell1"_s, u"ImageWell3"_s, u"RadioButton4"_s, u"RadioButton5"_s,
        u"PushButton5"_s, u"eCharLen"_s, u"UpDownArrows1"_s, u"RadioButton6"_s, u"RadioButton8"_s, u"CheckBox2"_s,
        u"CheckBox3"_s, u"CheckBox4"_s, u"CheckBox16"_s, u"RadioButton10"_s, u"WinTop"_s, u"WinHeight"_s, u"winSet"_s,
        // the two groups that follow their unticked boxes
        u"UpDownArrows2"_s, u"EditField1"_s, u"StaticText11"_s, u"CheckBox5"_s, u"UpDownArrows4"_s, u"EditField3"_s,
        u"StaticText13"_s, u"UpDownArrows3"_s, u"EditField2"_s, u"StaticText12"_s };
    for (const QString &name : enabled)
        EXPECT_TRUE(control<QWidget>(name)->isEnabled()) << name.toStdString();
    for (const QString &name : disabled)
        EXPECT_FALSE(control<QWidget>(name)->isEnabled()) << name.toStdString();
    EXPECT_TRUE(control<QRadioButton>(u"RadioButton1"_s)->isChecked());
    EXPECT_TRUE(control<QRadioButton>(u"RadioButton8"_s)->isChecked());
    EXPECT_FALSE(control<QRadioButton>(u"RadioButton11"_s)->isChecked());
    EXPECT_EQ(control<PagePanel>(u"pFavicon"_s)->value(), 0);
    EXPECT_EQ(control<PagePanel>(u"fTitlesPanel"_s)->value(), 0);
    // RadioButton6 and RadioButton7 lead to pages 0 and 1 of this panel, so 2 is the value that
    // goes with RadioButton8, checked at the start.
    EXPECT_EQ(control<PagePanel>(u"pgCutoffs"_s)->value(), 2);
    QStringList browsers;
    for (int i = 0; i < control<QComboBox>(u"PopupMenu1"_s)->count(); ++i)
        browsers << control<QComboBox>(u"PopupMenu1"_s)->itemText(i);
    // In an empty home the bookmark file is the one entry that leads the list. Bookmarks found on
    // the computer change this order, so the test depends on the fresh home.
    EXPECT_EQ(browsers,
        QStringList({ u"Bookmark File (HTML)"_s, u"AOL Browser"_s, u"Butler"_s, u"Camino"_s, u"Chromium"_s, u"Firefox"_s, u"Google Chrome"_s,
            u"iCab"_s, u"Internet Explorer"_s, u"Lynx"_s, u"OmniWeb"_s, u"Opera"_s, u"Mozilla"_s, u"Netscape"_s,
            u"Real Player"_s, u"Safari"_s }));
    EXPECT_EQ(control<QLineEdit>(u"eCharLen"_s)->text(), u"15"_s);
    EXPECT_FALSE(control<QLabel>(u"ImageWell1"_s)->pixmap().isNull());
    EXPECT_TRUE(control<QLabel>(u"ImageWell2"_s)->pixmap().isNull());
    EXPECT_FALSE(control<QWidget>(u"ImageWell1"_s)->acceptDrops());
}

TEST_F(SettingsTest, CheckBoxesEnableTheirGroups)
{
    open();
    const struct {
        QString box;
        QStringList targets;
    } cases[] = {
        { u"CheckBox3"_s, { u"UpDownArrows2"_s, u"EditField1"_s, u"StaticText11"_s } },
        { u"CheckBox2"_s,
            { u"CheckBox5"_s, u"UpDownArrows4"_s, u"EditField3"_s, u"StaticText13"_s, u"UpDownArrows3"_s,
                u"EditField2"_s, u"StaticText12"_s } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.box.toStdString());
        QCheckBox *box = control<QCheckBox>(c.box);
        // Ticked first, because the boxes start out unticked and the groups disabled. Going back
        // to false then shows that a group follows its box in both directions.
        for (bool ticked : { true, false }) {
            box->setChecked(ticked);
            for (const QString &target : c.targets)
                EXPECT_EQ(control<QWidget>(target)->isEnabled(), ticked) << target.toStdString();
        }
    }
}

TEST_F(SettingsTest, ArrowsStepTheirFieldOnlyWhileEnabled)
{
    open();
    QLineEdit *field = control<QLineEdit>(u"EditField1"_s);
    auto *down = control<UpDownArrows>(u"UpDownArrows2"_s)->findChild<QToolButton *>(u"down"_s);
    auto *up = control<UpDownArrows>(u"UpDownArrows2"_s)->findChild<QToolButton *>(u"up"_s);
    field->setText(u"3"_s);
    // click() does nothing on a disabled button, so the field keeps its text.
    down->click();
    EXPECT_EQ(field->text(), u"3"_s); // CheckBox3 is unticked
    control<QCheckBox>(u"CheckBox3"_s)->setChecked(true);
    down->click();
    EXPECT_EQ(field->text(), u"2"_s);
    // 2 is the lowest value the down arrow leads to, so a second press changes nothing.
    down->click();
    EXPECT_EQ(field->text(), u"2"_s);
    up->click();
    EXPECT_EQ(field->text(), u"3"_s);
}

TEST(UpDownArrows, StepsTheLeadingNumber)
{
    // The number at the start of the text counts, after any blanks, and what follows it is
    // dropped: "12abc" becomes 13 or 11. Text without a number counts as 0, so up gives 1. Down
    // acts only where the result is at least 2, which leaves "2", "-7" and "abc" as they are. The
    // largest 64-bit number cannot go up but can go down, and a number beyond 64 bits stays
    // unchanged both ways.
    const struct {
        QString text;
        QString up;
        QString down;
    } cases[] = {
        { u"3"_s, u"4"_s, u"2"_s },
        { u"2"_s, u"3"_s, u"2"_s },
        { u"-7"_s, u"-6"_s, u"-7"_s },
        { u"12abc"_s, u"13"_s, u"11"_s },
        { u"abc"_s, u"1"_s, u"abc"_s },
        { u""_s, u"1"_s, u""_s },
        { u" 40 chars"_s, u"41"_s, u"39"_s },
        { u"9223372036854775807"_s, u"9223372036854775807"_s, u"9223372036854775806"_s },
        { u"99999999999999999999999"_s, u"99999999999999999999999"_s, u"99999999999999999999999"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QLineEdit field(c.text);
        UpDownArrows arrows(&field);
        arrows.Up();
        EXPECT_EQ(field.text(), c.up);
        // Up() has changed the field, so the starting text is put back before the other direction
        // is tried.
        field.setText(c.text);
        arrows.Down();
        EXPECT_EQ(field.text(), c.down);
    }
}

TEST_F(SettingsTest, RadioButtonsSwitchPagesAndTheWindowFields)
{
    open();
    // The order matters: RadioButton1 and RadioButton3 are checked at the start, and checking a
    // checked button signals nothing. Each is therefore tested after another button of its group
    // has taken the check away.
    const struct {
        QString radio;
        QString panel;
        int page;
    } cases[] = {
        { u"RadioButton2"_s, u"pFavicon"_s, 1 },
        { u"RadioButton1"_s, u"pFavicon"_s, 0 },
        { u"RadioButton5"_s, u"fTitlesPanel"_s, 2 },
        { u"RadioButton3"_s, u"fTitlesPanel"_s, 0 },
        { u"RadioButton6"_s, u"pgCutoffs"_s, 0 },
        { u"RadioButton7"_s, u"pgCutoffs"_s, 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.radio.toStdString());
        control<QRadioButton>(c.radio)->setChecked(true);
        EXPECT_EQ(control<PagePanel>(c.panel)->value(), c.page);
    }
    // A page past the last shows nothing.
    EXPECT_EQ(control<PagePanel>(u"pgCutoffs"_s)->currentWidget()->findChildren<QWidget *>().size(), 0);
    control<QRadioButton>(u"RadioButton5"_s)->setChecked(true);
    // The panel holds the value 2 although it has no such page; page() answers null there, while
    // currentWidget() still gives a widget.
    EXPECT_EQ(control<PagePanel>(u"fTitlesPanel"_s)->page(2), nullptr);

    const QStringList fields { u"WinTop"_s, u"WinLeft"_s, u"WinWidth"_s, u"WinHeight"_s, u"winSet"_s };
    control<QRadioButton>(u"RadioButton10"_s)->setChecked(true);
    for (const QString &name : fields)
        EXPECT_TRUE(control<QWidget>(name)->isEnabled()) << name.toStdString();
    // Fills the fields from the rectangle that the fixture's callback returns, QRect(40, 30, 640,
    // 480): left is 40 and top is 30, so swapped coordinates would show.
    control<QPushButton>(u"winSet"_s)->click();
    EXPECT_EQ(control<QLineEdit>(u"WinTop"_s)->text(), u"30"_s);
    EXPECT_EQ(control<QLineEdit>(u"WinLeft"_s)->text(), u"40"_s);
    EXPECT_EQ(control<QLineEdit>(u"WinWidth"_s)->text(), u"640"_s);
    EXPECT_EQ(control<QLineEdit>(u"WinHeight"_s)->text(), u"480"_s);
    control<QRadioButton>(u"RadioButton9"_s)->setChecked(true);
    for (const QString &name : fields)
        EXPECT_FALSE(control<QWidget>(name)->isEnabled()) << name.toStdString();
}

TEST_F(SettingsTest, AboutTabShowsTheAboutTextFromItsFirstLine)
{
    open(Settings::Route::About);
    RtfEditField *about = control<RtfEditField>(u"RtfEditField1"_s);
    EXPECT_TRUE(about->toPlainText().startsWith(u"Pellux Pro"_s));
    // The control word would appear in the text if the RTF source had been put in as plain text
    // instead of being parsed.
    EXPECT_FALSE(about->toPlainText().contains(u"\\rtf"_s));
    EXPECT_EQ(about->verticalScrollBar()->value(), 0);
}

TEST_F(SettingsTest, CtrlQClosesTheWindowsAndQuits)
{
    Collections *chooser = importFile({ { u"A"_s } });
    ASSERT_NE(chooser, nullptr);
    // The shortcut deletes the chooser, so a guarded pointer is needed to ask afterwards whether
    // it is gone; the plain one would dangle.
    QPointer<Collections> sheet = chooser;
    chooser->activateWindow();
    // Keyboard shortcuts work only in the active window, so the key must not be sent before the
    // chooser has become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(chooser));
    QTest::keyClick(chooser, Qt::Key_Q, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(sheet.isNull());
    EXPECT_TRUE(m_settings.isNull());
    // Quitting with the chooser open counts as giving up: its ticked row is not imported.
    EXPECT_TRUE(m_categories.isEmpty());
}

} // namespace

// What can be read here comes first in the list, and the first of it is chosen.
TEST_F(SettingsTest, TheBrowserListOffersFirstWhatCanBeReadHere)
{
    // Gives the chosen entry and the first three of the list from a new window. An open window has
    // to be ended first, since Show() would otherwise return it with the list it was made with.
    const auto offered = [this] {
        if (m_settings) {
            control<QPushButton>(u"PushButton1"_s)->click(); // Save ends the window; the next is new
            settle();
        }
        open();
        const auto *list = control<QComboBox>(u"PopupMenu1"_s);
        QStringList items;
        for (int i = 0; i < 3; ++i)
            items << list->itemText(i);
        return std::pair(list->currentText(), items);
    };
    EXPECT_EQ(offered(), std::pair(u"Bookmark File (HTML)"_s, QStringList({ u"Bookmark File (HTML)"_s, u"AOL Browser"_s,
                                                                  u"Butler"_s })));
    writeFile(SafariImport::defaultFile(), safariXml({ { u"A"_s } }));
    const QString places = m_home.path() + u"/.mozilla/firefox/ab12.default-release/places.sqlite"_s;
    // An empty file is enough: an entry moves to the front because its file exists, and the
    // content is not read until an import.
    writeFile(places, {});
    EXPECT_EQ(offered(),
        std::pair(u"Firefox"_s, QStringList({ u"Firefox"_s, u"Safari"_s, u"Bookmark File (HTML)"_s })));

    // The bookmark file is asked for, whatever browser wrote it.
    m_chosenFile = m_home.path() + u"/exported.html"_s;
    writeFile(m_chosenFile, bookmarkHtml({ { u"Tools"_s, true, { u"https://t.example/"_s } } }));
    Collections *chooser = startImport(u"Bookmark File (HTML)"_s);
    ASSERT_NE(chooser, nullptr);
    // The caption names no browser here, unlike the question that follows the choice of a certain
    // one.
    EXPECT_EQ(m_askedFor.first, u"Choose a bookmark file (HTML) exported from a browser"_s);
    EXPECT_EQ(chooser->Collist()->item(0)->text(), u"Tools"_s);
}
