/*
 * Hands addresses and pellux:add links to a BusService and checks what reaches the main window. A
 * test opens the window, joins the two with connectBusToWindow(), calls open() on the bus and lets
 * events settle before it looks. Accepted entries become bookmarks in the selected category, while
 * refused ones appear in a message box.
 */
#include "openmain.h"

#include "app/busservice.h"
#include "support/loopbackserver.h"
#include "ui/busentry.h"

#include <QMessageBox>
#include <QTreeView>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

class BusEntryTest : public OpenMainTest {
protected:
    // Pages are never answered, so that the titles the rows show are the ones handed over.
    BusEntryTest()
    {
        m_server.setHandler([](const LoopbackServer::Request &) { return LoopbackServer::Reply { .silent = true }; });
    }

    QString waitingPage(const QString &name) { return m_server.url(u"/wait/"_s + name); }

    static QString link(const QString &address, const QString &title)
    {
        // Both places must be filled by one arg() call. Encoding turns each slash of the address
        // into %2F, and a second, chained arg() would take the %2 in it for the title's place.
        return u"pellux:add?url=%1&title=%2"_s.arg(
            QString::fromLatin1(QUrl::toPercentEncoding(address)), QString::fromLatin1(QUrl::toPercentEncoding(title)));
    }

    LoopbackServer m_server;
    BusService m_bus;
};

TEST_F(BusEntryTest, OfferedBookmarksEnterTheSelectedCategoryWithTheirTitles)
{
    addCategory(u"First"_s, {});
    addCategory(u"Second"_s, { u"kept"_s });
    Main &window = open();
    window.categoryList()->setCurrentItem(window.categoryList()->topLevelItem(1));
    connectBusToWindow(m_bus, window);

    const QString linked = waitingPage(u"linked"_s), typed = waitingPage(u"typed"_s);
    EXPECT_TRUE(m_bus.open({ link(linked, u"From the browser"_s), typed }).isEmpty());
    settle();

    EXPECT_EQ(addresses(u"Second"_s), QStringList({ u"http://kept.example/page"_s, linked, typed }));
    // The link brought its own title; the bare address has none and keeps the placeholder, since
    // its page never comes.
    EXPECT_EQ(fieldOf(u"Second"_s, &BookmarkDetails::title),
        QStringList({ u"kept"_s, u"From the browser"_s, BookmarkStore::PlaceholderTitle }));
    EXPECT_EQ(rowCount(window.bookmarkList()), 3);
    EXPECT_TRUE(addresses(u"First"_s).isEmpty());
    EXPECT_EQ(window.findChild<QMessageBox *>(), nullptr);
}

TEST_F(BusEntryTest, RefusalsAreToldAsPlainTextBesideTheWindow)
{
    addCategory(u"Only"_s, {});
    Main &window = open();
    connectBusToWindow(m_bus, window);

    // A message box that guessed the text format could render this tag as an image, hence the
    // check for plain text below.
    const QString markup = u"pellux:add?url=<img src=\"file:///etc/passwd\">"_s;
    m_bus.open({ markup });
    m_bus.open({ u"file:///etc/passwd"_s });
    settle();

    const auto boxes = window.findChildren<QMessageBox *>();
    // Two refusals share one box, and its text is that of the later one.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first()->isVisible());
    EXPECT_EQ(boxes.first()->windowModality(), Qt::NonModal);
    EXPECT_EQ(boxes.first()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(boxes.first()->text().startsWith(u"“file:///etc/passwd” was refused"_s));
    EXPECT_TRUE(addresses(u"Only"_s).isEmpty());
    EXPECT_TRUE(m_sink.messages().isEmpty());
}

} // namespace
