#include "link/controllerlink.h"

#include "link/connectedsocket.h"
#include "link/hostresolver.h"
#include "link/socketerrors.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lanvor {

ControllerLink::ControllerLink(QObject *parent)
    : QObject(parent)
    , m_resolver(systemHostResolver())
{}

ControllerLink::~ControllerLink()
{
    abandonAttempt();
    discardSocket(false);
}

void ControllerLink::setHostResolver(HostResolver *resolver)
{
    m_resolver = resolver ? resolver : systemHostResolver();
}

QString ControllerLink::open(const QString &hostText, quint16 port)
{
    if (m_state == State::Connected)
        return {};
    close();
    // Blanks around a typed or pasted host are never part of it.
    const QString host = hostText.trimmed();
    m_host = host;
    m_port = port;
    if (host.isEmpty()) {
        Q_EMIT disconnected();
        return noAddressText();
    }
    m_pendingFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_pendingFd < 0)
        return QStringLiteral("Can't create new socket");
    const quint64 attempt = ++m_attempt;
    setState(State::LookingUp);
    // Only the answer to this attempt counts; a later open() or close() makes it stale.
    auto answer = [this, attempt](const HostLookupResult &result) {
        if (attempt == m_attempt && m_state == State::LookingUp)
            onLookedUp(result);
    };
    if (const auto address = numericIPv4Address(host)) {
        // The address is the answer; it still arrives like a lookup's, after open() returns.
        QTimer::singleShot(0, this, [answer, address = *address] { answer({address, 0}); });
    } else if (isAddressLiteral(host)) {
        // An IPv6 address: nothing an IPv4 lookup could find, and nothing to ask a server about.
        QTimer::singleShot(0, this, [answer] {
            answer({std::nullopt, SocketError::HostNotFound});
        });
    } else {
        m_lookupId = m_resolver->lookup(host, this, answer);
    }
    return {};
}

void ControllerLink::close()
{
    end(true);
}

void ControllerLink::abort()
{
    end(false);
}

void ControllerLink::end(bool flush)
{
    abandonAttempt();
    const bool wasConnected = m_state == State::Connected;
    if (wasConnected)
        Q_EMIT disconnected();
    readAcknowledged();
    if (!flush && m_socket)
        m_socket->reset();
    discardSocket(wasConnected && flush);
    setState(State::Closed);
}

qint64 ControllerLink::send(const QByteArray &line)
{
    if (m_state != State::Connected || !m_socket)
        return 0;
    // Handed to the operating system now rather than on the next turn of the event loop.
    const qint64 taken = m_socket->write(line);
    if (taken > 0)
        m_bytesTaken += taken;
    return taken;
}

qint64 ControllerLink::bytesPending() const
{
    return m_socket ? m_socket->bytesToWrite() : 0;
}

qint64 ControllerLink::bytesAcknowledged()
{
    readAcknowledged();
    return m_bytesAcknowledged;
}

void ControllerLink::readAcknowledged()
{
    if (m_socket)
        m_bytesAcknowledged = qMax(m_bytesAcknowledged, m_socket->bytesAcknowledged());
}

void ControllerLink::onLookedUp(const HostLookupResult &result)
{
    m_lookupId = -1;
    if (!result.address) {
        abandonAttempt();
        setState(State::Closed);
        Q_EMIT disconnected();
        Q_EMIT failed(windowsSocketErrorText(result.errorNumber, QStringLiteral("ASync Lookup")));
        return;
    }
    startConnect(*result.address);
}

void ControllerLink::startConnect(quint32 address)
{
    setState(State::Connecting);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(m_port);
    target.sin_addr.s_addr = htonl(address);
    if (::connect(m_pendingFd, reinterpret_cast<const sockaddr *>(&target), sizeof target) == 0) {
        adoptConnectedSocket();
        return;
    }
    if (errno != EINPROGRESS) {
        // Refused at once by the socket layer, before anything went on the wire.
        const int number = socketErrorFromErrno(errno);
        abandonAttempt();
        setState(State::Closed);
        Q_EMIT disconnected();
        Q_EMIT failed(windowsSocketErrorText(number, QStringLiteral("connect")));
        return;
    }
    // One attempt: it ends when the operating system answers or gives up, with no timer of ours.
    m_connectNotifier = new QSocketNotifier(m_pendingFd, QSocketNotifier::Write, this);
    connect(m_connectNotifier, &QSocketNotifier::activated, this, &ControllerLink::onConnectReady);
}

void ControllerLink::onConnectReady()
{
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_pendingFd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error == 0) {
        adoptConnectedSocket();
        return;
    }
    // The attempt failed: no disconnect notification, only the error.
    abandonAttempt();
    setState(State::Closed);
    Q_EMIT failed(asyncSocketErrorText(socketErrorFromErrno(error)));
}

void ControllerLink::adoptConnectedSocket()
{
    delete m_connectNotifier;
    m_connectNotifier = nullptr;
    const int fd = m_pendingFd;
    m_pendingFd = -1;
    auto *socket = new ConnectedSocket(fd, this);
    m_socket = socket;
    connect(socket, &ConnectedSocket::lost, this, &ControllerLink::connectionLost);
    connect(socket, &ConnectedSocket::bytesWritten, this, &ControllerLink::onBytesWritten);
    m_lossError.clear();
    ++m_connectionId;
    m_bytesTaken = 0;
    m_bytesAcknowledged = 0;
    setState(State::Connected);
    Q_EMIT connected();
}

void ControllerLink::connectionLost(bool reset)
{
    if (!m_socket || m_state != State::Connected)
        return;
    // The socket took its last reading before it closed; a reset's is not among them.
    readAcknowledged();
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

void ControllerLink::abandonAttempt()
{
    ++m_attempt;
    if (m_lookupId >= 0) {
        m_resolver->abort(m_lookupId);
        m_lookupId = -1;
    }
    delete m_connectNotifier;
    m_connectNotifier = nullptr;
    if (m_pendingFd >= 0) {
        ::close(m_pendingFd);
        m_pendingFd = -1;
    }
}

void ControllerLink::discardSocket(bool flushFirst)
{
    ConnectedSocket *socket = m_socket;
    m_socket = nullptr;
    if (!socket)
        return;
    socket->disconnect(this);
    if (flushFirst && socket->isOpen()) {
        // A polite close: what is still queued goes out before the FIN.
        socket->closeAfterWriting();
        return;
    }
    // Later: this may run while the socket is reporting its loss.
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
