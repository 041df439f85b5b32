#pragma once

// A connected TCP socket that only writes, on Qt Core alone: the link's bytes go out through it
// in order, whatever the peer sends is dropped unread, and the peer's close or reset is told
// apart. Qt Network's socket would do the same but costs every program that starts a link the
// loading of its libraries (Kerberos, proxy lookup, compression) before the first byte.

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

namespace lanvor {

class ConnectedSocket : public QObject
{
    Q_OBJECT
public:
    // Takes over fd, a connected non-blocking stream socket.
    explicit ConnectedSocket(int fd, QObject *parent = nullptr);
    // Closes the socket at once; what is still queued here is dropped.
    ~ConnectedSocket() override;

    // Queues the bytes and hands as many as the operating system takes at once. A write that
    // fails reports lost() before this returns.
    qint64 write(const QByteArray &bytes);
    // Bytes queued here that the operating system has not taken yet.
    qint64 bytesToWrite() const { return m_queue.size() - m_queueStart; }
    bool isOpen() const { return m_fd >= 0; }
    // Bytes the operating system has taken so far.
    qint64 bytesHandedOver() const { return m_handedOver; }
    // How many of those the peer's TCP has acknowledged: read again now while the socket is
    // open, else as last read while the connection was intact.
    qint64 bytesAcknowledged();

    // Signals nothing more; goes on sending what is queued, then closes and deletes itself.
    void closeAfterWriting();
    // Closes the socket now, dropping what is still queued.
    void abort();
    // Closes the socket now with a reset: what is queued here or in the system never goes.
    void reset();

Q_SIGNALS:
    // Some queued bytes reached the operating system.
    void bytesWritten();
    // The connection ended from the peer's side or by a failed write. reset: the peer reset it
    // (or the write failed), rather than closing it politely. The socket is closed by then,
    // and what was still queued stays counted in bytesToWrite().
    void lost(bool reset);

private:
    void writeQueued();
    void onReadable();
    void end(bool reset);
    void closeDescriptor();
    void readAcknowledged();

    int m_fd = -1;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_queue;
    qsizetype m_queueStart = 0; // bytes at the front of m_queue already handed over
    qint64 m_handedOver = 0;
    qint64 m_acknowledged = 0;
    bool m_closing = false;
    bool m_writing = false; // bytesWritten() is not emitted from within itself
};

} // namespace lanvor
