#pragma once

// The simulated controller: accepts the sender's connections, reads everything and answers
// nothing. Lines carry no terminator, so the bytes that arrive together form a burst, a pause
// ends it, and the burst is cut into lines by their layouts.

#include "protocol/linedecoder.h"

#include <QDateTime>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <map>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace lanvor {

class CodePage;

struct ReceivedLine
{
    DecodedLine line;
    QString peer; // address:port of the sender
    QDateTime time;
    QString listen = {}; // address:port it came in on, which tells the buses apart
};

// "127.0.0.1:5001", "[::1]:5001"; an IPv4-mapped address as IPv4.
QString endpointText(const QHostAddress &address, quint16 port);

class SimServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxConnections = 64;
    static constexpr int MaxBurstBytes = 4096;
    static constexpr int BurstGapMs = 100;

    // codePage must outlive the server.
    explicit SimServer(const CodePage &codePage, QObject *parent = nullptr);
    ~SimServer() override;

    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const;
    QHostAddress address() const;
    quint16 port() const;
    // Where it listens, as the lines, the log and the JSON name it; empty until listening.
    QString listenText() const { return m_listen; }
    int connectionCount() const { return int(m_connections.size()); }

Q_SIGNALS:
    void lineReceived(const lanvor::ReceivedLine &line);
    // Connections opened, closed and refused, with the reason.
    void logged(const QString &message);
    void connectionCountChanged(int count);

private:
    struct Connection;

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void endBurst(QTcpSocket *socket);
    void drop(QTcpSocket *socket, const QString &reason);
    void log(const QString &message);

    const CodePage &m_codePage;
    QTcpServer *m_server = nullptr;
    QString m_listen;
    std::map<QTcpSocket *, std::unique_ptr<Connection>> m_connections;
};

} // namespace lanvor

Q_DECLARE_METATYPE(lanvor::ReceivedLine)
