/*
 * Claims the name on the session bus and turns incoming calls into signals for the window. A call
 * is answered at once when serving, otherwise kept with its connection until serve() runs. Both
 * ways end in answer(), which reads the URIs and replies with the refusals. handOver is the
 * calling side, used when another run holds the name.
 */
#include "app/busservice.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <utility>

using namespace Qt::Literals::StringLiterals;

const QString BusService::Name = u"org.pellux.Pellux"_s;
const QString BusService::Path = u"/org/pellux/Pellux"_s;

namespace {

const QString Interface = u"org.freedesktop.Application"_s;

} // namespace

BusService::BusService(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
}

BusService::Claim BusService::claim(QDBusConnection bus)
{
    if (!bus.isConnected() || !bus.interface())
        return Claim::NoBus;
    // The object is in place before the name is, so that no call finds the name without it.
    if (!bus.registerObject(Path, this, QDBusConnection::ExportScriptableSlots))
        return Claim::NoBus;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        Name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return Claim::Owned;
    // Without the name this run must not stay reachable under the path.
    bus.unregisterObject(Path);
    return reply.isValid() ? Claim::HeldByAnother : Claim::NoBus;
}

QStringList BusService::open(const QStringList &uris)
{
    // The clock has run since construction and the bound is a member, so the rate limit spans
    // separate calls.
    const OpenedUris opened = readOpenedUris(uris, m_linkBound, m_clock.elapsed());
    if (!opened.bookmarks.isEmpty())
        emit bookmarksOffered(opened.bookmarks);
    if (!opened.refusals.isEmpty())
        emit refused(opened.refusals.join(u'\n'));
    return opened.refusals;
}

void BusService::serve()
{
    m_serving = true;
    // The flag is already set and the list already emptied, so a call that arrives while these are
    // answered goes straight through and cannot alter the list being walked.
    for (const WaitingCall &waiting : std::exchange(m_waiting, {}))
        waiting.bus.send(answer(waiting.call, waiting.uris));
}

void BusService::Activate(const QVariantMap &)
{
    take({});
}

void BusService::Open(const QStringList &uris, const QVariantMap &)
{
    take(uris);
}

void BusService::take(const QStringList &uris)
{
    // Qt would otherwise send an empty reply as soon as the slot returns. The connection and
    // message are valid only during the call, hence the copies kept for later.
    setDelayedReply(true);
    if (m_serving)
        connection().send(answer(message(), uris));
    else
        m_waiting.append({ connection(), message(), uris });
}

QDBusMessage BusService::answer(const QDBusMessage &call, const QStringList &uris)
{
    emit activationRequested();
    const QStringList refusals = open(uris);
    // The caller hears of every refusal too: a second start prints them, a launcher may show them.
    return refusals.isEmpty() ? call.createReply()
                              : call.createErrorReply(QDBusError::InvalidArgs, refusals.join(u'\n'));
}

void BusService::ActivateAction(const QString &name, const QVariantList &, const QVariantMap &)
{
    sendErrorReply(QDBusError::NotSupported, u"Pellux has no action “%1”."_s.arg(name));
}

QString handOver(const QStringList &uris, QDBusConnection bus)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        BusService::Name, BusService::Path, Interface, uris.isEmpty() ? u"Activate"_s : u"Open"_s);
    if (uris.isEmpty())
        call << QVariantMap();
    else
        call << uris << QVariantMap();
    // Blocks until the other side replies or the call times out; a timeout comes back as an error
    // message too.
    const QDBusMessage reply = bus.call(call);
    return reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : QString();
}
