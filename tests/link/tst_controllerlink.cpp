#include "link/controllerlink.h"

#include "../common/fakecontroller.h"

#include <QSignalSpy>
#include <QTest>

using namespace lanvor;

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
        QByteArray expected;
        for (int i = 0; i < 1000; ++i) {
            QByteArray line = "RE1-01J1L4" + QByteArray::number(i).rightJustified(8, '0') +
                              QByteArray(8000, char('a' + i % 26));
            QCOMPARE(link.send(line), line.size());
            expected += line;
        }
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

        QTest::newRow("refused") << "127.0.0.1" << true << "Asynchronous socket error 10061" << 0;
        QTest::newRow("unresolvable")
            << "no-such-host.invalid" << false
            << "Windows socket error: No such host is known (11001), on API 'ASync Lookup'" << 1;
        QTest::newRow("not an address") << "256.1.1.1" << false
                                        << "Windows socket error: No such host is known (11001), "
                                           "on API 'ASync Lookup'"
                                        << 1;
        QTest::newRow("only blanks") << "   " << false
                                     << "Windows socket error: No such host is known (11001), "
                                        "on API 'ASync Lookup'"
                                     << 1;
    }

    void failures()
    {
        QFETCH(QString, host);
        QFETCH(bool, closedPort);
        QFETCH(QString, error);
        QFETCH(int, disconnects);
        ControllerLink link;
        QSignalSpy failed(&link, &ControllerLink::failed);
        QSignalSpy disconnected(&link, &ControllerLink::disconnected);
        QSignalSpy connected(&link, &ControllerLink::connected);
        QVERIFY(link.open(host, closedPort ? FakeController::closedPort() : 5001).isEmpty());
        QVERIFY(failed.wait(10000));
        QCOMPARE(failed.first().first().toString(), error);
        QCOMPARE(disconnected.size(), disconnects);
        QCOMPARE(connected.size(), 0);
        QCOMPARE(link.state(), ControllerLink::State::Closed);
    }

    void emptyHostFailsAtOnce()
    {
        ControllerLink link;
        QSignalSpy disconnected(&link, &ControllerLink::disconnected);
        QCOMPARE(link.open("", 5001), QString("No address specified"));
        QCOMPARE(disconnected.size(), 1);
        QCOMPARE(link.state(), ControllerLink::State::Closed);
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
