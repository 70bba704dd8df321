#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

// The plain HTTP connections of one client. A connection whose answer ended cleanly waits a
// moment for the next request to the same host and port (a bookmark's icon, or the page a redirect
// points to, mostly comes from the host that gave the page), which spares a connection's setup and
// tear-down. Connections in use and waiting together never number more than the bound: a new one
// closes the longest-waiting one first.
class ConnectionPool : public QObject {
    Q_OBJECT

public:
    explicit ConnectionPool(QObject *parent = nullptr);
    ~ConnectionPool() override;

    void setBound(int bound) { m_bound = bound; }
    int openConnections() const { return m_inUse + int(m_idle.size()); }

    // A waiting connection to host and port (*reused set), else a new socket not yet connected. The
    // socket belongs to the caller until it is given back.
    QTcpSocket *take(const QString &host, quint16 port, bool *reused);
    // Ends the caller's use of a socket: it waits for the next request when reusable, else it is
    // closed. The caller must not touch it afterwards.
    void giveBack(QTcpSocket *socket, const QString &host, quint16 port, bool reusable);

    static constexpr int IdleMs = 2000;

private:
    struct Idle {
        QString key;
        QTcpSocket *socket;
        QElapsedTimer since;
    };

    static QString key(const QString &host, quint16 port);
    void close(QTcpSocket *socket);
    void drop(QTcpSocket *socket);
    void sweep();

    QList<Idle> m_idle; // longest-waiting first
    int m_inUse = 0;
    int m_bound = 32;
    QTimer m_sweep;
};
