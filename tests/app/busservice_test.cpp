#include "app/busservice.h"
#include "support/eventwait.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A session bus of the test's own, never the machine's: a dbus-daemon that ends with the test.
class PrivateBus {
public:
    PrivateBus()
    {
        m_daemon.start(u"dbus-daemon"_s, { u"--session"_s, u"--nofork"_s, u"--print-address=1"_s });
        if (m_daemon.waitForReadyRead(10'000))
            m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }
    ~PrivateBus()
    {
        for (const QString &name : m_names)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }

    // A connection of its own, as another program would have.
    QDBusConnection connect(const QString &name)
    {
        m_names.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

QDBusPendingCall callOpen(QDBusConnection bus, const QStringList &uris)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        BusService::Name, BusService::Path, u"org.freedesktop.Application"_s, u"Open"_s);
    call << uris << QVariantMap();
    return bus.asyncCall(call);
}

TEST(BusService, OneRunOwnsTheNameAndCallsWaitUntilItServes)
{
    PrivateBus bus;
    BusService first, second;
    ASSERT_EQ(first.claim(bus.connect(u"first"_s)), BusService::Claim::Owned);
    EXPECT_EQ(second.claim(bus.connect(u"second"_s)), BusService::Claim::HeldByAnother);
    QList<OfferedBookmark> offered;
    QObject::connect(&first, &BusService::bookmarksOffered,
        [&offered](const QList<OfferedBookmark> &bookmarks) { offered.append(bookmarks); });

    QDBusConnection caller = bus.connect(u"caller"_s);
    QDBusPendingCall early = callOpen(caller, { u"https://early.example/"_s });
    // The call arrives while the window is not there yet: it is held, not lost. Messages between
    // two connections keep their order, so once two pings sent after it are answered, an answer
    // to it would be in too.
    for (int round = 0; round < 2; ++round) {
        QDBusPendingCall ping = caller.asyncCall(QDBusMessage::createMethodCall(
            BusService::Name, BusService::Path, u"org.freedesktop.DBus.Peer"_s, u"Ping"_s));
        ASSERT_TRUE(waitUntil([&] { return ping.isFinished(); }));
        ASSERT_FALSE(ping.isError()) << ping.error().message().toStdString();
    }
    EXPECT_FALSE(early.isFinished());
    EXPECT_TRUE(offered.isEmpty());

    first.serve();
    ASSERT_TRUE(waitUntil([&] { return early.isFinished(); }));
    EXPECT_FALSE(early.isError()) << early.error().message().toStdString();
    EXPECT_EQ(offered, QList<OfferedBookmark>({ { u"https://early.example/"_s, {} } }));

    QDBusPendingCall refused = callOpen(caller, { u"pellux:add?url=file:///etc/passwd"_s });
    ASSERT_TRUE(waitUntil([&] { return refused.isFinished(); }));
    EXPECT_TRUE(refused.isError());
    EXPECT_TRUE(refused.error().message().contains(u"is no http or https address"_s));
}

TEST(BusService, WithoutABusPelluxRunsAlone)
{
    BusService alone;
    EXPECT_EQ(alone.claim(QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_s, u"none"_s)),
        BusService::Claim::NoBus);
    QDBusConnection::disconnectFromBus(u"none"_s);
}

} // namespace
