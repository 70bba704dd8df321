#pragma once

#include "app/offeredlinks.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// The one window's face on the session bus: it owns the name org.pellux.Pellux and offers the
// desktop's Application interface on /org/pellux/Pellux, which launchers, "pellux:" links and a
// second start of Pellux call. Headless: the window connects to its signals.
class BusService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    static const QString Name;
    static const QString Path;

    enum class Claim {
        Owned, // this run is the one window
        HeldByAnother, // a window runs already: hand over to it
        NoBus, // no session bus: run alone
    };

    explicit BusService(QObject *parent = nullptr);

    // Takes the name (never queued for it: two runs that start at once cannot both win).
    Claim claim(QDBusConnection bus);
    // Reads addresses and links handed over, offers the bookmarks and tells the refusals; returns
    // the refusals.
    QStringList open(const QStringList &uris);
    // Answers the calls from now on, those that came meanwhile first. Until then they wait (the
    // name is taken before the database opens, and the window comes later), and none is lost to
    // a message shown during start-up.
    void serve();

public slots:
    Q_SCRIPTABLE void Activate(const QVariantMap &platformData);
    Q_SCRIPTABLE void Open(const QStringList &uris, const QVariantMap &platformData);
    Q_SCRIPTABLE void ActivateAction(
        const QString &name, const QVariantList &parameter, const QVariantMap &platformData);

signals:
    void activationRequested();
    void bookmarksOffered(const QList<OfferedBookmark> &bookmarks);
    // Every refusal of one call, a line each.
    void refused(const QString &message);

private:
    struct WaitingCall {
        QDBusConnection bus;
        QDBusMessage call;
        QStringList uris;
    };

    void take(const QStringList &uris);
    QDBusMessage answer(const QDBusMessage &call, const QStringList &uris);

    LinkRateBound m_linkBound;
    QElapsedTimer m_clock;
    bool m_serving = false;
    QList<WaitingCall> m_waiting;
};

// A second start: hands the addresses of its command line to the window that owns the name (Open),
// or brings that window to the front when there are none (Activate). Returns the window's error
// (its refusals, or why it could not be reached); empty when all went through.
QString handOver(const QStringList &uris, QDBusConnection bus);
