#include "link/controllerlink.h"
#include "link/hostresolver.h"
#include "link/socketerrors.h"

#include "../common/fakecontroller.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cerrno>

using namespace lanvor;

// Answers names from a table, records what it was asked, and can hold its answers back.
class ScriptedResolver : public HostResolver
{
public:
    int lookup(const QString &name,
               QObject *context,
               std::function<void(const HostLookupResult &)> done) override
    {
        asked.append(name);
        const int id = int(asked.size());
        const HostLookupResult result =
            answers.contains(name) ? HostLookupResult{answers.value(name), 0}
                                   : HostLookupResult{std::nullopt, SocketError::HostNotFound};
        auto answer = [this, id, result, done = std::move(done)] {
            if (!aborted.contains(id))
                done(result);
        };
        if (holdAnswers)
            held.append({context, answer});
        else
            QTimer::singleShot(0, context, answer);
        return id;
    }
    void abort(int id) override { aborted.append(id); }
    void releaseAnswers()
    {
        for (const auto &[context, answer] : std::as_const(held))
            QTimer::singleShot(0, context, answer);
        held.clear();
    }

    QHash<QString, quint32> answers; // IPv4 in host byte order
    QStringList asked;
    QList<int> aborted;
    bool holdAnswers = false;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> held;
};

class TestControllerLink : public QObject
{
    Q_OBJECT

    // Opens the link to the controller and waits until both ends see the connection.
    static bool connectTo(ControllerLink &link, FakeController &controller)
    {
        QSignalSpy connected(&link, &ControllerLink::connected);
        if (!link.open("127.0.0.1", controller.port()).isEmpty())
            return false;
        return connected.wait(5000) && controller.waitForPeer();
    }

    // About 8 MB in 1000 distinct lines, each taken whole; what was sent, or nothing if a line
    // was refused.
    static QByteArray sendManyLines(ControllerLink &link)
    {
        QByteArray sent;
        for (int i = 0; i < 1000; ++i) {
            const QByteArray line = "RE1-01J1L4" + QByteArray::number(i).rightJustified(8, '0') +
                                    QByteArray(8000, char('a' + i % 26));
            if (link.send(line) != line.size())
                return {};
            sent += line;
        }
        return sent;
    }

private Q_SLOTS:
    void sendsLinesByteForByteInOrder()
    {
        FakeController controller;
        ControllerLink link;
        QSignalSpy states(&link, &ControllerLink::stateChanged);
        QVERIFY(connectTo(link, controller));
        QCOMPARE(states.size(), 3); // looking up, connecting, connected
        QCOMPARE(link.state(), ControllerLink::State::Connected);

        const QByteArray first = "RE1-01J1L4Welcome" + QByteArray(121, '\x7f');
        const QByteArray second("RE1-01J1L1");
        QCOMPARE(link.send(first), first.size());
        QCOMPARE(link.send(second), second.size());
        QVERIFY(controller.waitForBytes(first.size() + second.size()));
        QTest::qWait(50); // nothing may follow the lines
        QCOMPARE(controller.received, first + second);
    }

    void sendWithoutConnectionSendsNothing()
    {
        ControllerLink link;
        QSignalSpy failed(&link, &ControllerLink::failed);
        QCOMPARE(link.send("RE1-00J1L0"), 0);
        QCOMPARE(failed.size(), 0);
    }

    void nothingIsLostWhenThePeerIsSlow()
    {
        FakeController controller;
        ControllerLink link;
        QVERIFY(connectTo(link, controller));
        controller.pause();
        // Far more than the socket buffers hold: the link has to keep the rest.
        const QByteArray expected = sendManyLines(link);
        QVERIFY(!expected.isEmpty());
        QVERIFY(link.bytesPending() > 0);
        QTest::qWait(100);
        controller.resume();
        QVERIFY(controller.waitForBytes(expected.size(), 20000));
        QCOMPARE(controller.received.size(), expected.size());
        QVERIFY(controller.received == expected);
        QTRY_COMPARE(link.bytesPending(), 0);
    }

    void peerCloseIsAQuietDisconnect()
    {
        FakeController controller;
        ControllerLink link;
        QVERIFY(connectTo(link, controller));
        QSignalSpy disconnected(&link, &ControllerLink::disconnected);
        QSignalSpy failed(&link, &ControllerLink::failed);
        controller.closePeer();
        QVERIFY(disconnected.wait(5000));
        QTest::qWait(20);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(link.state(), ControllerLink::State::Closed);
        QCOMPARE(link.send("RE1-00J1L0"), 0);
    }

    void peerResetIsADisconnectWithItsError()
    {
        FakeController controller;
        ControllerLink link;
        QVERIFY(connectTo(link, controller));
        QSignalSpy disconnected(&link, &ControllerLink::disconnected);
        QSignalSpy failed(&link, &ControllerLink::failed);
        controller.resetPeer();
        QVERIFY(failed.wait(5000));
        QCOMPARE(disconnected.size(), 1);
        QCOMPARE(failed.first().first().toString(), QString("Asynchronous socket error 10054"));
        QCOMPARE(link.state(), ControllerLink::State::Closed);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("closedPort");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("disconnects");
        QTest::addColumn<int>("lookups");

        const QString notFound =
            "Windows socket error: No such host is known (11001), on API 'ASync Lookup'";
        QTest::newRow("refused") << "127.0.0.1" << true << "Asynchronous socket error 10061" << 0
                                 << 0;
        QTest::newRow("refused, short dotted form")
            << "127.1" << true << "Asynchronous socket error 10061" << 0 << 0;
        QTest::newRow("unresolvable") << "no-such-host.invalid" << false << notFound << 1 << 1;
        QTest::newRow("not an address") << "256.1.1.1" << false << notFound << 1 << 1;
        QTest::newRow("IPv6 address, never looked up") << "::1" << false << notFound << 1 << 0;
    }

    void failures()
    {
        QFETCH(QString, host);
        QFETCH(bool, closedPort);
        QFETCH(QString, error);
        QFETCH(int, disconnects);
        QFETCH(int, lookups);
        ScriptedResolver resolver;
        ControllerLink link;
        link.setHostResolver(&resolver);
        QSignalSpy failed(&link, &ControllerLink::failed);
        QSignalSpy disconnected(&link, &ControllerLink::disconnected);
        QSignalSpy connected(&link, &ControllerLink::connected);
        QVERIFY(link.open(host, closedPort ? FakeController::closedPort() : 5001).isEmpty());
        QVERIFY(failed.wait(10000));
        QCOMPARE(failed.first().first().toString(), error);
        QCOMPARE(disconnected.size(), disconnects);
        QCOMPARE(connected.size(), 0);
        QCOMPARE(link.state(), ControllerLink::State::Closed);
        QCOMPARE(resolver.asked.size(), lookups);
        QTest::qWait(50);
        QCOMPARE(failed.size(), 1); // reported once
    }

    void dottedAddressesNeverReachTheResolver_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("dotted") << "127.0.0.1";
        QTest::newRow("short dotted") << "127.1";
        QTest::newRow("one number") << "2130706433";
    }

    void dottedAddressesNeverReachTheResolver()
    {
        QFETCH(QString, host);
        FakeController controller;
        ScriptedResolver resolver;
        ControllerLink link;
        link.setHostResolver(&resolver);
        QSignalSpy connected(&link, &ControllerLink::connected);
        QVERIFY(link.open(host, controller.port()).isEmpty());
        QCOMPARE(link.state(), ControllerLink::State::LookingUp); // the outcome comes later
        QVERIFY(connected.wait(5000));
        QCOMPARE(resolver.asked, QStringList());
        QVERIFY(controller.waitForPeer());
        QCOMPARE(controller.connections, 1);
    }

    void namesAreLookedUpThroughTheResolver()
    {
        FakeController controller;
        ScriptedResolver resolver;
        resolver.answers.insert("controller.site",
                                QHostAddress(QHostAddress::LocalHost).toIPv4Address());
        ControllerLink link;
        link.setHostResolver(&resolver);
        QSignalSpy states(&link, &ControllerLink::stateChanged);
        QSignalSpy connected(&link, &ControllerLink::connected);
        QVERIFY(link.open("controller.site", controller.port()).isEmpty());
        QVERIFY(connected.wait(5000));
        QCOMPARE(resolver.asked, QStringList{"controller.site"});
        QCOMPARE(states.size(), 3); // looking up, connecting, connected
        QVERIFY(controller.waitForPeer());
    }

    // Only an address literal skips the lookup: a name the system's hosts file answers
    // ("localhost") still goes to the resolver, never to the system behind its back.
    void namesTheSystemKnowsStillGoToTheResolver_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("localhost") << "localhost";
        QTest::newRow("LOCALHOST") << "LOCALHOST";
    }

    void namesTheSystemKnowsStillGoToTheResolver()
    {
        QFETCH(QString, host);
        QVERIFY(!numericIPv4Address(host).has_value());
        QVERIFY(!isAddressLiteral(host));
        FakeController controller;
        ScriptedResolver resolver;
        resolver.answers.insert(host, QHostAddress(QHostAddress::LocalHost).toIPv4Address());
        ControllerLink link;
        link.setHostResolver(&resolver);
        QSignalSpy connected(&link, &ControllerLink::connected);
        QVERIFY(link.open(host, controller.port()).isEmpty());
        QVERIFY(connected.wait(5000));
        QCOMPARE(resolver.asked, QStringList{host});
    }

    // The numbers operators know from the original tools: a write to a connection the peer
    // has ended is a reset (10054), as a reset itself is; 10053 is the local side's own abort.
    void errnoValuesMapToSocketErrorNumbers_data()
    {
        QTest::addColumn<int>("errnoValue");
        QTest::addColumn<int>("number");
        QTest::newRow("EPIPE") << EPIPE << 10054;
        QTest::newRow("ECONNRESET") << ECONNRESET << 10054;
        QTest::newRow("ECONNABORTED") << ECONNABORTED << 10053;
        QTest::newRow("ECONNREFUSED") << ECONNREFUSED << 10061;
        QTest::newRow("ETIMEDOUT") << ETIMEDOUT << 10060;
        QTest::newRow("ENETUNREACH") << ENETUNREACH << 10051;
        QTest::newRow("EHOSTUNREACH") << EHOSTUNREACH << 10065;
    }

    void errnoValuesMapToSocketErrorNumbers()
    {
        QFETCH(int, errnoValue);
        QFETCH(int, number);
        QCOMPARE(socketErrorFromErrno(errnoValue), number);
    }

    void hostsFileAnswersNamesWithoutANameServer()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("hosts");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# site controllers\n"
                   "127.0.0.1   door-a.site door-a   # the lobby\n"
                   "fe80::1     door-v6.site\n"
                   "127.0.0.2   door-a.site\n");
        file.close();
        HostsFileResolver resolver(path);
        ControllerLink link;
        link.setHostResolver(&resolver);
        FakeController controller;
        QSignalSpy connected(&link, &ControllerLink::connected);
        QSignalSpy failed(&link, &ControllerLink::failed);
        QVERIFY(link.open("DOOR-A", controller.port()).isEmpty());
        QVERIFY(connected.wait(5000)); // the first line naming it wins: 127.0.0.1
        link.close();
        // The same, asked directly: the later line naming it again changes nothing.
        for (const char *name : {"door-a.site", "Door-A.Site", "door-a"}) {
            QObject context;
            std::optional<HostLookupResult> answer;
            resolver.lookup(name, &context,
                            [&](const HostLookupResult &result) { answer = result; });
            QTRY_VERIFY(answer.has_value());
            QCOMPARE(answer->address, std::optional<quint32>(0x7f000001));
        }
        for (const char *unknown : {"door-v6.site", "door-b.site"}) {
            failed.clear();
            QVERIFY(link.open(unknown, controller.port()).isEmpty());
            QVERIFY(failed.wait(5000));
            QCOMPARE(failed.first().first().toString(),
                     QString("Windows socket error: No such host is known (11001), on API "
                             "'ASync Lookup'"));
        }
    }

    // The operating system's own lookup, on its thread: "localhost" comes from the hosts file,
    // so no name server is asked.
    void nameServiceAnswersOnTheContextsThread()
    {
        NameServiceResolver resolver;
        QObject context;
        std::optional<HostLookupResult> answer;
        QThread *answeredOn = nullptr;
        resolver.lookup("localhost", &context, [&](const HostLookupResult &result) {
            answer = result;
            answeredOn = QThread::currentThread();
        });
        QVERIFY(!answer); // never before lookup() returns
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 10000);
        QCOMPARE(answeredOn, QThread::currentThread());
        QCOMPARE(answer->errorNumber, 0);
        QCOMPARE(answer->address, std::optional<quint32>(0x7f000001));
    }

    void nameServiceDropsAbortedAndOrphanedAnswers()
    {
        NameServiceResolver resolver;
        int answers = 0;
        QObject context;
        const int aborted =
            resolver.lookup("localhost", &context, [&](const HostLookupResult &) { ++answers; });
        resolver.abort(aborted);
        auto *gone = new QObject;
        resolver.lookup("localhost", gone, [&](const HostLookupResult &) { ++answers; });
        delete gone;
        // A third lookup on the same resolver shows the others had time to answer.
        bool third = false;
        resolver.lookup("localhost", &context, [&](const HostLookupResult &) { third = true; });
        QTRY_VERIFY_WITH_TIMEOUT(third, 10000);
        QTest::qWait(100);
        QCOMPARE(answers, 0);
    }

    void aSecondOpenAbandonsAPendingLookup()
    {
        FakeController controller;
        ScriptedResolver resolver;
        resolver.answers.insert("slow.site", QHostAddress(QHostAddress::LocalHost).toIPv4Address());
        resolver.holdAnswers = true;
        ControllerLink link;
        link.setHostResolver(&resolver);
        QSignalSpy connected(&link, &ControllerLink::connected);
        QSignalSpy failed(&link, &ControllerLink::failed);
        QVERIFY(link.open("slow.site", controller.port()).isEmpty());
        QVERIFY(link.open("127.0.0.1", controller.port()).isEmpty());
        QCOMPARE(resolver.aborted.size(), 1);
        QVERIFY(connected.wait(5000));
        resolver.releaseAnswers();
        QTest::qWait(50);
        QCOMPARE(connected.size(), 1);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(controller.connections, 1);
    }

    void closeFlushesWhatIsStillQueued()
    {
        FakeController controller;
        ControllerLink link;
        QVERIFY(connectTo(link, controller));
        controller.pause();
        const QByteArray expected = sendManyLines(link);
        QVERIFY(!expected.isEmpty());
        QVERIFY(link.bytesPending() > 0); // still in our hands, not only the kernel's
        link.close();
        QCOMPARE(link.state(), ControllerLink::State::Closed);
        QTest::qWait(100);
        controller.resume();
        QVERIFY(controller.waitForBytes(expected.size(), 20000));
        QVERIFY(controller.received == expected);
    }

    void everyConnectionHasItsOwnId()
    {
        FakeController controller;
        ControllerLink link;
        QCOMPARE(link.connectionId(), quint64(0));
        QVERIFY(connectTo(link, controller));
        const quint64 first = link.connectionId();
        QVERIFY(first != 0);
        link.close();
        QCOMPARE(link.connectionId(), quint64(0));
        controller.peer = nullptr;
        QVERIFY(connectTo(link, controller));
        QVERIFY(link.connectionId() != 0);
        QVERIFY(link.connectionId() != first);
    }

    void emptyHostFailsAtOnce_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("empty") << "";
        QTest::newRow("only blanks") << " \t ";
    }

    void emptyHostFailsAtOnce()
    {
        QFETCH(QString, host);
        ControllerLink link;
        QSignalSpy disconnected(&link, &ControllerLink::disconnected);
        QCOMPARE(link.open(host, 5001), QString("No address specified"));
        QCOMPARE(disconnected.size(), 1);
        QCOMPARE(link.state(), ControllerLink::State::Closed);
    }

    void blanksAroundTheHostAreIgnored()
    {
        FakeController controller;
        ControllerLink link;
        QSignalSpy connected(&link, &ControllerLink::connected);
        QVERIFY(link.open("  127.0.0.1 ", controller.port()).isEmpty());
        QVERIFY(connected.wait(5000));
        QCOMPARE(link.host(), QString("127.0.0.1"));
    }

    void secondOpenGivesUpTheFirstSilently()
    {
        FakeController first;
        FakeController second;
        ControllerLink link;
        QSignalSpy connected(&link, &ControllerLink::connected);
        QSignalSpy failed(&link, &ControllerLink::failed);
        QVERIFY(link.open("127.0.0.1", first.port()).isEmpty());
        QVERIFY(link.open("127.0.0.1", second.port()).isEmpty());
        QVERIFY(connected.wait(5000));
        QVERIFY(second.waitForPeer());
        QTest::qWait(100);
        QCOMPARE(connected.size(), 1);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(first.connections, 0);
        link.send("RE1-00J1L0");
        QVERIFY(second.waitForBytes(10));
    }

    void closeRunsTheDisconnectOnceAndDeliversWhatIsQueued()
    {
        FakeController controller;
        ControllerLink link;
        QVERIFY(connectTo(link, controller));
        QSignalSpy disconnected(&link, &ControllerLink::disconnected);
        link.send("RE1-00J1L2");
        link.close();
        QCOMPARE(disconnected.size(), 1);
        link.close();
        QCOMPARE(disconnected.size(), 1);
        QVERIFY(controller.waitForBytes(10));
        QCOMPARE(controller.received, QByteArray("RE1-00J1L2"));
    }

    void reconnectAfterPeerClose()
    {
        FakeController controller;
        ControllerLink link;
        QVERIFY(connectTo(link, controller));
        QSignalSpy disconnected(&link, &ControllerLink::disconnected);
        controller.closePeer();
        QVERIFY(disconnected.wait(5000));
        controller.peer = nullptr;
        QVERIFY(connectTo(link, controller));
        link.send("RE1-00J1L1");
        QVERIFY(controller.waitForBytes(10));
        QCOMPARE(controller.connections, 2);
    }
};

QTEST_GUILESS_MAIN(TestControllerLink)
#include "tst_controllerlink.moc"
