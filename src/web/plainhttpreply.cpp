#include "web/plainhttpreply.h"

#include <QNetworkRequest>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

bool hasNoBody(int status)
{
    return status == 204 || status == 304 || (status >= 100 && status < 200);
}

// "Host" as the request line's partner wants it: the encoded name, IPv6 in brackets, the port
// only when it is not the default.
QByteArray hostHeader(const QUrl &url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1 && url.port() != 80)
        host += ':' + QByteArray::number(url.port());
    return host;
}

QNetworkReply::NetworkError replyError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

} // namespace

PlainHttpReply::PlainHttpReply(const QNetworkRequest &request, ConnectionPool *pool, QObject *parent)
    : QNetworkReply(parent)
    , m_pool(pool)
    , m_host(request.url().host(QUrl::FullyEncoded))
    , m_port(quint16(request.url().port(80)))
{
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::GetOperation);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    useConnection();
}

PlainHttpReply::~PlainHttpReply()
{
    releaseConnection(false);
}

void PlainHttpReply::useConnection()
{
    m_socket = m_pool ? m_pool->take(m_host, m_port, &m_reused) : new QTcpSocket;
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::connected, this, &PlainHttpReply::sendRequest);
    connect(m_socket, &QTcpSocket::readyRead, this, &PlainHttpReply::readSocket);
    connect(m_socket, &QTcpSocket::disconnected, this, &PlainHttpReply::connectionClosed);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &PlainHttpReply::socketError);
    if (m_reused)
        sendRequest();
    else
        m_socket->connectToHost(m_host, m_port);
}

void PlainHttpReply::releaseConnection(bool reusable)
{
    QTcpSocket *socket = std::exchange(m_socket, nullptr);
    if (!socket)
        return;
    socket->disconnect(this);
    if (m_pool) {
        m_pool->giveBack(socket, m_host, m_port, reusable);
    } else {
        socket->abort();
        socket->deleteLater();
    }
}

// A kept connection may have been closed by its server just as it was taken: then, as long as
// nothing of the answer came, the request goes again on another connection.
bool PlainHttpReply::retryOnNewConnection()
{
    if (!m_reused || m_stage != Stage::Head || !m_input.isEmpty())
        return false;
    releaseConnection(false);
    useConnection();
    return true;
}

void PlainHttpReply::abort()
{
    if (m_stage == Stage::Done)
        return;
    fail(OperationCanceledError, u"Operation canceled"_s);
}

qint64 PlainHttpReply::bytesAvailable() const
{
    return m_body.size() + QNetworkReply::bytesAvailable();
}

qint64 PlainHttpReply::readData(char *data, qint64 maxSize)
{
    const qint64 count = std::min<qint64>(maxSize, m_body.size());
    if (count == 0)
        return m_stage == Stage::Done ? -1 : 0;
    std::copy_n(m_body.constData(), count, data);
    m_body.remove(0, count);
    return count;
}

void PlainHttpReply::sendRequest()
{
    const QUrl &target = url();
    QByteArray path = target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!path.startsWith('/'))
        path.prepend('/');
    QByteArray head = "GET " + path + " HTTP/1.1\r\nHost: " + hostHeader(target) + "\r\n";
    const QNetworkRequest &sent = request();
    for (const QByteArray &name : sent.rawHeaderList())
        head += name + ": " + sent.rawHeader(name) + "\r\n";
    m_socket->write(head + "\r\n");
}

void PlainHttpReply::readSocket()
{
    m_input.append(m_socket->readAll());
    if (m_stage == Stage::Head && !readHead())
        return;
    const qsizetype before = m_body.size();
    decodeBody();
    if (m_body.size() > before)
        emit readyRead();
    // A reader may have aborted us meanwhile; then it is over already.
    if (m_stage == Stage::Done && !isFinished())
        finish(m_keepAlive && m_input.isEmpty());
}

// Takes the head off the input once it is all there. False while it is not, or when it is no
// answer at all (then the reply has failed).
bool PlainHttpReply::readHead()
{
    for (;;) {
        const qsizetype start = m_inputPos;
        QList<QByteArray> lines;
        QByteArray line;
        bool complete = false;
        while (!complete && takeLine(line)) {
            complete = line.isEmpty() && !lines.isEmpty();
            if (!line.isEmpty())
                lines.append(line);
        }
        if (!complete) {
            m_inputPos = start;
            if (m_input.size() - start > maxHeadSize)
                fail(ProtocolFailure, u"The server's answer has a head of more than %1 bytes"_s.arg(maxHeadSize));
            return false;
        }
        applyHead(lines);
        if (m_stage != Stage::Head)
            return !isFinished();
        // An interim 1xx answer: the real one follows.
    }
}

void PlainHttpReply::applyHead(const QList<QByteArray> &lines)
{
    const QByteArray &statusLine = lines.first();
    const qsizetype space = statusLine.indexOf(' ');
    bool valid = false;
    const int status = statusLine.mid(space + 1, 3).toInt(&valid);
    if (!statusLine.startsWith("HTTP/") || space < 0 || !valid || status < 100) {
        fail(ProtocolUnknownError, u"The server did not answer in HTTP"_s);
        return;
    }
    if (status < 200)
        return;

    QList<RawHeaderPair> headers;
    for (const QByteArray &line : lines.sliced(1)) {
        if ((line.startsWith(' ') || line.startsWith('\t')) && !headers.isEmpty()) {
            headers.last().second += ' ' + line.trimmed(); // a folded continuation
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        const auto same = std::find_if(headers.begin(), headers.end(),
            [&](const RawHeaderPair &pair) { return pair.first.compare(name, Qt::CaseInsensitive) == 0; });
        if (same == headers.end())
            headers.append({ name, value });
        else
            same->second += ", " + value; // repeated headers read as one list, as Qt's layer gives them
    }
    for (const auto &[name, value] : std::as_const(headers))
        setRawHeader(name, value);
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, statusLine.mid(space + 5).trimmed());

    bool sized = false;
    const qint64 length = rawHeader("Content-Length").toLongLong(&sized);
    if (hasNoBody(status) || (sized && length == 0)) {
        m_stage = Stage::Done;
    } else if (rawHeader("Transfer-Encoding").toLower().contains("chunked")) {
        m_stage = Stage::ChunkSize;
    } else {
        m_stage = Stage::Body;
        m_remaining = sized && length > 0 ? length : -1;
    }
    // Only an answer whose end is known without the connection ending leaves it usable.
    m_keepAlive = statusLine.startsWith("HTTP/1.1") && !rawHeader("Connection").toLower().contains("close")
        && !(m_stage == Stage::Body && m_remaining < 0);
    emit metaDataChanged();
}

void PlainHttpReply::decodeBody()
{
    while (m_stage != Stage::Done && decodeStep()) { }
    m_input.remove(0, m_inputPos);
    m_inputPos = 0;
}

// Decodes what the input holds for the stage the body is in; false when more input is needed.
bool PlainHttpReply::decodeStep()
{
    if (m_stage == Stage::Body || m_stage == Stage::ChunkData) {
        const qint64 available = m_input.size() - m_inputPos;
        if (available == 0)
            return false;
        const qint64 count = m_remaining < 0 ? available : std::min(available, m_remaining);
        m_body.append(m_input.constData() + m_inputPos, count);
        m_inputPos += count;
        if (m_remaining > 0 && (m_remaining -= count) == 0)
            m_stage = m_stage == Stage::Body ? Stage::Done : Stage::ChunkEnd;
        return true;
    }
    QByteArray line;
    if (!takeLine(line))
        return false;
    if (m_stage == Stage::ChunkSize) {
        const qsizetype extension = line.indexOf(';'); // a chunk may carry ";name=value" after its size
        bool valid = false;
        const qint64 size = (extension < 0 ? line : line.left(extension)).trimmed().toLongLong(&valid, 16);
        if (!valid || size < 0) {
            fail(ProtocolFailure, u"The server sent a broken chunked body"_s);
            return false;
        }
        m_remaining = size;
        m_stage = size == 0 ? Stage::Trailer : Stage::ChunkData;
    } else if (m_stage == Stage::ChunkEnd) {
        m_stage = Stage::ChunkSize;
    } else if (line.isEmpty()) {
        m_stage = Stage::Done; // the end of the trailer
    }
    return true;
}

// The next line of the input, without its line break; false when no whole line is there.
bool PlainHttpReply::takeLine(QByteArray &line)
{
    const qsizetype newline = m_input.indexOf('\n', m_inputPos);
    if (newline < 0)
        return false;
    line = m_input.sliced(m_inputPos, newline - m_inputPos);
    if (line.endsWith('\r'))
        line.chop(1);
    m_inputPos = newline + 1;
    return true;
}

void PlainHttpReply::connectionClosed()
{
    if (m_stage == Stage::Done)
        return;
    readSocket(); // whatever came with the end
    if (m_stage == Stage::Done || retryOnNewConnection())
        return;
    if (m_stage == Stage::Head) {
        fail(RemoteHostClosedError, u"The server closed the connection without an answer"_s);
        return;
    }
    // A body that runs to the end of the connection is complete now, as is one whose trailer was
    // cut; anything else keeps what came, marked as broken off.
    if (!(m_stage == Stage::Body && m_remaining < 0) && m_stage != Stage::Trailer)
        setError(RemoteHostClosedError, u"The server closed the connection before the whole answer was in"_s);
    finish();
}

void PlainHttpReply::socketError(QAbstractSocket::SocketError error)
{
    // The end of the connection is for connectionClosed to judge.
    if (error == QAbstractSocket::RemoteHostClosedError || m_stage == Stage::Done || retryOnNewConnection())
        return;
    fail(replyError(error), m_socket->errorString());
}

void PlainHttpReply::fail(NetworkError code, const QString &message)
{
    m_stage = Stage::Done; // an abort() from a receiver of errorOccurred has nothing left to do
    setError(code, message);
    emit errorOccurred(code);
    finish();
}

void PlainHttpReply::finish(bool reusable)
{
    m_stage = Stage::Done;
    releaseConnection(reusable);
    setFinished(true);
    emit finished();
}

QNetworkReply *WebAccessManager::createRequest(
    Operation operation, const QNetworkRequest &request, QIODevice *outgoingData)
{
    if (operation == GetOperation && request.url().scheme() == u"http"_s)
        return new PlainHttpReply(request, &m_pool, this);
    return QNetworkAccessManager::createRequest(operation, request, outgoingData);
}
