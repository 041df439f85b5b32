#include "link/connectedsocket.h"

#include <QSocketNotifier>

#include <cerrno>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lanvor {

namespace {

// A peer that reset the connection leaves the socket CLOSED; one that closed it politely leaves
// it waiting for our close.
bool wasReset(int fd)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return false;
    return info.tcpi_state == TCP_CLOSE;
}

// Established, or closed by the peer only: the peer's acknowledgements still count.
bool isIntact(int fd)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return false;
    return info.tcpi_state == TCP_ESTABLISHED || info.tcpi_state == TCP_CLOSE_WAIT;
}

// Compacting the queue only when the sent part is large keeps each byte copied about once.
constexpr qsizetype CompactAtBytes = 64 * 1024;

} // namespace

ConnectedSocket::ConnectedSocket(int fd, QObject *parent)
    : QObject(parent)
    , m_fd(fd)
    , m_readNotifier(new QSocketNotifier(fd, QSocketNotifier::Read, this))
    , m_writeNotifier(new QSocketNotifier(fd, QSocketNotifier::Write, this))
{
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_writeNotifier->setEnabled(false);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &ConnectedSocket::onReadable);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &ConnectedSocket::writeQueued);
}

ConnectedSocket::~ConnectedSocket()
{
    closeDescriptor();
}

qint64 ConnectedSocket::write(const QByteArray &bytes)
{
    if (m_fd < 0)
        return -1;
    if (m_queueStart >= CompactAtBytes && m_queueStart * 2 >= m_queue.size()) {
        m_queue.remove(0, m_queueStart);
        m_queueStart = 0;
    }
    m_queue += bytes;
    writeQueued();
    return bytes.size();
}

void ConnectedSocket::closeAfterWriting()
{
    m_closing = true;
    disconnect(this, &ConnectedSocket::bytesWritten, nullptr, nullptr);
    disconnect(this, &ConnectedSocket::lost, nullptr, nullptr);
    if (bytesToWrite() == 0 || m_fd < 0) {
        closeDescriptor();
        deleteLater();
    }
}

void ConnectedSocket::abort()
{
    closeDescriptor();
    m_queue.clear();
    m_queueStart = 0;
}

void ConnectedSocket::reset()
{
    if (m_fd >= 0) {
        const linger option{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &option, sizeof option);
    }
    abort();
}

qint64 ConnectedSocket::bytesAcknowledged()
{
    readAcknowledged();
    return m_acknowledged;
}

void ConnectedSocket::readAcknowledged()
{
    if (m_fd < 0)
        return;
    // What the system holds that the peer has not acknowledged. A reset empties that queue, so a
    // reading counts only when the connection is still intact after it was taken.
    int unacknowledged = 0;
    if (::ioctl(m_fd, SIOCOUTQ, &unacknowledged) != 0 || !isIntact(m_fd))
        return;
    m_acknowledged = qMax(m_acknowledged, m_handedOver - unacknowledged);
}

void ConnectedSocket::writeQueued()
{
    qint64 written = 0;
    while (m_fd >= 0 && bytesToWrite() > 0) {
        const ssize_t n =
            ::send(m_fd, m_queue.constData() + m_queueStart, size_t(bytesToWrite()), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            end(true);
            return;
        }
        m_queueStart += n;
        m_handedOver += n;
        written += n;
    }
    if (m_fd < 0)
        return;
    if (bytesToWrite() == 0) {
        m_queue.clear();
        m_queueStart = 0;
    }
    m_writeNotifier->setEnabled(bytesToWrite() > 0);
    if (m_closing) {
        if (bytesToWrite() == 0) {
            closeDescriptor();
            deleteLater();
        }
        return;
    }
    if (written > 0 && !m_writing) {
        m_writing = true;
        Q_EMIT bytesWritten();
        m_writing = false;
    }
}

void ConnectedSocket::onReadable()
{
    // Nothing the peer sends is for us; reading it on keeps the close a polite one. A peer that
    // keeps sending gets a bounded share of each turn of the event loop, never all of it.
    char scratch[4096];
    for (int reads = 0; reads < 16; ++reads) {
        const ssize_t n = ::recv(m_fd, scratch, sizeof scratch, 0);
        if (n > 0)
            continue;
        if (n == 0) {
            end(wasReset(m_fd));
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        end(true);
        return;
    }
}

void ConnectedSocket::end(bool reset)
{
    closeDescriptor();
    if (m_closing) {
        deleteLater();
        return;
    }
    Q_EMIT lost(reset);
}

void ConnectedSocket::closeDescriptor()
{
    if (m_fd < 0)
        return;
    readAcknowledged();
    // Either notifier may be the one whose signal is running now: it goes once that is over.
    for (QSocketNotifier *notifier : {m_readNotifier, m_writeNotifier}) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
    ::close(m_fd);
    m_fd = -1;
}

} // namespace lanvor
