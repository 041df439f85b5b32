#pragma once

// The one TCP connection to the access controller. It only writes: every byte handed to send()
// is kept and delivered in order, and a connection lost with bytes still unsent is reported,
// never dropped silently. All socket errors become their operator-facing texts here.
//
// A click makes exactly one connect attempt: a dotted address is used as it stands, a name is
// looked up forward first, and the attempt ends when the operating system gives up on it.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QSocketNotifier;

namespace lanvor {

class ConnectedSocket;
class HostResolver;
struct HostLookupResult;

class ControllerLink : public QObject
{
    Q_OBJECT
public:
    enum class State { Closed, LookingUp, Connecting, Connected };
    Q_ENUM(State)

    explicit ControllerLink(QObject *parent = nullptr);
    ~ControllerLink() override;

    // Where names are looked up; the system's name service unless set. Not owned.
    void setHostResolver(HostResolver *resolver);

    // Starts an attempt and returns at once. An earlier attempt still under way is given up and
    // reports nothing. Returns the error text of a failure known at once (an empty host, no
    // socket), else an empty text; all later outcomes arrive as signals.
    QString open(const QString &host, quint16 port);
    // When connected: disconnected() first, then the connection ends (unsent bytes still go out).
    // Otherwise gives up any attempt silently.
    void close();
    // As close(), but the connection is reset at once: bytes not yet delivered never go.
    void abort();
    // Hands the bytes over unchanged, nothing added. Returns how many were taken: 0 when not
    // connected (nothing is sent and nothing is reported).
    qint64 send(const QByteArray &line);

    State state() const { return m_state; }
    bool isConnected() const { return m_state == State::Connected; }
    // Tells connections apart: a new number for every connection made, 0 while there is none.
    quint64 connectionId() const { return isConnected() ? m_connectionId : 0; }
    // Bytes taken by send() that the operating system has not accepted yet.
    qint64 bytesPending() const;
    // The connection the counts below belong to: the one now, or once lost the last one; 0 before
    // the first.
    quint64 countedConnectionId() const { return m_connectionId; }
    // Bytes of that connection taken by send(), ever growing.
    qint64 bytesTaken() const { return m_bytesTaken; }
    // How many of those the controller's TCP has acknowledged. Read from the system now while
    // connected; once the connection is lost, the last reading taken while it was intact (a
    // reset empties the system's queue, which must never read as delivered).
    qint64 bytesAcknowledged();
    QString host() const { return m_host; }
    quint16 port() const { return m_port; }
    // Set while the link is reporting a lost connection; empty when the loss was a plain close.
    QString lossErrorText() const { return m_lossError; }

Q_SIGNALS:
    void stateChanged(lanvor::ControllerLink::State state);
    void connected();
    void disconnected();
    void failed(const QString &errorText);
    // Every byte handed to send() has reached the operating system.
    void allWritten();

private:
    void onLookedUp(const HostLookupResult &result);
    void startConnect(quint32 address);
    void onConnectReady();
    void adoptConnectedSocket();
    void failAttempt(int errorNumber, const QString &api);
    void onBytesWritten();
    void connectionLost(bool reset);
    void abandonAttempt();
    void discardSocket(bool flushFirst);
    void end(bool flush);
    void readAcknowledged();
    void setState(State state);

    HostResolver *m_resolver = nullptr;
    State m_state = State::Closed;
    QString m_host;
    quint16 m_port = 0;
    int m_lookupId = -1;
    int m_pendingFd = -1; // the attempt's own socket until it is connected
    QSocketNotifier *m_connectNotifier = nullptr;
    QPointer<ConnectedSocket> m_socket;
    quint64 m_connectionId = 0;
    qint64 m_bytesTaken = 0;
    qint64 m_bytesAcknowledged = 0;
    quint64 m_attempt = 0;
    QString m_lossError;
};

} // namespace lanvor
