// The server in-process, with the test as the sender on raw sockets: bursts, closes, and the
// limits that keep a misbehaving peer from hurting it.

#include "protocol/codepage.h"
#include "protocol/commandline.h"
#include "sim/lineformat.h"
#include "sim/simserver.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

using namespace lanvor;

namespace {

// The address put in nearly every line sent here; linesKeepTheirPeer() adds a second one, 02/2,
// for its other client.
const Address Reader01{"01", "1"};

// The client's own end of the connection is what the server sees as the peer, so this builds the
// "address:port" text that the server's lines and log entries are matched against. Call it while
// the socket is connected: Qt clears the local address and port once the socket has closed.
QString localPeer(const QTcpSocket &socket)
{
    return socket.localAddress().toString() + QLatin1Char(':') +
           QString::number(socket.localPort());
}

// Flattens the recorded emissions into their first argument, the log text.
QStringList logged(const QSignalSpy &spy)
{
    QStringList messages;
    for (const QList<QVariant> &args : spy)
        messages << args.at(0).toString();
    return messages;
}

// Matches substrings, so a caller may leave off the tail of an entry: "closed after 1 line(s)"
// also matches when an open count follows. An empty list gives false.
bool anyContains(const QStringList &messages, const QString &part)
{
    return std::any_of(messages.begin(), messages.end(),
                       [&](const QString &m) { return m.contains(part); });
}

} // namespace

// Qt Test runs init() and cleanup() around each test function, and around each data row, so every
// case gets its own server on its own port. Server and clients share one thread: nothing arrives
// until the event loop turns, which is why the tests wait through QSignalSpy::wait() or the QTRY_
// macros. Spies are set up before the write or close whose effect they must record.
class TestSimServer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void decodesWhatArrivesTogether_data();
    void decodesWhatArrivesTogether();
    void linesKeepTheirPeer();
    void eachBusNamesItsListeningAddress();
    void closeEndsTheBurst();
    void silentPeerIsLogged();
    void overlongBurstClosesTheConnection();
    void refusesThe65thConnection();

private:
    std::unique_ptr<QTcpSocket> connectClient();

    // Declared before the server, so that it is also destroyed after it if cleanup() has not
    // already reset both.
    std::unique_ptr<CodePage> m_codePage;
    std::unique_ptr<SimServer> m_server;
};

void TestSimServer::init()
{
    m_codePage = std::make_unique<CodePage>(QStringLiteral("CP936"));
    m_server = std::make_unique<SimServer>(*m_codePage);
    // Port 0 lets the system pick a free port, which connectClient() reads back through port().
    QVERIFY2(m_server->listen(QHostAddress::LocalHost, 0), qPrintable(m_server->errorString()));
}

void TestSimServer::cleanup()
{
    // The reverse order of init(): the code page must outlive the server that was built from it.
    m_server.reset();
    m_codePage.reset();
}

// Returns a connected socket owned by the caller, or null when no connection comes about within
// five seconds, so each caller verifies the result before using it. Success only means that the
// TCP connection stands; a client the server is about to refuse gets this far too.
std::unique_ptr<QTcpSocket> TestSimServer::connectClient()
{
    // Waiting in the event loop, not blocking, so the server keeps accepting meanwhile.
    auto socket = std::make_unique<QTcpSocket>();
    QSignalSpy connected(socket.get(), &QAbstractSocket::connected);
    socket->connectToHost(QHostAddress::LocalHost, m_server->port());
    if (!connected.wait(5000))
        return nullptr;
    return socket;
}

// Each row gives the bytes of one write and the command names expected from it, in order. The
// column names must match those fetched in the test.
void TestSimServer::decodesWhatArrivesTogether_data()
{
    QTest::addColumn<QByteArray>("burst");
    QTest::addColumn<QStringList>("commands");

    QTest::newRow("one message") << setMessageLine(Reader01, "Welcome") << QStringList{"message"};
    QTest::newRow("title and its mode in one write")
        << setTitleLine(Reader01, "ORVEN") + setModeLine(Reader01, 1)
        << QStringList{"title", "mode"};
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end. The 12 bytes are two binary ones, a space, seven letters and CR LF.
    QTest::newRow("garbage") << QByteArray("\x00\xff garbage\r\n", 12) << QStringList{"unknown"};
}

void TestSimServer::decodesWhatArrivesTogether()
{
    QFETCH(QByteArray, burst);
    QFETCH(QStringList, commands);

    QSignalSpy lines(m_server.get(), &SimServer::lineReceived);
    auto client = connectClient();
    QVERIFY(client);
    client->write(burst);
    // One write can give several lines, so this waits for the expected number; the title and mode
    // row needs two.
    QTRY_COMPARE(lines.size(), commands.size());

    QStringList got;
    QByteArray raw;
    for (const QList<QVariant> &args : lines) {
        const auto received = args.at(0).value<ReceivedLine>();
        got << commandName(received.line);
        raw += received.line.raw;
    }
    QCOMPARE(got, commands);
    // The raw parts joined together must equal the burst, which shows that no byte was lost,
    // repeated or moved between lines.
    QCOMPARE(raw, burst);
}

void TestSimServer::linesKeepTheirPeer()
{
    QSignalSpy lines(m_server.get(), &SimServer::lineReceived);
    auto first = connectClient();
    auto second = connectClient();
    QVERIFY(first && second);
    first->write(showMessageLine(Reader01, "one"));
    second->write(showMessageLine({"02", "2"}, "two"));
    QTRY_COMPARE(lines.size(), 2);

    // The two sockets may be read in either order, so the texts are looked up by peer, not by
    // position. Were both lines given the same peer, the second insert would replace the first and
    // a comparison below would fail.
    QMap<QString, QString> textByPeer;
    for (const QList<QVariant> &args : lines) {
        const auto received = args.at(0).value<ReceivedLine>();
        textByPeer.insert(received.peer, received.line.text);
    }
    QCOMPARE(textByPeer.value(localPeer(*first)), QStringLiteral("one"));
    QCOMPARE(textByPeer.value(localPeer(*second)), QStringLiteral("two"));
}

// Two listeners, as for two buses, both sent 01/1: every line and every log entry says which
// listening address it belongs to.
void TestSimServer::eachBusNamesItsListeningAddress()
{
    // A local object, so it is gone before cleanup() drops the code page that both servers were
    // built from.
    SimServer second(*m_codePage);
    QVERIFY2(second.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0),
             qPrintable(second.errorString()));
    const QString firstListen = QStringLiteral("127.0.0.1:%1").arg(m_server->port());
    const QString secondListen = QStringLiteral("127.0.0.2:%1").arg(second.port());
    QCOMPARE(m_server->listenText(), firstListen);
    QCOMPARE(second.listenText(), secondListen);

    QSignalSpy firstLines(m_server.get(), &SimServer::lineReceived);
    QSignalSpy secondLines(&second, &SimServer::lineReceived);
    QSignalSpy firstLog(m_server.get(), &SimServer::logged);
    QSignalSpy secondLog(&second, &SimServer::logged);
    auto toFirst = connectClient();
    QVERIFY(toFirst);
    // connectClient() only reaches m_server, so the client of the second server is connected by
    // hand.
    QTcpSocket toSecond;
    QSignalSpy connected(&toSecond, &QAbstractSocket::connected);
    toSecond.connectToHost(QHostAddress(QStringLiteral("127.0.0.2")), second.port());
    QVERIFY(connected.wait(5000));
    toFirst->write(setMessageLine(Reader01, "one"));
    toSecond.write(setMessageLine(Reader01, "two"));
    QTRY_COMPARE(firstLines.size(), 1);
    QTRY_COMPARE(secondLines.size(), 1);

    const auto one = firstLines.at(0).at(0).value<ReceivedLine>();
    const auto two = secondLines.at(0).at(0).value<ReceivedLine>();
    QCOMPARE(one.listen, firstListen);
    QCOMPARE(two.listen, secondListen);
    QCOMPARE(two.line.text, QStringLiteral("two"));
    // Pins "listen" as the last field of the JSON object.
    QVERIFY(jsonLine(two).endsWith(",\"listen\":\"" + secondListen.toUtf8() + "\"}"));
    QVERIFY2(anyContains(logged(firstLog),
                         localPeer(*toFirst) +
                             QStringLiteral(": connected (1 open on %1)").arg(firstListen)),
             qPrintable(logged(firstLog).join(u'\n')));
    // Each server counts its own connections: both report 1 open, although two exist in total.
    QVERIFY2(anyContains(logged(secondLog),
                         localPeer(toSecond) +
                             QStringLiteral(": connected (1 open on %1)").arg(secondListen)),
             qPrintable(logged(secondLog).join(u'\n')));
    toSecond.disconnectFromHost();
    QTRY_VERIFY(
        anyContains(logged(secondLog),
                    QStringLiteral("closed after 1 line(s) (0 open on %1)").arg(secondListen)));
}

// A sender that writes its line and closes at once still gets its line read.
void TestSimServer::closeEndsTheBurst()
{
    QSignalSpy lines(m_server.get(), &SimServer::lineReceived);
    QSignalSpy log(m_server.get(), &SimServer::logged);
    auto client = connectClient();
    QVERIFY(client);
    client->write(setInstallLine(Reader01, "Office"));
    // Qt sends what is still waiting to be written before it closes, so the line goes out ahead of
    // the close.
    client->disconnectFromHost();
    QTRY_COMPARE(lines.size(), 1);
    QCOMPARE(lines.at(0).at(0).value<ReceivedLine>().line.text, QStringLiteral("Office"));
    QTRY_VERIFY(anyContains(logged(log), QStringLiteral("closed after 1 line(s)")));
    QCOMPARE(m_server->connectionCount(), 0);
}

void TestSimServer::silentPeerIsLogged()
{
    QSignalSpy lines(m_server.get(), &SimServer::lineReceived);
    QSignalSpy log(m_server.get(), &SimServer::logged);
    auto client = connectClient();
    QVERIFY(client);
    // The client can be connected before the server has accepted it. Without this wait, the count
    // would still be 0 and the check for 0 below could pass before the server had seen the peer at
    // all.
    QTRY_COMPARE(m_server->connectionCount(), 1);
    // Taken before the close, which clears the socket's local address and port.
    const QString peer = localPeer(*client);
    client->disconnectFromHost();
    QTRY_COMPARE(m_server->connectionCount(), 0);
    QVERIFY(anyContains(logged(log), peer + QStringLiteral(": closed without sending anything")));
    QCOMPARE(lines.size(), 0);
}

void TestSimServer::overlongBurstClosesTheConnection()
{
    QSignalSpy lines(m_server.get(), &SimServer::lineReceived);
    QSignalSpy log(m_server.get(), &SimServer::logged);
    auto client = connectClient();
    QVERIFY(client);
    QSignalSpy closed(client.get(), &QAbstractSocket::disconnected);
    // Whole lines, so only the length is wrong with this burst.
    QByteArray flood;
    // Stops at the first whole line that takes the size past the limit, so the burst is over it by
    // at least one byte and at most one line.
    while (flood.size() <= SimServer::MaxBurstBytes)
        flood += setMessageLine(Reader01, "flood");
    client->write(flood);
    QVERIFY(closed.wait(5000));
    QVERIFY(
        anyContains(logged(log), QStringLiteral("closed: more than 4096 bytes without a pause")));
    // No part of the burst may come out, not even the complete lines within the limit.
    QCOMPARE(lines.size(), 0);
    QCOMPARE(m_server->connectionCount(), 0);

    // The server itself carries on.
    auto next = connectClient();
    QVERIFY(next);
    next->write(setModeLine(Reader01, 2));
    // The flood gave no lines, so the one counted here is from the new client.
    QTRY_COMPARE(lines.size(), 1);
}

void TestSimServer::refusesThe65thConnection()
{
    QSignalSpy log(m_server.get(), &SimServer::logged);
    // Owns the sockets for the whole test; destroying one would close its connection and free a
    // place.
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < SimServer::MaxConnections; ++i) {
        clients.push_back(connectClient());
        QVERIFY(clients.back());
    }
    // The server must have accepted them all before the extra client comes, or that client might
    // not be the one over the limit.
    QTRY_COMPARE(m_server->connectionCount(), SimServer::MaxConnections);

    auto extra = connectClient();
    QVERIFY(extra);
    const QString extraPeer = localPeer(*extra);
    QSignalSpy extraClosed(extra.get(), &QAbstractSocket::disconnected);
    QVERIFY(extraClosed.wait(5000));
    // Closed in order, not reset.
    QCOMPARE(extra->error(), QAbstractSocket::RemoteHostClosedError);
    QVERIFY(anyContains(logged(log), extraPeer + QStringLiteral(": refused, 64 connections")));
    QCOMPARE(m_server->connectionCount(), SimServer::MaxConnections);

    // A freed place is taken again.
    clients.front()->disconnectFromHost();
    // Waits until the server has noticed the close; a client arriving sooner could still be
    // refused.
    QTRY_COMPARE(m_server->connectionCount(), SimServer::MaxConnections - 1);
    QSignalSpy lines(m_server.get(), &SimServer::lineReceived);
    auto late = connectClient();
    QVERIFY(late);
    late->write(setModeLine(Reader01, 0));
    // A connected socket does not prove admission, since the refused client connected as well. A
    // line read from it does.
    QTRY_COMPARE(lines.size(), 1);
}

// Sets up a QCoreApplication, which gives the sockets their event loop without needing a display.
QTEST_GUILESS_MAIN(TestSimServer)
#include "tst_simserver.moc"
