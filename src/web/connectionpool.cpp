/*
 * Keeps finished TCP connections for a short while so that a later request to the same host and
 * port can have one. Between take and giveBack a socket is only counted, in m_inUse, so each take
 * needs exactly one giveBack. While a socket waits, its own signals or the sweep timer can end it.
 */
#include "web/connectionpool.h"

using namespace Qt::Literals::StringLiterals;

ConnectionPool::ConnectionPool(QObject *parent)
    : QObject(parent)
{
    m_sweep.setInterval(IdleMs / 4);
    connect(&m_sweep, &QTimer::timeout, this, &ConnectionPool::sweep);
}

ConnectionPool::~ConnectionPool()
{
    for (const Idle &idle : std::as_const(m_idle))
        idle.socket->abort();
}

QString ConnectionPool::key(const QString &host, quint16 port)
{
    return host + u':' + QString::number(port);
}

QTcpSocket *ConnectionPool::take(const QString &host, quint16 port, bool *reused)
{
    // Counted first, so the bound check below includes the new connection: with a bound of 32, 30
    // in use and 2 waiting, the sum is 33 and the longest-waiting socket is closed.
    ++m_inUse;
    const QString wanted = key(host, port);
    for (qsizetype i = m_idle.size() - 1; i >= 0; --i) {
        if (m_idle.at(i).key == wanted) {
            QTcpSocket *socket = m_idle.takeAt(i).socket;
            socket->disconnect(this);
            *reused = true;
            return socket;
        }
    }
    if (openConnections() > m_bound && !m_idle.isEmpty())
        close(m_idle.takeFirst().socket);
    *reused = false;
    return new QTcpSocket;
}

void ConnectionPool::giveBack(QTcpSocket *socket, const QString &host, quint16 port, bool reusable)
{
    --m_inUse;
    // Unread bytes would be taken for the start of the next answer, so such a connection is not
    // kept.
    if (!reusable || socket->state() != QAbstractSocket::ConnectedState || socket->bytesAvailable() > 0) {
        close(socket);
        return;
    }
    socket->setParent(this);
    // A server says nothing unasked: anything from a waiting connection means it is going away.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { drop(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
    QElapsedTimer since;
    since.start();
    m_idle.append({ key(host, port), socket, since });
    if (!m_sweep.isActive())
        m_sweep.start();
}

void ConnectionPool::close(QTcpSocket *socket)
{
    // Must come before abort, which can emit disconnected and so call drop.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater(); // perhaps from inside one of its own signals
}

void ConnectionPool::drop(QTcpSocket *socket)
{
    const auto idle = std::find_if(m_idle.cbegin(), m_idle.cend(), [socket](const Idle &i) { return i.socket == socket; });
    if (idle == m_idle.cend())
        return;
    m_idle.erase(idle);
    close(socket);
}

void ConnectionPool::sweep()
{
    // Sockets are appended as they come back, so the first unexpired one ends the search.
    while (!m_idle.isEmpty() && m_idle.first().since.hasExpired(IdleMs))
        close(m_idle.takeFirst().socket);
    if (m_idle.isEmpty())
        m_sweep.stop();
}
