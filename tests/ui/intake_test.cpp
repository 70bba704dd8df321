/*
 * Checks how addresses get into the bookmark list from outside: read out of shortcut files,
 * dropped, or pasted. The first tests call the file reader and the drop reader directly. The
 * IntakeTest ones fill their categories, open a window and send it drag events, key strokes or
 * ready-made items. The intake itself runs from the event loop after the drop has returned, so a
 * test has to let waitForIntake() finish before it compares the stored addresses with what it
 * sent.
 */
#include "openmain.h"

#include "plist/libplistapi.h"
#include "support/loopbackserver.h"
#include "ui/dropintake.h"
#include "ui/processing.h"
#include "ui/searchfield.h"

#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QUrl>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// An internet location file as the system writes it, its address escaped for XML.
QByteArray inetloc(const QString &address)
{
    // A bare ampersand would make the XML malformed, so the one in "a=1&b=2" goes in as an entity
    // and the reader under test has to turn it back.
    return uR"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>URL</key>
	<string>%1</string>
</dict>
</plist>
)"_s.arg(address.toHtmlEscaped())
        .toUtf8();
}

// Returns the full path so that the call can stand inside a table or a URL list. A file that can't
// be opened is recorded with EXPECT, since ASSERT can't be used in a function that returns a
// value.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // The QFile is closed as it goes out of scope, which flushes the bytes before the caller gets
    // to use the path.
    return path;
}

// A binary property list holding one "URL" string, as the system's own converter writes it.
QByteArray binaryInetloc(const char *address)
{
    // The dictionary takes over the string node set on it, so freeing the dictionary at the end
    // frees both.
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "URL", plist_new_string(address));
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &bytes, &length);
    // QByteArray copies the bytes here, which is why the library's buffer can be released straight
    // after.
    const QByteArray result(bytes, length);
    plist_to_bin_free(bytes);
    plist_free(dict);
    return result;
}

// One filler line is 8 + 120 + 2 = 130 bytes, so 80,000 of them make 10,400,000 bytes. The flag
// decides whether the address stands before or after that mass.
QByteArray bigUrlFile(bool addressFirst)
{
    const QByteArray filler = QByteArray("Comment=").append(QByteArray(120, 'x')).append("\r\n").repeated(80'000);
    const QByteArray address = "URL=http://big.example/\r\n";
    return "[InternetShortcut]\r\n" + (addressFirst ? address + filler : filler + address);
}

} // namespace

// A name without a dot comes back whole, a leading dot counts like any other, and the case of the
// letters is kept. The last case accepts a null or an empty string, as QString compares the two as
// equal.
TEST(Shortcut, ExtensionIsTheTextAfterTheLastDot)
{
    const std::pair<QString, QString> cases[] = {
        { u"Site.url"_s, u"url"_s },
        { u"a.b.INETLOC"_s, u"INETLOC"_s },
        { u"noextension"_s, u"noextension"_s },
        { u".url"_s, u"url"_s },
        { u"ends."_s, QString() },
    };
    for (const auto &[name, extension] : cases)
        EXPECT_EQ(Shortcut::extension(name), extension) << name.toStdString();
}

// The cases cover key matching (BASEURL must not be taken for URL, while a lower-case "url" is),
// blanks around the value, all three line endings, both property list formats, and input that
// holds no address.
TEST(Shortcut, ReadsTheAddressOfUrlAndInetlocFiles)
{
    QTemporaryDir dir;
    // A directory with a shortcut's extension: the name alone would pass, but there is no file to
    // read.
    QDir(dir.path()).mkdir(u"folder.url"_s);
    const struct Case {
        const char *name;
        QByteArray bytes; // null: no file is written
        std::optional<QString> address;
    } cases[] = {
        { "plain.url", "[InternetShortcut]\r\nURL=http://a.example/x\r\nIconIndex=0\r\nHotKey=0\r\n",
            u"http://a.example/x"_s },
        { "section-first.URL", "[DEFAULT]\nBASEURL=http://base.example/\n[InternetShortcut]\nurl= http://b.example/ \n",
            u"http://b.example/"_s },
        { "cr-lines.url", "[InternetShortcut]\rURL=http://c.example/\rIconFile=x\r", u"http://c.example/"_s },
        { "no-address.url", "[InternetShortcut]\r\nIconIndex=0\r\n", std::nullopt },
        { "empty-address.url", "[InternetShortcut]\r\nURL=\r\n", std::nullopt },
        { "short.url", "URL", std::nullopt },
        { "location.inetloc", inetloc(u"https://inetloc.example/page?a=1&b=2"_s),
            u"https://inetloc.example/page?a=1&b=2"_s },
        { "binary.inetloc", binaryInetloc("https://binary.example/"), u"https://binary.example/"_s },
        { "no-url.inetloc",
            "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n<key>Other</key>\n"
            "<string>x</string>\n</dict>\n</plist>\n",
            std::nullopt },
        { "number.inetloc",
            "<plist version=\"1.0\">\n<dict>\n<key>URL</key>\n<integer>7</integer>\n</dict>\n</plist>\n",
            std::nullopt },
        { "garbage.inetloc", "not a property list at all", std::nullopt },
        { "page.html", "URL=http://not.a.shortcut/", std::nullopt },
        { "big-first.url", bigUrlFile(true), u"http://big.example/"_s },
        // The address lies past the part that is read: nothing, rather than a read of megabytes.
        { "big-last.url", bigUrlFile(false), std::nullopt },
        { "missing.url", {}, std::nullopt },
        { "folder.url", {}, std::nullopt },
    };
    MessageSink sink;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // isNull() tells the {} entries from real content, so missing.url stays absent and
        // folder.url leads to the directory made above.
        const QString path
            = c.bytes.isNull() ? dir.filePath(QLatin1String(c.name)) : writeFile(dir, QLatin1String(c.name), c.bytes);
        // Comparing optionals keeps "no address" apart from an empty one: for "URL=" with nothing
        // after it, an empty string in place of nullopt would fail here.
        EXPECT_EQ(Shortcut::address(path), c.address);
    }
    // Reading a binary list wrote nothing beside it.
    EXPECT_FALSE(QFile::exists(dir.filePath(u"binary.inetloc temp"_s)));
}

TEST(DroppedItems, EveryUrlIsOneItemAndTextIsTakenWhole)
{
    QMimeData links;
    // The blank in the web address has to come out as %20 in the item's text, while the local file
    // keeps its plain path.
    links.setUrls({ QUrl(u"http://one.example/a b"_s), QUrl::fromLocalFile(u"/tmp/my file.url"_s) });
    links.setText(u"ignored when there are URLs"_s);
    const QList<DroppedItem> items = droppedItems(&links);
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[0].hasText && !items[0].hasFile);
    EXPECT_EQ(items[0].text, u"http://one.example/a%20b"_s);
    EXPECT_TRUE(items[1].hasFile && !items[1].hasText);
    EXPECT_EQ(items[1].file, u"/tmp/my file.url"_s);
    // As text, a file item turns into its file URL, with the blank encoded again.
    EXPECT_EQ(droppedText({ items[1] }), u"file:///tmp/my%20file.url"_s);

    // Two lines of text still make one item, with blanks and line break untouched; splitting or
    // refusing them is left to later steps.
    QMimeData text;
    text.setText(u"  http://two.example/\r\nhttp://three.example/ "_s);
    const QList<DroppedItem> whole = droppedItems(&text);
    ASSERT_EQ(whole.size(), 1);
    EXPECT_EQ(whole[0].text, u"  http://two.example/\r\nhttp://three.example/ "_s);

    // Data with neither URLs nor text gives one item with both flags off rather than an empty
    // list, so the intake still has something to report.
    QMimeData nothing;
    nothing.setData(u"image/png"_s, "x");
    const QList<DroppedItem> none = droppedItems(&nothing);
    ASSERT_EQ(none.size(), 1);
    EXPECT_FALSE(none[0].hasFile || none[0].hasText);
}

// Every address of these tests is on a loopback server that never answers: each bookmark keeps
// its placeholder title, and nothing leaves the machine.
class IntakeTest : public OpenMainTest {
protected:
    void SetUp() override
    {
        OpenMainTest::SetUp();
        m_server.setHandler([](const LoopbackServer::Request &) { return LoopbackServer::Reply { .silent = true }; });
    }
    // The window has to go first: m_server belongs to this class and is destroyed before the
    // members of the base, so a window left to the base would outlive the server it talks to.
    void TearDown() override { m_window.reset(); }

    QString address(const QString &path) const { return m_server.url(path); }

    // Drops the data on the bookmark list as a drag from outside would.
    void dropOn(QAbstractItemView *list, QMimeData *data)
    {
        // Item views receive drag and drop through their viewport, so the events are sent there,
        // with positions in its coordinates.
        QWidget *viewport = list->viewport();
        const QPoint at = viewport->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &enter);
        EXPECT_TRUE(enter.isAccepted());
        // The drop follows an accepted enter, as in a real drag. sendEvent() returns once the
        // event is handled, so the data needs to live no longer than this call.
        QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &drop);
    }

    void dropText(const QString &text)
    {
        // The data dies on return while the intake is still to run, so this also relies on the
        // drop taking what it needs at once.
        QMimeData data;
        data.setText(text);
        dropOn(m_window->bookmarkList(), &data);
    }

    LoopbackServer m_server;
};

TEST_F(IntakeTest, DroppedAddressAddsOnePlaceholderRowToTheSelectedCategory)
{
    addCategory(u"First"_s, {});
    addCategory(u"Second"_s, { u"kept"_s });
    Main &window = open();
    // The second category is made current, so an address landing in the first would show that the
    // selection was ignored.
    window.categoryList()->setCurrentItem(window.categoryList()->topLevelItem(1));
    settle();

    const QString wait = address(u"/wait"_s);
    dropText(wait);
    ASSERT_NE(window.processing(), nullptr);
    EXPECT_TRUE(window.processing()->isVisible());
    // A maximum of 0 is Qt's way to show a busy bar without a percentage.
    EXPECT_EQ(window.processing()->progressBar()->maximum(), 0);
    // Ctrl+Q in the sheet does nothing: quitting there would leave the intake half done.
    QTest::keyClick(window.processing(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_NE(window.processing(), nullptr);
    EXPECT_TRUE(window.processing()->isVisible());
    EXPECT_TRUE(window.isVisible());
    waitForIntake();

    EXPECT_EQ(window.processing(), nullptr);
    EXPECT_EQ(addresses(u"Second"_s), QStringList({ u"http://kept.example/page"_s, wait }));
    // The new row has no title of its own, because the server never answers the fetch.
    EXPECT_EQ(column(window.bookmarkList()), QStringList({ u"kept"_s, BookmarkStore::PlaceholderTitle }));
    EXPECT_TRUE(addresses(u"First"_s).isEmpty());
    EXPECT_TRUE(m_sink.messages().isEmpty());
}

// With no category to take the address, the intake makes one named Untitled and lists it.
TEST_F(IntakeTest, DropWithoutCategoriesGoesIntoUntitled)
{
    Main &window = open();
    dropText(address(u"/wait"_s));
    waitForIntake();
    EXPECT_EQ(window.categories().names(), QStringList({ u"Untitled"_s }));
    EXPECT_EQ(column(window.bookmarkList()), QStringList({ BookmarkStore::PlaceholderTitle }));
}

TEST_F(IntakeTest, DropsFailingTheAddressCheckOrOnCategoriesAddNothing)
{
    addCategory(u"Only"_s, {});
    Main &window = open();
    // The texts fail in different ways: no dot, a blank inside, and two addresses parted by a
    // carriage return.
    for (const QString &text :
        { u"no-dot-here"_s, u"http://a.example/ b"_s, u"http://a.example/\rhttp://b.example/"_s }) {
        SCOPED_TRACE(text.toStdString());
        dropText(text);
        // Checked right after the drop, without waiting: a refused text must not even bring up the
        // sheet.
        EXPECT_EQ(window.processing(), nullptr);
    }
    // This address would be accepted on the bookmark list, so what keeps it out here is the place
    // it is dropped on.
    QMimeData onCategories;
    onCategories.setText(address(u"/wait"_s));
    dropOn(window.categoryList(), &onCategories);
    waitForIntake();
    EXPECT_TRUE(addresses(u"Only"_s).isEmpty());
    EXPECT_TRUE(m_sink.messages().isEmpty());
}

TEST_F(IntakeTest, DroppedFilesAddTheirAddressesAndAnInetlocNoLongerStopsTheRest)
{
    addCategory(u"Files"_s, {});
    Main &window = open();
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(u"folder.url"_s);
    const auto urlFile = [&](const QString &name, const QString &path) {
        const QByteArray text = "[InternetShortcut]\r\nURL=" + address(path).toUtf8() + "\r\nIconIndex=0\r\n";
        return QUrl::fromLocalFile(writeFile(dir, name, text));
    };
    // Seven URLs go in and four addresses come out. The folder, the missing file and the .txt file
    // are passed over silently, and the rest keep the order of the drop.
    const QList<QUrl> files = {
        urlFile(u"first.url"_s, u"/first"_s),
        QUrl::fromLocalFile(writeFile(dir, u"place.inetloc"_s, inetloc(address(u"/place?a=1&b=2"_s)))),
        QUrl::fromLocalFile(dir.filePath(u"folder.url"_s)),
        QUrl::fromLocalFile(dir.filePath(u"gone.url"_s)),
        QUrl::fromLocalFile(writeFile(dir, u"notes.txt"_s, "URL=" + address(u"/never"_s).toUtf8())),
        urlFile(u"last.URL"_s, u"/last"_s),
        QUrl(address(u"/dragged"_s)),
    };
    QMimeData data;
    data.setUrls(files);
    dropOn(window.bookmarkList(), &data);
    waitForIntake();

    EXPECT_EQ(addresses(u"Files"_s),
        QStringList(
            { address(u"/first"_s), address(u"/place?a=1&b=2"_s), address(u"/last"_s), address(u"/dragged"_s) }));
    EXPECT_TRUE(m_sink.messages().isEmpty());
}

TEST_F(IntakeTest, ItemWithoutFileOrTextIsReportedAndTheOthersStillComeIn)
{
    addCategory(u"Mixed"_s, {});
    Main &window = open();
    // Handing the items over directly skips the drag events, and lets an item with neither file
    // nor text stand between two good ones.
    window.GetDropped(
        { DroppedItem::fromText(address(u"/one"_s)), DroppedItem(), DroppedItem::fromText(address(u"/two"_s)) });
    waitForIntake();
    EXPECT_EQ(m_sink.messages(), QStringList({ u"Can't retrieve URL."_s }));
    EXPECT_EQ(addresses(u"Mixed"_s), QStringList({ address(u"/one"_s), address(u"/two"_s) }));
}

TEST_F(IntakeTest, DroppedAddressesThatCannotBeFetchedAreToldAndLeftOut)
{
    addCategory(u"Mixed"_s, {});
    Main &window = open();
    QTemporaryDir dir;
    QMimeData data;
    data.setUrls({ QUrl(address(u"/web"_s)), QUrl(u"ftp://files.example/pub/"_s),
        QUrl::fromLocalFile(writeFile(dir, u"ftp.url"_s, "[InternetShortcut]\r\nURL=ftp://files.example/x\r\n")) });
    dropOn(window.bookmarkList(), &data);
    waitForIntake();
    // Two messages, one for the dropped ftp link and one for the ftp address inside the shortcut
    // file; the web address still comes in.
    EXPECT_EQ(m_sink.messages(), QStringList(2, u"Bad address"_s));
    EXPECT_EQ(addresses(u"Mixed"_s), QStringList({ address(u"/web"_s) }));
}

TEST_F(IntakeTest, AThousandUrlsComeInSlicesWithTheWindowResponsive)
{
    addCategory(u"Many"_s, {});
    Main &window = open();
    QList<QUrl> urls;
    for (int i = 0; i < 1000; ++i)
        urls.append(QUrl(address(u"/page/%1"_s.arg(i))));
    QMimeData data;
    data.setUrls(urls);
    dropOn(window.bookmarkList(), &data);
    EXPECT_EQ(window.intake().taken(), 0); // the drop itself returns at once

    // Timers run between the slices, while the intake is still under way and its sheet is shown.
    QList<int> seen;
    bool sheetShown = false;
    QTimer watcher;
    // An interval of 0 makes the timer fire whenever the event loop comes round, so it samples the
    // count between slices.
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, &window, [&] {
        seen.append(window.intake().taken());
        // Latched, since the sheet is gone again by the time the result is checked.
        sheetShown = sheetShown || window.processing();
    });
    watcher.start();
    waitForIntake();
    watcher.stop();
    // One sample strictly between 0 and 1000 is enough to prove that the loop ran while the intake
    // was part way through.
    EXPECT_TRUE(std::any_of(seen.cbegin(), seen.cend(), [](int taken) { return taken > 0 && taken < 1000; }));
    EXPECT_TRUE(sheetShown);
    EXPECT_EQ(addresses(u"Many"_s).size(), 1000);
    EXPECT_EQ(rowCount(window.bookmarkList()), 1000);
}

TEST_F(IntakeTest, StopProcessingLeavesTheRestOutAndKeepsWhatCameIn)
{
    addCategory(u"Stopped"_s, {});
    Main &window = open();
    QList<DroppedItem> items;
    for (int i = 0; i < 300; ++i)
        items.append(DroppedItem::fromText(address(u"/site/%1"_s.arg(i))));
    int started = 0;
    // Connected before the items are handed over, so the count begins with the first one. The
    // click comes while the tenth item is starting; that item is still finished, which leaves
    // /site/0 to /site/9.
    QObject::connect(&window.intake(), &DropIntake::itemStarted, &window, [&] {
        if (++started == 10)
            window.processing()->findChild<QPushButton *>(u"PushButton2"_s)->click();
    });
    window.GetDropped(items);
    waitForIntake();
    EXPECT_EQ(window.processing(), nullptr);
    const QStringList kept = addresses(u"Stopped"_s);
    ASSERT_EQ(kept.size(), 10);
    EXPECT_EQ(kept.last(), address(u"/site/9"_s));
    EXPECT_EQ(rowCount(window.bookmarkList()), 10);
}

TEST_F(IntakeTest, CancelAndCtrlWOnlyCloseTheProcessingSheet)
{
    addCategory(u"Closed"_s, {});
    Main &window = open();
    // The first pass clicks the button, the second presses the key. Both intakes run to their end,
    // which gives 2 × 250 = 500 addresses.
    for (const bool byKey : { false, true }) {
        SCOPED_TRACE(byKey);
        QList<DroppedItem> items;
        for (int i = 0; i < 250; ++i)
            items.append(DroppedItem::fromText(address(u"/site/%1"_s.arg(i))));
        window.GetDropped(items);
        Processing *sheet = window.processing();
        ASSERT_NE(sheet, nullptr);
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        if (byKey)
            QTest::keyClick(sheet, Qt::Key_W, Qt::ControlModifier);
        else
            sheet->findChild<QPushButton *>(u"PushButton1"_s)->click();
        settle();
        EXPECT_EQ(window.processing(), nullptr);
        // Closing the sheet must leave the work going, so the intake has to be busy still at this
        // point.
        EXPECT_TRUE(window.intake().isBusy());
        waitForIntake();
    }
    EXPECT_EQ(addresses(u"Closed"_s).size(), 500);
}

// Edit ▸ Copy and Paste in the bookmark list carry addresses; in a text field they stay the field's.
TEST_F(IntakeTest, CopyPutsTheSelectedAddressesOnTheClipboardAndPasteTakesAddressesIn)
{
    addCategory(u"First"_s, { u"a"_s, u"b"_s, u"c"_s });
    addCategory(u"Second"_s, {});
    Main &window = open();
    QTreeView *list = window.bookmarkList();
    list->setFocus();
    // Rows 0 and 2 leave a gap, so copying a whole range would be noticed.
    select(list, { 0, 2 });
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(copied->text(), u"http://a.example/page\nhttp://c.example/page"_s);
    EXPECT_TRUE(copied->hasFormat(u"text/uri-list"_s));
    EXPECT_EQ(copied->urls(), (QList<QUrl> { QUrl(u"http://a.example/page"_s), QUrl(u"http://c.example/page"_s) }));

    window.searchField()->setText(u"typed"_s);
    window.searchField()->setFocus();
    window.searchField()->selectAll();
    QTest::keyClick(window.searchField(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"typed"_s);
    // Text in this field also searches the bookmarks, so it is emptied before the list is used
    // again.
    window.searchField()->clear();
    settle();

    window.categoryList()->setCurrentItem(window.categoryList()->topLevelItem(1));
    settle();
    // "added" is the whole content expected in Second after the paste. That works because the
    // category starts empty and the first paste adds nothing. The second text has blanks and empty
    // lines, which must not become bookmarks.
    const struct {
        QString text;
        QStringList added;
    } pastes[] = {
        { u"no address here"_s, {} },
        { u"%1\r\n  %2 \n\n"_s.arg(address(u"/one"_s), address(u"/two"_s)),
            { address(u"/one"_s), address(u"/two"_s) } },
    };
    for (const auto &paste : pastes) {
        SCOPED_TRACE(paste.text.toStdString());
        QGuiApplication::clipboard()->setText(paste.text);
        // The focus is set anew in each round, because the sheet of an earlier paste may have
        // taken it.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
        waitForIntake();
        EXPECT_EQ(addresses(u"Second"_s), paste.added);
    }
    // Links copied from the list come in as links, one bookmark each.
    auto *links = new QMimeData;
    links->setUrls({ QUrl(address(u"/three"_s)) });
    links->setText(address(u"/three"_s));
    QGuiApplication::clipboard()->setMimeData(links);
    window.activateWindow(); // the Processing sheet had it
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
    waitForIntake();
    // The same address is offered as a link and as text, yet adds one bookmark: two from before
    // and this one make three.
    EXPECT_EQ(addresses(u"Second"_s).size(), 3);
    EXPECT_EQ(addresses(u"First"_s).size(), 3);
    EXPECT_TRUE(m_sink.messages().isEmpty());
}
