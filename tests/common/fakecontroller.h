#pragma once

// Plays the access controller in tests: listens on a free loopback port, keeps every byte that
// arrives with the time it arrived, and can close or reset the connection from its side.

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

struct ArrivedChunk
{
    qint64 atMs;
    QByteArray bytes;
};

class FakeController : public QObject
{
public:
    FakeController()
    {
        server.listen(QHostAddress::LocalHost, 0);
        clock.start();
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                ++connections;
                peer = socket;
                if (paused)
                    socket->setReadBufferSize(1);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    if (paused)
                        return;
                    const QByteArray bytes = socket->readAll();
                    received += bytes;
                    chunks.append({clock.elapsed(), bytes});
                });
            }
        });
    }

    quint16 port() const { return server.serverPort(); }

    bool waitForPeer(int timeoutMs = 5000)
    {
        return QTest::qWaitFor([this] { return !peer.isNull(); }, timeoutMs);
    }
    bool waitForBytes(qsizetype count, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return received.size() >= count; }, timeoutMs);
    }

    // Stop reading, so the sender's side fills up; resume() drains what has piled up. Before a
    // connection, it takes nothing from the start.
    void pause()
    {
        paused = true;
        if (peer)
            peer->setReadBufferSize(1);
    }
    void resume()
    {
        paused = false;
        peer->setReadBufferSize(0);
        const QByteArray bytes = peer->readAll();
        received += bytes;
        chunks.append({clock.elapsed(), bytes});
    }

    // The smallest window and segments the system allows for connections still to come, so a
    // sender that is not read from holds tens of kilobytes in the system, not megabytes.
    void narrowWindow()
    {
        const int fd = int(server.socketDescriptor());
        const int smallest = 1;
        const int segment = 536;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
        ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
    }

    void closePeer() { peer->close(); }
    // SO_LINGER 0: the close sends a reset instead of a FIN.
    void resetPeer()
    {
        linger option{1, 0};
        ::setsockopt(int(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &option, sizeof option);
        peer->abort();
    }

    // A port on which nothing listens.
    static quint16 closedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return port;
    }

    QTcpServer server;
    QPointer<QTcpSocket> peer;
    QByteArray received;
    QList<ArrivedChunk> chunks;
    QElapsedTimer clock;
    int connections = 0;
    bool paused = false;
};
