#include "link/controllerlink.h"

#include "link/socketerrors.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lanvor {

namespace {

int connectErrorNumber(const QTcpSocket &socket)
{
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return SocketError::ConnectionRefused;
    case QAbstractSocket::SocketTimeoutError:
        return SocketError::TimedOut;
    case QAbstractSocket::HostNotFoundError:
        return SocketError::HostNotFound;
    case QAbstractSocket::RemoteHostClosedError:
        return SocketError::ConnectionReset;
    case QAbstractSocket::NetworkError:
        // Qt folds both into NetworkError; its text still tells them apart.
        return socket.errorString().contains(QLatin1String("Host unreachable"), Qt::CaseInsensitive)
                   ? SocketError::HostUnreachable
                   : SocketError::NetworkUnreachable;
    case QAbstractSocket::SocketAccessError:
        return 10013;
    case QAbstractSocket::SocketResourceError:
        return 10055;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return 10049;
    default:
        return SocketError::ConnectionAborted;
    }
}

// A peer that reset the connection leaves the socket CLOSED; one that closed it politely leaves
// it waiting for our close.
bool wasReset(int fd)
{
    if (fd < 0)
        return false;
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return false;
    return info.tcpi_state == TCP_CLOSE;
}

} // namespace

ControllerLink::ControllerLink(QObject *parent)
    : QObject(parent)
{}

ControllerLink::~ControllerLink()
{
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    discardSocket(false);
}

QString ControllerLink::open(const QString &host, quint16 port)
{
    if (m_state == State::Connected)
        return {};
    close();
    m_host = host;
    m_port = port;
    if (host.isEmpty()) {
        Q_EMIT disconnected();
        return noAddressText();
    }
    setState(State::LookingUp);
    m_lookupId = QHostInfo::lookupHost(host, this, &ControllerLink::onLookedUp);
    return {};
}

void ControllerLink::close()
{
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    const bool wasConnected = m_state == State::Connected;
    if (wasConnected)
        Q_EMIT disconnected();
    discardSocket(wasConnected);
    setState(State::Closed);
}

qint64 ControllerLink::send(const QByteArray &line)
{
    if (m_state != State::Connected || !m_socket)
        return 0;
    const qint64 taken = m_socket->write(line);
    // Push it to the operating system now rather than on the next turn of the event loop.
    m_socket->flush();
    return taken;
}

qint64 ControllerLink::bytesPending() const
{
    return m_socket ? m_socket->bytesToWrite() : 0;
}

void ControllerLink::onLookedUp(const QHostInfo &info)
{
    if (info.lookupId() != m_lookupId)
        return;
    m_lookupId = -1;
    QHostAddress address;
    for (const QHostAddress &candidate : info.addresses()) {
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol) {
            address = candidate;
            break;
        }
    }
    if (address.isNull()) {
        const int number = info.error() == QHostInfo::UnknownError ? SocketError::TryAgain
                                                                   : SocketError::HostNotFound;
        setState(State::Closed);
        Q_EMIT disconnected();
        Q_EMIT failed(windowsSocketErrorText(number, QStringLiteral("ASync Lookup")));
        return;
    }
    auto *socket = new QTcpSocket(this);
    m_socket = socket;
    connect(socket, &QTcpSocket::connected, this, &ControllerLink::onSocketConnected);
    connect(socket, &QTcpSocket::errorOccurred, this, &ControllerLink::onSocketError);
    connect(socket, &QTcpSocket::disconnected, this, &ControllerLink::onSocketError);
    connect(socket, &QTcpSocket::bytesWritten, this, &ControllerLink::onBytesWritten);
    // The controller is not expected to answer; whatever it sends is dropped unread.
    connect(socket, &QTcpSocket::readyRead, this,
            [socket] { socket->skip(socket->bytesAvailable()); });
    setState(State::Connecting);
    socket->connectToHost(address, m_port);
}

void ControllerLink::onSocketConnected()
{
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_watchFd = ::dup(int(m_socket->socketDescriptor()));
    m_lossError.clear();
    setState(State::Connected);
    Q_EMIT connected();
}

void ControllerLink::onSocketError()
{
    if (!m_socket || sender() != m_socket)
        return;
    if (m_state == State::Connected) {
        connectionLost();
        return;
    }
    // The attempt failed: no disconnect notification, only the error.
    const int number = connectErrorNumber(*m_socket);
    discardSocket(false);
    setState(State::Closed);
    Q_EMIT failed(asyncSocketErrorText(number));
}

void ControllerLink::connectionLost()
{
    const bool reset =
        wasReset(m_watchFd) || m_socket->error() != QAbstractSocket::RemoteHostClosedError;
    const qint64 unsent = m_socket->bytesToWrite();
    if (unsent > 0)
        m_lossError = windowsSocketErrorText(SocketError::ConnectionReset, QStringLiteral("send"));
    else if (reset)
        m_lossError = asyncSocketErrorText(SocketError::ConnectionReset);
    else
        m_lossError.clear();
    discardSocket(false);
    setState(State::Closed);
    Q_EMIT disconnected();
    const QString error = m_lossError;
    if (!error.isEmpty())
        Q_EMIT failed(error);
    m_lossError.clear();
}

void ControllerLink::onBytesWritten()
{
    if (m_socket && m_socket->bytesToWrite() == 0)
        Q_EMIT allWritten();
}

void ControllerLink::discardSocket(bool flushFirst)
{
    if (m_watchFd >= 0) {
        ::close(m_watchFd);
        m_watchFd = -1;
    }
    QTcpSocket *socket = m_socket;
    m_socket = nullptr;
    if (!socket)
        return;
    socket->disconnect(this);
    if (flushFirst && socket->state() == QAbstractSocket::ConnectedState) {
        // A polite close: what is still queued goes out before the FIN.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
        if (socket->state() == QAbstractSocket::UnconnectedState)
            socket->deleteLater();
        return;
    }
    socket->abort();
    socket->deleteLater();
}

void ControllerLink::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

} // namespace lanvor
