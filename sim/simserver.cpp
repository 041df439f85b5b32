/*
 * Accepts TCP connections, gathers each one's bytes into bursts and emits the lines decoded from
 * them. onReadyRead() collects bytes and restarts a timer; when that runs out, endBurst() decodes
 * what has gathered. Every accepted connection that closes while the server lives ends in drop(),
 * which flushes the last burst, forgets the connection and logs why. The handlers find their
 * connection by looking the socket up in m_connections, so a late call for a dropped one does
 * nothing.
 */
#include "sim/simserver.h"

#include "protocol/codepage.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

namespace lanvor {

QString endpointText(const QHostAddress &address, quint16 port)
{
    QHostAddress shown = address;
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        shown = QHostAddress(v4);
    const QString host = shown.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + shown.toString() + QLatin1Char(']')
                             : shown.toString();
    return host + QLatin1Char(':') + QString::number(port);
}

struct SimServer::Connection
{
    QString peer;
    QByteArray burst;
    QTimer gap;
    qint64 bytesReceived = 0;
    qint64 lines = 0;
    // Set when the socket reports an error and read when it reaches the unconnected state, to
    // become the logged reason.
    QString error;
};

SimServer::SimServer(const CodePage &codePage, QObject *parent)
    : QObject(parent)
    , m_codePage(codePage)
    , m_server(new QTcpServer(this))
{
    qRegisterMetaType<ReceivedLine>();
    connect(m_server, &QTcpServer::newConnection, this, &SimServer::onNewConnection);
}

SimServer::~SimServer()
{
    // Closing the sockets here, not as the server's children later, keeps their last signals
    // away from a half-destroyed object.
    for (auto &[socket, connection] : m_connections) {
        // Deleting an open socket changes its state, which would call drop() and remove entries
        // from the map this loop is walking.
        socket->disconnect(this);
        delete socket;
    }
}

bool SimServer::listen(const QHostAddress &address, quint16 port)
{
    if (!m_server->listen(address, port))
        return false;
    // Asked of the server rather than taken from the arguments, so that port 0 becomes the port
    // really assigned.
    m_listen = endpointText(m_server->serverAddress(), m_server->serverPort());
    return true;
}

QString SimServer::errorString() const
{
    return m_server->errorString();
}

QHostAddress SimServer::address() const
{
    return m_server->serverAddress();
}

quint16 SimServer::port() const
{
    return m_server->serverPort();
}

void SimServer::onNewConnection()
{
    // One newConnection signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        const QString peer = endpointText(socket->peerAddress(), socket->peerPort());
        if (connectionCount() >= MaxConnections) {
            // An orderly close rather than a reset, so the sender sees a plain end of connection.
            log(QStringLiteral("%1: refused, %2 connections are open already on %3")
                    .arg(peer)
                    .arg(MaxConnections)
                    .arg(m_listen));
            connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromHost();
            // A socket that is already closed may not emit disconnected any more, so it is
            // scheduled for deletion here. A second deleteLater() does no harm.
            if (socket->state() == QAbstractSocket::UnconnectedState)
                socket->deleteLater();
            continue;
        }

        auto connection = std::make_unique<Connection>();
        connection->peer = peer;
        connection->gap.setSingleShot(true);
        connection->gap.setInterval(BurstGapMs);
        connect(&connection->gap, &QTimer::timeout, this, [this, socket] { endBurst(socket); });
        // Qt's own buffer stays small; what does not fit waits in the kernel.
        socket->setReadBufferSize(MaxBurstBytes + 1);
        connect(socket, &QIODevice::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QAbstractSocket::errorOccurred, this,
                [this, socket](QAbstractSocket::SocketError error) {
                    auto it = m_connections.find(socket);
                    // The peer closing its end is the normal finish, not an error worth reporting.
                    if (it != m_connections.end() &&
                        error != QAbstractSocket::RemoteHostClosedError)
                        it->second->error = socket->errorString();
                });
        connect(socket, &QAbstractSocket::stateChanged, this,
                [this, socket](QAbstractSocket::SocketState state) {
                    if (state == QAbstractSocket::UnconnectedState) {
                        auto it = m_connections.find(socket);
                        if (it != m_connections.end())
                            drop(socket, it->second->error);
                    }
                });
        // Stored before the log and the signal, so that both count it, and before onReadyRead(),
        // which has to find it.
        m_connections.emplace(socket, std::move(connection));
        log(QStringLiteral("%1: connected (%2 open on %3)")
                .arg(peer)
                .arg(connectionCount())
                .arg(m_listen));
        Q_EMIT connectionCountChanged(connectionCount());
        // Bytes may have come with the connection itself.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void SimServer::onReadyRead(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection &connection = *it->second;
    while (socket->bytesAvailable() > 0) {
        // Reads at most one byte past the limit, enough to notice an overrun: with 4000 bytes
        // held, up to 97 more.
        const QByteArray chunk = socket->read(MaxBurstBytes + 1 - connection.burst.size());
        if (chunk.isEmpty())
            break;
        connection.burst += chunk;
        connection.bytesReceived += chunk.size();
        if (connection.burst.size() > MaxBurstBytes) {
            // No line is that long: whatever this peer is, it is not a sender to wait for.
            connection.burst.clear();
            drop(socket, QStringLiteral("more than %1 bytes without a pause").arg(MaxBurstBytes));
            return;
        }
    }
    // Restarts with each arrival, so a burst ends 100 ms after its last bytes, not its first.
    connection.gap.start();
}

void SimServer::endBurst(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection &connection = *it->second;
    connection.gap.stop();
    // The burst is taken out and the peer copied before any signal goes out, so the loop below no
    // longer touches the connection, even if a receiver causes it to be dropped.
    const QByteArray burst = std::exchange(connection.burst, QByteArray());
    if (burst.isEmpty())
        return;
    const QString peer = connection.peer;
    const QDateTime now = QDateTime::currentDateTime();
    const QList<DecodedLine> lines = decodeBurst(burst, m_codePage);
    connection.lines += lines.size();
    for (const DecodedLine &line : lines)
        Q_EMIT lineReceived(ReceivedLine{line, peer, now, m_listen});
}

void SimServer::drop(QTcpSocket *socket, const QString &reason)
{
    // A close ends the burst as a pause would.
    endBurst(socket);
    // The extracted node keeps the connection alive for the log below, while the map, and so the
    // count, is already without it. A nested or repeated call finds nothing and returns.
    auto node = m_connections.extract(socket);
    if (node.empty())
        return;
    const Connection &connection = *node.mapped();
    // Comes before abort(), whose state change would otherwise call back into drop().
    socket->disconnect(this);
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->abort();
    // Deferred because drop() may be running inside one of this socket's own signals.
    socket->deleteLater();

    QString how;
    if (!reason.isEmpty())
        how = QStringLiteral("closed: %1").arg(reason);
    else if (connection.bytesReceived == 0)
        how = QStringLiteral("closed without sending anything");
    else
        how = QStringLiteral("closed after %1 line(s)").arg(connection.lines);
    log(QStringLiteral("%1: %2 (%3 open on %4)")
            .arg(connection.peer, how)
            .arg(connectionCount())
            .arg(m_listen));
    Q_EMIT connectionCountChanged(connectionCount());
}

void SimServer::log(const QString &message)
{
    Q_EMIT logged(message);
}

} // namespace lanvor
