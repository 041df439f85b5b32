// The simulator program as scripts use it: headless, one JSON object per line on standard
// output, reasons on standard error. Driven with raw sockets and with lanvorw6ctl.

#include "protocol/commandline.h"
#include "protocol/titleicon.h"
#include "sim/simserver.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

using namespace lanvor;

namespace {

const Address Reader01{"01", "1"};

// The programs under test are found through the LANVORW6_BIN environment variable, so the test has
// to be run with it set to the directory they were built into.
QString binary(const QString &name)
{
    return QDir(qEnvironmentVariable("LANVORW6_BIN")).filePath(name);
}

// The client's own end of the connection, in the form in which the simulator names its peer in the
// JSON and in the log.
QString localPeer(const QTcpSocket &socket)
{
    return socket.localAddress().toString() + QLatin1Char(':') +
           QString::number(socket.localPort());
}

// Parsed objects compare by content, so the order of the keys does not matter in this test. Text
// that is not a JSON object gives an empty object and fails the comparison.
QJsonObject object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class TestSimProcess : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void rawLinesAsJson_data();
    void rawLinesAsJson();
    void misbehavingPeersAreLoggedAndSurvived();
    void refusesBadOptions_data();
    void refusesBadOptions();
    void listensOnEveryAddressGiven();
    void twoBusesBothSent01_1();
    void answersWithoutDisplay_data();
    void answersWithoutDisplay();
    void windowTakesQtOptions();

    void senderLinesAsJson_data();
    void senderLinesAsJson();
    void senderTitleAndIcon();

private:
    // Gives a null pointer when the connection is not made within five seconds; callers check for
    // that first.
    std::unique_ptr<QTcpSocket> connectClient();
    // The next n lines of standard output, parsed; fewer when they do not come in time.
    QList<QJsonObject> nextObjects(int n, int timeoutMs = 5000);
    // True as soon as the collected log contains the text, even if it arrived before the call.
    bool waitForError(const QString &part, int timeoutMs = 5000);
    // Runs lanvorw6ctl against the shared simulator and returns the lines that come out there. The
    // list is empty when the sender fails.
    QList<QJsonObject> runSender(const QStringList &arguments, int expectedLines);

    // One simulator serves most of the tests here. Its output is a single stream, so a test has to
    // read all the lines it causes, or the next one would take them for its own.
    QProcess m_sim;
    quint16 m_port = 0;
    // All the log text so far. It has to be gathered as it comes, because reading it from the
    // process removes it there.
    QByteArray m_stderr;
};

void TestSimProcess::initTestCase()
{
    QVERIFY2(QFile::exists(binary("lanvorw6-sim")), "lanvorw6-sim is not built");
    // Connected before the program starts, so that its first messages are collected too.
    connect(&m_sim, &QProcess::readyReadStandardError, this,
            [this] { m_stderr += m_sim.readAllStandardError(); });
    // Port 0 lets the system pick a free port, so test runs side by side do not get in each
    // other's way. The code page is fixed because some rows send double-byte text.
    m_sim.start(binary("lanvorw6-sim"),
                {"--headless", "--listen", "127.0.0.1:0", "--codepage", "CP936"});
    QVERIFY(m_sim.waitForStarted());
    const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    // The retry keeps the event loop running, and only there does the handler above get to add to
    // m_stderr.
    QTRY_VERIFY_WITH_TIMEOUT(listening.match(QString::fromUtf8(m_stderr)).hasMatch(), 10000);
    // The port the system picked is known only from this message; connectClient() and runSender()
    // both depend on it.
    m_port = quint16(listening.match(QString::fromUtf8(m_stderr)).captured(1).toUInt());
    QVERIFY(m_port != 0);
}

void TestSimProcess::cleanupTestCase()
{
    // The simulator runs until it is stopped. Waiting for the end matters because a QProcess must
    // not be destroyed while its program is still running.
    m_sim.kill();
    m_sim.waitForFinished();
}

std::unique_ptr<QTcpSocket> TestSimProcess::connectClient()
{
    auto socket = std::make_unique<QTcpSocket>();
    // The spy exists before the connection is started, and waiting on it keeps the event loop
    // going, so the simulator's log is still collected meanwhile.
    QSignalSpy connected(socket.get(), &QAbstractSocket::connected);
    socket->connectToHost(QHostAddress::LocalHost, m_port);
    // Being connected says only that the system has completed the connection, not that the
    // simulator has accepted it. That is why a client the simulator goes on to refuse still gets
    // this far.
    if (!connected.wait(5000))
        return nullptr;
    return socket;
}

QList<QJsonObject> TestSimProcess::nextObjects(int n, int timeoutMs)
{
    QList<QJsonObject> objects;
    QElapsedTimer clock;
    clock.start();
    // Takes complete lines that are already there first and waits only when there are none. Lines
    // beyond the first n stay in the process's buffer, and on a timeout the shorter list lets the
    // caller's size check fail.
    while (objects.size() < n && clock.elapsed() < timeoutMs) {
        if (m_sim.canReadLine()) {
            objects << object(m_sim.readLine().trimmed());
            continue;
        }
        // In the event loop, so the test's own sockets keep sending meanwhile.
        QSignalSpy output(&m_sim, &QProcess::readyReadStandardOutput);
        // New output is taken in while the event loop runs, so none can slip in between the check
        // above and this wait. The time left may have run out since the loop condition was tested,
        // so at least one millisecond is passed.
        output.wait(int(qMax<qint64>(1, timeoutMs - clock.elapsed())));
    }
    return objects;
}

bool TestSimProcess::waitForError(const QString &part, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The log is searched from its start each time, so a message that arrives in several pieces is
    // still found.
    while (!QString::fromUtf8(m_stderr).contains(part)) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QSignalSpy errors(&m_sim, &QProcess::readyReadStandardError);
        errors.wait(int(qMax<qint64>(1, timeoutMs - clock.elapsed())));
    }
    return true;
}

void TestSimProcess::rawLinesAsJson_data()
{
    // A row is written to the socket in one go, and each entry of the second column is one line
    // expected on standard output, in order.
    QTest::addColumn<QByteArray>("burst");
    QTest::addColumn<QStringList>("expected"); // JSON without "peer" and "listen"

    // Every command.
    QTest::newRow("mode 0") << setModeLine(Reader01, 0)
                            << QStringList{
                                   R"({"controller":"01","reader":"1","command":"mode","mode":0})"};
    QTest::newRow("mode -1")
        << setModeLine(Reader01, -1)
        << QStringList{R"({"controller":"01","reader":"1","command":"mode","mode":-1})"};
    QTest::newRow("title")
        << setTitleLine(Reader01, "ORVEN")
        << QStringList{R"({"controller":"01","reader":"1","command":"title","text":"ORVEN"})"};
    QTest::newRow("clear title")
        << clearTitleLine(Reader01)
        << QStringList{R"({"controller":"01","reader":"1","command":"title","text":""})"};
    QTest::newRow("install")
        << setInstallLine(Reader01, "Office")
        << QStringList{R"({"controller":"01","reader":"1","command":"install","text":"Office"})"};
    QTest::newRow("clear install")
        << clearInstallLine(Reader01)
        << QStringList{R"({"controller":"01","reader":"1","command":"install","text":""})"};
    QTest::newRow("message")
        << setMessageLine({"42", "8"}, "Welcome")
        << QStringList{R"({"controller":"42","reader":"8","command":"message","text":"Welcome"})"};
    QTest::newRow("clear message")
        << clearMessageLine(Reader01)
        << QStringList{R"({"controller":"01","reader":"1","command":"message","text":""})"};
    // In CP936 these four bytes are two characters. The simulator was started with that code page
    // and writes the text as UTF-8.
    QTest::newRow("show, double-byte")
        << showMessageLine(Reader01, "\xc4\xe3\xba\xc3")
        << QStringList{QStringLiteral(
               R"({"controller":"01","reader":"1","command":"show","text":"你好"})")};
    // 0xab in all 32 bytes gives "AB" 32 times, which is 64 digits.
    QTest::newRow("segment")
        << titleIconSegmentLine(Reader01, 5, QByteArray(SegmentBytes, '\xab'))
        << QStringList{
               R"({"controller":"01","reader":"1","command":"icon-segment","segment":5,"data":")" +
               QStringLiteral("AB").repeated(32) + R"("})"};

    // The shared shape of Set Mode 1 and a title.
    QTest::newRow("10-byte L1")
        << QByteArray("RE1-01J1L1")
        << QStringList{R"({"controller":"01","reader":"1","command":"mode","mode":1})"};
    QTest::newRow("26-byte L1")
        << QByteArray("RE1-01J1L1") + PadShort
        << QStringList{R"({"controller":"01","reader":"1","command":"title","text":""})"};

    // Back to back in one write.
    QTest::newRow("title and mode 1")
        << setTitleLine(Reader01, "ORVEN") + setModeLine(Reader01, 1)
        << QStringList{R"({"controller":"01","reader":"1","command":"title","text":"ORVEN"})",
                       R"({"controller":"01","reader":"1","command":"mode","mode":1})"};
    QTest::newRow("message and show to two readers")
        << setMessageLine({"01", "2"}, "a") + showMessageLine({"03", ""}, "b")
        << QStringList{R"({"controller":"01","reader":"2","command":"message","text":"a"})",
                       R"({"controller":"03","reader":"","command":"show","text":"b"})"};

    // Garbage.
    QTest::newRow("garbage")
        << QByteArray("GET / HTTP/1.0\r\n\r\n")
        << QStringList{R"({"command":"unknown","hex":"474554202f20485454502f312e300d0a0d0a"})"};
}

void TestSimProcess::rawLinesAsJson()
{
    QFETCH(QByteArray, burst);
    QFETCH(QStringList, expected);

    auto client = connectClient();
    QVERIFY(client);
    const QString peer = localPeer(*client);
    client->write(burst);
    // The client stays connected until the end of the function, so the simulator has to print the
    // lines without a closed connection marking the end of the burst.
    const QList<QJsonObject> got = nextObjects(int(expected.size()));
    QCOMPARE(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i) {
        QJsonObject line = got.at(i);
        // take() returns the value and removes the key, so what is left can be compared as a whole
        // with a row that knows nothing about ports.
        QCOMPARE(line.take(QStringLiteral("peer")).toString(), peer);
        QCOMPARE(line.take(QStringLiteral("listen")).toString(),
                 QStringLiteral("127.0.0.1:%1").arg(m_port));
        QCOMPARE(line, object(expected.at(i).toUtf8()));
    }
}

void TestSimProcess::misbehavingPeersAreLoggedAndSurvived()
{
    // Connects and sends nothing.
    {
        auto silent = connectClient();
        QVERIFY(silent);
        // The address is noted while the socket is connected, because Qt resets the local port
        // once it is closed.
        const QString peer = localPeer(*silent);
        QVERIFY(waitForError(peer + QStringLiteral(": connected")));
        silent->disconnectFromHost();
        QVERIFY(waitForError(peer + QStringLiteral(": closed without sending anything")));
    }
    // Sends more than a burst may hold.
    {
        auto flood = connectClient();
        QVERIFY(flood);
        const QString peer = localPeer(*flood);
        // The spy is set up before the write, since the simulator may hang up while data is still
        // on its way.
        QSignalSpy closed(flood.get(), &QAbstractSocket::disconnected);
        // Three times the limit, 12288 bytes against 4096, so the simulator passes the limit
        // however the data is divided into reads.
        flood->write(QByteArray(3 * SimServer::MaxBurstBytes, 'x'));
        QVERIFY(closed.wait(5000));
        QVERIFY(waitForError(peer + QStringLiteral(": closed: more than 4096 bytes")));
    }
    // One connection too many.
    {
        // The vector keeps the sockets alive: destroying one closes its connection and frees a
        // place.
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        for (int i = 0; i < SimServer::MaxConnections; ++i) {
            clients.push_back(connectClient());
            QVERIFY(clients.back());
        }
        // Waits until the simulator itself has counted all 64, so the next connection is certain
        // to be the one too many. The earlier connections had to be gone by now, or they would
        // have taken some of the places.
        QVERIFY(waitForError(QStringLiteral("(64 open on 127.0.0.1:%1)").arg(m_port)));
        // This client connects successfully at first; the refusal shows as a close right
        // afterwards and as a line in the log.
        auto extra = connectClient();
        QVERIFY(extra);
        const QString peer = localPeer(*extra);
        QSignalSpy closed(extra.get(), &QAbstractSocket::disconnected);
        QVERIFY(closed.wait(5000));
        QVERIFY(waitForError(peer + QStringLiteral(": refused, 64 connections are open already")));
        // From here on "(0 open on ...)" can only mean that these 64 have gone.
        m_stderr.clear();
    }
    // The sockets were closed at the end of the block above. Waiting for the count to reach zero
    // makes sure there is room for the client below.
    QVERIFY(waitForError(QStringLiteral("(0 open on 127.0.0.1:%1)").arg(m_port)));

    // Still there, still decoding, and nothing of the above reached standard output.
    QCOMPARE(m_sim.state(), QProcess::Running);
    // This also relies on the earlier tests having read all of their own output.
    QVERIFY(!m_sim.canReadLine());
    auto client = connectClient();
    QVERIFY(client);
    // An ordinary line through a new connection shows that the refusals did not upset the
    // listener.
    client->write(setModeLine(Reader01, 2));
    const QList<QJsonObject> got = nextObjects(1);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().value(QStringLiteral("mode")).toInt(), 2);
}

void TestSimProcess::refusesBadOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("listen not an address")
        << QStringList{"--listen", "nowhere:port"} << "--listen wants HOST:PORT";
    // 70000 is above 65535, the highest port there is. It has to be refused and not cut down to 16
    // bits.
    QTest::newRow("port out of range")
        << QStringList{"--listen", "127.0.0.1:70000"} << "--listen wants HOST:PORT";
    QTest::newRow("unknown code page")
        << QStringList{"--codepage", "NO-SUCH-PAGE"} << "unknown code page 'NO-SUCH-PAGE'";
}

// Starts a simulator of its own for each row, as the shared one has long accepted its options.
// Exit code 2 is the one the tests expect for a bad command line.
void TestSimProcess::refusesBadOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QProcess sim;
    sim.start(binary("lanvorw6-sim"), QStringList{"--headless"} + arguments);
    // A simulator that accepted the option would go on listening, so the row fails here after ten
    // seconds.
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitCode(), 2);
    QVERIFY2(sim.readAllStandardError().contains(message.toUtf8()), qPrintable(message));
}

// One simulator for a whole site: every --listen is a listener of its own.
void TestSimProcess::listensOnEveryAddressGiven()
{
    QProcess sim;
    // The second address is a port alone. The pattern below accepts only the local address, so
    // three matches show that a bare port listens there as well.
    sim.start(binary("lanvorw6-sim"), {"--headless", "--listen", "127.0.0.1:0", "--listen", "0",
                                       "--listen", "127.0.0.1:0"});
    QVERIFY(sim.waitForStarted());
    QByteArray err;
    const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    QList<quint16> ports;
    // qWaitFor() calls the lambda again and again with the event loop running in between. The
    // ports are collected afresh from all the text so far, so no message is counted twice.
    QVERIFY(QTest::qWaitFor(
        [&] {
            err += sim.readAllStandardError();
            ports.clear();
            auto matches = listening.globalMatch(QString::fromUtf8(err));
            while (matches.hasNext())
                ports.append(quint16(matches.next().captured(1).toUInt()));
            return ports.size() == 3;
        },
        10000));

    // Shared pointers, because a QList needs elements it can copy and a unique_ptr cannot be
    // copied.
    QList<std::shared_ptr<QTcpSocket>> clients;
    for (int i = 0; i < ports.size(); ++i) {
        auto client = std::make_shared<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, ports[i]);
        QVERIFY(client->waitForConnected(5000));
        // Each listener gets its own controller number, 00, 01 and 02, so a line can be matched to
        // the connection it was sent on.
        client->write(setModeLine({QByteArray::number(i).rightJustified(2, '0'), "1"}, 1));
        QVERIFY(client->waitForBytesWritten(5000));
        clients.append(client);
    }
    QStringList seen;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // One round may find several complete lines, so they are all taken before the count is
            // checked.
            while (sim.canReadLine()) {
                const QJsonObject line = object(sim.readLine().trimmed());
                seen.append(line.value(QStringLiteral("controller")).toString() + QLatin1Char('@') +
                            line.value(QStringLiteral("peer")).toString());
            }
            return seen.size() == 3;
        },
        5000));
    // Lines from separate connections may come out in any order. The expected entries start with
    // their index and are therefore sorted already.
    seen.sort();
    QStringList expected;
    for (int i = 0; i < clients.size(); ++i)
        expected.append(QStringLiteral("0%1@%2").arg(i).arg(localPeer(*clients[i])));
    QCOMPARE(seen, expected);
    sim.kill();
    sim.waitForFinished();
}

// Two buses whose controllers are both 01: the JSON and the log name the address each line and
// connection came in on.
void TestSimProcess::twoBusesBothSent01_1()
{
    QProcess sim;
    // The system picks the ports one by one and might give both addresses the same number, so the
    // address has to be part of what is compared.
    sim.start(binary("lanvorw6-sim"),
              {"--headless", "--listen", "127.0.0.1:0", "--listen", "127.0.0.2:0"});
    QVERIFY(sim.waitForStarted());
    QByteArray err;
    // The group takes in address and port together, exactly the text the "listen" key is expected
    // to hold.
    const QRegularExpression listening(QStringLiteral("listening on (127\\.0\\.0\\.[12]:\\d+)"));
    QStringList listens;
    QVERIFY(QTest::qWaitFor(
        [&] {
            err += sim.readAllStandardError();
            listens.clear();
            for (const auto &match : listening.globalMatch(QString::fromUtf8(err)))
                listens.append(match.captured(1));
            return listens.size() == 2;
        },
        10000));

    QStringList expected;
    QList<std::shared_ptr<QTcpSocket>> clients;
    for (const QString &listen : std::as_const(listens)) {
        auto client = std::make_shared<QTcpSocket>();
        // section() splits at the colon: field 0 is the host, and everything from field 1 on is
        // the port.
        client->connectToHost(QHostAddress(listen.section(u':', 0, 0)),
                              quint16(listen.section(u':', 1).toUInt()));
        QVERIFY(client->waitForConnected(5000));
        // The message text is the address the client connected to, so each line carries its own
        // proof of where it was sent, next to the "listen" value that the simulator adds.
        client->write(setMessageLine(Reader01, listen.toUtf8()));
        QVERIFY(client->waitForBytesWritten(5000));
        // %1 appears twice: the address read from the text and the one from "listen" have to
        // agree.
        expected.append(QStringLiteral("01/1 %1 from %2 on %1").arg(listen, localPeer(*client)));
        clients.append(client);
    }
    QStringList seen;
    QVERIFY(QTest::qWaitFor(
        [&] {
            while (sim.canReadLine()) {
                const QJsonObject line = object(sim.readLine().trimmed());
                seen.append(QStringLiteral("%1/%2 %3 from %4 on %5")
                                .arg(line.value(QStringLiteral("controller")).toString(),
                                     line.value(QStringLiteral("reader")).toString(),
                                     line.value(QStringLiteral("text")).toString(),
                                     line.value(QStringLiteral("peer")).toString(),
                                     line.value(QStringLiteral("listen")).toString()));
            }
            return seen.size() == 2;
        },
        5000));
    // The order of the two lines is open, so both lists are sorted. clients and listens are left
    // alone, because the loop below pairs them by index.
    seen.sort();
    expected.sort();
    QCOMPARE(seen, expected);
    for (int i = 0; i < clients.size(); ++i) {
        // Two connections are open at this point, yet each is logged as "1 open", because every
        // listener counts its own.
        const QString connected =
            QStringLiteral("%1: connected (1 open on %2)").arg(localPeer(*clients[i]), listens[i]);
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         // What the earlier wait had already read is still in err, so a message
                         // that came early is found as well.
                         err += sim.readAllStandardError();
                         return err.contains(connected.toUtf8());
                     },
                     5000),
                 qPrintable(connected));
    }
    sim.kill();
    sim.waitForFinished();
}

// Help and the version need no display; a window without one is refused with the way out.
void TestSimProcess::answersWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM; DISPLAY and WAYLAND_DISPLAY unset
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected"); // on standard output for 0, else on standard error

    // An empty platform leaves QT_QPA_PLATFORM unset. With the display variables removed too,
    // nothing tells Qt where to open a window, and help still has to work.
    QTest::newRow("help") << QStringList{"--help"} << "" << 0 << "--headless";
    QTest::newRow("help, short") << QStringList{"-h"} << "" << 0 << "--listen <HOST:PORT>";
    // Help is given although another option comes first, and no listener is started.
    QTest::newRow("help with other options")
        << QStringList{"--listen", "127.0.0.1:0", "--help"} << "" << 0 << "--codepage";
    // The blank after the name belongs to the expected text: a version has to follow, but the test
    // does not say which.
    QTest::newRow("version") << QStringList{"--version"} << "" << 0 << "lanvorw6-sim ";
    QTest::newRow("version, short") << QStringList{"-v"} << "" << 0 << "lanvorw6-sim ";

    QTest::newRow("window") << QStringList{} << "" << 2 << "use --headless";
    QTest::newRow("window, listen given")
        << QStringList{"--listen", "127.0.0.1:0"} << "" << 2 << "use --headless";
    // A platform is named here, but it has no display to connect to. The answer has to be the same
    // advice and not Qt's own abort.
    QTest::newRow("window, X11 asked for")
        << QStringList{"--listen", "127.0.0.1:0"} << "xcb" << 2 << "use --headless";

    QTest::newRow("unknown option, headless")
        << QStringList{"--headless", "--bogus"} << "" << 2 << "Unknown option 'bogus'";
    // With a platform that needs no display the program gets as far as its options, so the message
    // is about the option and not about the display.
    QTest::newRow("unknown option, window offscreen")
        << QStringList{"--bogus"} << "offscreen" << 2 << "Unknown option 'bogus'";
    // The platform can also come from Qt's own option, which is written with one dash. It has to
    // count when the program decides whether a window is possible.
    QTest::newRow("unknown option, window on -platform minimal")
        << QStringList{"-platform", "minimal", "--bogus"} << "" << 2 << "Unknown option 'bogus'";
    QTest::newRow("option without its value")
        << QStringList{"--headless", "--listen"} << "" << 2 << "Missing value after";
}

void TestSimProcess::answersWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);

    // Starts from the test's own environment, so that search paths and the like stay, and takes
    // out only what could give the program a display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The test run itself may have this set, to offscreen for example, which would hide the case
    // being tested.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (!platform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    QProcess sim;
    sim.setProcessEnvironment(environment);
    sim.start(binary("lanvorw6-sim"), arguments);
    // A program that opened its window or began to listen would not end, so it would fail here.
    QVERIFY(sim.waitForFinished(10000));
    const QByteArray out = sim.readAllStandardOutput();
    const QByteArray err = sim.readAllStandardError();
    // Checked before the exit code, which means something only after a normal end. Qt aborts the
    // process when it cannot start a platform, and that would show up here.
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    // Written as QVERIFY2 so that a wrong code is reported together with what the program said.
    QVERIFY2(sim.exitCode() == exitCode, err.constData());
    if (exitCode == 0) {
        QVERIFY2(out.contains(expected.toUtf8()), out.constData());
    } else {
        // Qt may warn first (no XDG_RUNTIME_DIR, say); the program's own line says why.
        const QByteArrayList lines = err.split('\n');
        // The reason has to stand on one line that begins with the program's name; the same words
        // in one of Qt's warnings do not count.
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                             [&](const QByteArray &line) {
                                 return line.startsWith("lanvorw6-sim: ") &&
                                        line.contains(expected.toUtf8());
                             }),
                 err.constData());
        // Standard output is kept for results, so a script reading it gets nothing when the start
        // fails.
        QVERIFY(out.isEmpty());
    }
}

// The window takes Qt's own options, as scripts/run.sh places it with -qwindowgeometry.
void TestSimProcess::windowTakesQtOptions()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform creates a window without a display, so this runs on a build machine
    // too.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess sim;
    sim.setProcessEnvironment(environment);
    // The geometry is width by height and then the position. QGuiApplication has to take this
    // option out before the program reads its own, or it would be refused as unknown. Where the
    // window ends up is not checked here.
    sim.start(binary("lanvorw6-sim"),
              {"-qwindowgeometry", "590x600+680+127", "--listen", "127.0.0.1:0"});
    QVERIFY(sim.waitForStarted());
    QByteArray err;
    QVERIFY(QTest::qWaitFor(
        [&] {
            err += sim.readAllStandardError();
            // Stops as well when the program has ended, so a refused option is reported at once
            // and not after ten seconds.
            return err.contains("listening on 127.0.0.1:") || sim.state() == QProcess::NotRunning;
        },
        10000));
    // Tells the two ways out of the wait apart, and shows the program's own message if it has
    // ended.
    QVERIFY2(sim.state() == QProcess::Running, err.constData());
    sim.kill();
    sim.waitForFinished();
}

QList<QJsonObject> TestSimProcess::runSender(const QStringList &arguments, int expectedLines)
{
    QProcess sender;
    sender.start(binary("lanvorw6ctl"),
                 QStringList{"--host", "127.0.0.1", "--port", QString::number(m_port), "--codepage",
                             "CP936"} +
                     arguments);
    // This wait blocks the test's event loop, which does no harm: the simulator is a process of
    // its own, and its output can be read afterwards.
    if (!sender.waitForFinished(30000) || sender.exitCode() != 0) {
        qWarning() << "lanvorw6ctl" << arguments << "failed:" << sender.readAllStandardError();
        // The empty list makes the caller's size check fail, with the warning above giving the
        // reason.
        return {};
    }
    return nextObjects(expectedLines);
}

void TestSimProcess::senderLinesAsJson_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected"); // JSON without "peer" and "listen"

    // The controller is given as 1 and travels as "01": the sender fills it up to two digits.
    QTest::newRow("message")
        << QStringList{"--controller", "1", "--reader", "1", "message", "Welcome"}
        << R"({"controller":"01","reader":"1","command":"message","text":"Welcome"})";
    // Without --reader the line goes to reader 1.
    QTest::newRow("clear message")
        << QStringList{"--controller", "1", "clear-message"}
        << R"({"controller":"01","reader":"1","command":"message","text":""})";
    QTest::newRow("install")
        << QStringList{"--controller", "99", "--reader", "8", "install", "Gate 2"}
        << R"({"controller":"99","reader":"8","command":"install","text":"Gate 2"})";
    // Without --controller the line goes to controller "00".
    QTest::newRow("clear install")
        << QStringList{"clear-install"}
        << R"({"controller":"00","reader":"1","command":"install","text":""})";
    // Reader 0 is sent as the digit 0 and is not the same as an empty reader field. The text also
    // has to survive the way from the command line through the code page and back.
    QTest::newRow("show, double-byte")
        << QStringList{"--reader", "0", "show", QStringLiteral("欢迎")}
        << QStringLiteral(R"({"controller":"00","reader":"0","command":"show","text":"欢迎"})");
    QTest::newRow("mode 2") << QStringList{"--mode", "2", "mode"}
                            << R"({"controller":"00","reader":"1","command":"mode","mode":2})";
    QTest::newRow("mode 1 alone")
        << QStringList{"--mode", "1", "mode"}
        << R"({"controller":"00","reader":"1","command":"mode","mode":1})";
    // The -1 has to be read as the value of --mode and not as another option, although it starts
    // with a dash.
    QTest::newRow("mode -1") << QStringList{"--mode", "-1", "mode"}
                             << R"({"controller":"00","reader":"1","command":"mode","mode":-1})";
}

void TestSimProcess::senderLinesAsJson()
{
    // The sender is a separate program that may not have been built, so the test is skipped and
    // not failed. The simulator is required in initTestCase().
    if (!QFile::exists(binary("lanvorw6ctl")))
        QSKIP("lanvorw6ctl is not built");
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const QList<QJsonObject> got = runSender(arguments, 1);
    QCOMPARE(got.size(), 1);
    QJsonObject line = got.first();
    // The socket belongs to the sender's process, so its port is not known here and only the host
    // is checked.
    QVERIFY(line.take(QStringLiteral("peer")).toString().startsWith(QStringLiteral("127.0.0.1:")));
    QCOMPARE(line.take(QStringLiteral("listen")).toString(),
             QStringLiteral("127.0.0.1:%1").arg(m_port));
    QCOMPARE(line, object(expected.toUtf8()));
}

// The two paced actions, once each: a title (then its mode) and an icon upload.
void TestSimProcess::senderTitleAndIcon()
{
    if (!QFile::exists(binary("lanvorw6ctl")))
        QSKIP("lanvorw6ctl is not built");

    // One command gives two lines, the title first and then the mode. For mode 1 the order matters
    // most, as both lines begin with the same ten bytes.
    QList<QJsonObject> got = runSender({"--mode", "1", "title", "ORVEN"}, 2);
    QCOMPARE(got.size(), 2);
    QCOMPARE(got.at(0).value(QStringLiteral("command")).toString(), QStringLiteral("title"));
    QCOMPARE(got.at(0).value(QStringLiteral("text")).toString(), QStringLiteral("ORVEN"));
    QCOMPARE(got.at(1).value(QStringLiteral("command")).toString(), QStringLiteral("mode"));
    QCOMPARE(got.at(1).value(QStringLiteral("mode")).toInt(), 1);

    // The leftmost column dark, everything else light.
    QTemporaryDir dir;
    // The directory and the icon in it are removed when dir goes out of scope, so it has to
    // outlive the sender's run below.
    QVERIFY(dir.isValid());
    const QString iconPath = dir.filePath(QStringLiteral("column.ico"));
    QFile file(iconPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A one-bit icon's own header, then its pixels as the file keeps them.
    QByteArray ico = lanvor::titleIconFile(lanvor::TitleIcon()).left(70);
    // Sixteen rows of 128 one-bit pixels, 16 bytes each. A clear bit is dark, so 0x7f darkens only
    // the leftmost pixel; as all rows are equal, it does not matter whether the file starts at the
    // top or the bottom.
    for (int row = 0; row < 16; ++row)
        ico += QByteArray("\x7f") + QByteArray(15, '\xff');
    // In the icon format a one-bit picture is followed by a mask of the same size, here 16 rows of
    // 16 bytes. Zero bits mean that the picture is shown everywhere.
    ico += QByteArray(256, '\0');
    file.write(ico);
    // Closing writes out what is still buffered, so the sender finds the complete file.
    file.close();

    // Nine lines: the mode and eight segments. The mode comes first here, while a title is sent
    // ahead of its mode.
    got = runSender({"--mode", "2", "icon", iconPath}, 9);
    QCOMPARE(got.size(), 9);
    QCOMPARE(got.at(0).value(QStringLiteral("command")).toString(), QStringLiteral("mode"));
    QCOMPARE(got.at(0).value(QStringLiteral("mode")).toInt(), 2);
    for (int s = 0; s < 8; ++s) {
        // The index is moved by one because entry 0 is the mode. The size check above keeps it in
        // range.
        const QJsonObject segment = got.at(1 + s);
        QCOMPARE(segment.value(QStringLiteral("command")).toString(),
                 QStringLiteral("icon-segment"));
        QCOMPARE(segment.value(QStringLiteral("segment")).toInt(), s);
        // A segment byte holds eight rows of one column, the first 16 bytes for the upper half and
        // the next 16 for the lower. The dark column 0 is therefore bytes 0 and 16: "FF", 30
        // zeros, "FF", 30 zeros. The clear bits of the file have become set bits on the wire.
        const QString data = s == 0 ? QStringLiteral("FF") + QString(30, QLatin1Char('0')) +
                                          QStringLiteral("FF") + QString(30, QLatin1Char('0'))
                                    : QString(64, QLatin1Char('0'));
        QCOMPARE(segment.value(QStringLiteral("data")).toString(), data);
    }
}

// The test itself opens no window; the simulators that do are processes of their own and get their
// platform through the environment or their arguments.
QTEST_GUILESS_MAIN(TestSimProcess)
#include "tst_simprocess.moc"
