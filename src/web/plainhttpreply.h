#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpSocket>

#include "web/connectionpool.h"

// A GET over plain HTTP/1.1. Qt's own HTTP layer reads an answer's head one byte per system call on
// a thread of its own; over thousands of short transfers that cost more than everything else an
// import does. This reply reads what the socket has in one go and hands on the answer as Qt's
// replies do: head first (metaDataChanged), the body as it arrives (readyRead), then finished.
// Bodies may be sized, chunked or run to the end of the connection; nothing is asked for
// compressed, so nothing needs unpacking. The connection comes from the pool and goes back to it
// when the answer ended cleanly; a kept connection that the server closed meanwhile is replaced
// by a new one before anything of the answer came.
class PlainHttpReply : public QNetworkReply {
    Q_OBJECT

public:
    PlainHttpReply(const QNetworkRequest &request, ConnectionPool *pool, QObject *parent = nullptr);
    ~PlainHttpReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

    static constexpr qsizetype maxHeadSize = 64 << 10;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Done };

    void useConnection();
    void releaseConnection(bool reusable);
    bool retryOnNewConnection();
    void sendRequest();
    void readSocket();
    bool readHead();
    void applyHead(const QList<QByteArray> &lines);
    void decodeBody();
    bool decodeStep();
    bool takeLine(QByteArray &line);
    void connectionClosed();
    void socketError(QAbstractSocket::SocketError error);
    void fail(NetworkError code, const QString &message);
    void finish(bool reusable = false);

    QPointer<ConnectionPool> m_pool; // gone before us when its manager goes
    QTcpSocket *m_socket = nullptr; // ours until given back
    QString m_host;
    quint16 m_port;
    bool m_reused = false; // the connection served an earlier answer
    bool m_keepAlive = false; // the answer lets the connection serve another
    QByteArray m_input; // received and not yet decoded, from m_inputPos on
    qsizetype m_inputPos = 0;
    QByteArray m_body; // decoded and not yet read
    Stage m_stage = Stage::Head;
    qint64 m_remaining = -1; // of the body or the chunk; -1: until the connection closes
};

// The network manager of our client: plain HTTP GETs go through PlainHttpReply, everything else
// (HTTPS above all) through Qt's own layer.
class WebAccessManager : public QNetworkAccessManager {
    Q_OBJECT

public:
    using QNetworkAccessManager::QNetworkAccessManager;

    // The most plain HTTP connections open at once, in use or waiting.
    void setConnectionBound(int bound) { m_pool.setBound(bound); }

protected:
    QNetworkReply *createRequest(
        Operation operation, const QNetworkRequest &request, QIODevice *outgoingData = nullptr) override;

private:
    ConnectionPool m_pool;
};
