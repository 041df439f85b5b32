/*
 * Runs the site scheduler over loopback sockets against fake controllers and checks what it sends,
 * when, and what it reports for each reader. A test builds one BusJob per host and port, attaches
 * a Recorder before start() so that no signal is missed, then lets the event loop run to the end.
 * The recorder's outcomes and sent lines are then held against the plans and the bytes the
 * controllers received. Tests that measure real gaps leave the pace scale alone; most others
 * shrink it to save time.
 */
#include "dispatch/sitescheduler.h"

#include "dispatch/actionrunner.h"

#include "../common/fakecontroller.h"
#include "../common/siterecorder.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace lanvor;

namespace {

// A host name whose lookup fails before any name server is asked: a label may not be longer
// than 63 characters.
const QString UnresolvableHost = QString(64, QLatin1Char('x')) + QStringLiteral(".invalid");

using PlanFor = ActionPlan (*)(const Address &);

// A plan of one line, 138 bytes long: 8 of address, 2 of command and 128 of text. The text names
// its reader, "to 011" for controller 01 reader 1, so lines swapped between readers show up in a
// byte comparison.
ActionPlan messageFor(const Address &address)
{
    return setMessagePlan(address, "to " + address.controller + address.reader);
}

// A plan of two lines, the title and then its mode line, with a pause between them. Tests that
// must catch a reader half done use this one, since a message has no middle.
ActionPlan titleFor(const Address &address)
{
    return setTitlePlan(address, "T" + address.controller + address.reader, 1);
}

// Readers are sent in the order given here, and a reader's position in this list is the index that
// outcomes and sent lines refer to.
BusJob busJob(const QString &host, quint16 port, const QList<Address> &readers, PlanFor plan)
{
    BusJob job{host, port, {}};
    for (const Address &address : readers)
        job.readers.append({address, plan(address)});
    return job;
}

// Expects one outcome per reader, in job order. A failed check returns from this function alone:
// the test is marked as failed, but its caller runs on.
void verifyAllSet(const QList<ReaderOutcome> &outcomes, const BusJob &job)
{
    QCOMPARE(outcomes.size(), job.readers.size());
    for (int i = 0; i < outcomes.size(); ++i) {
        const ReaderOutcome &outcome = outcomes[i];
        QCOMPARE(outcome.reader, i);
        QCOMPARE(outcome.address.controller, job.readers[i].address.controller);
        QCOMPARE(outcome.address.reader, job.readers[i].address.reader);
        QCOMPARE(int(outcome.result), int(ReaderOutcome::Result::Set));
        QCOMPARE(outcome.error, QString());
        QVERIFY(outcome.started.isValid());
        QVERIFY(outcome.started <= outcome.finished);
    }
}

} // namespace

// The slots share no state: each makes its own controllers, scheduler and recorder. The
// controllers are declared first, so they outlive the scheduler that is connected to them.
class TestSiteScheduler : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void eachBusGetsExactlyItsReadersLinesInOrder()
    {
        FakeController first, second;
        // The buses differ in number of readers and in kind of plan, so a line sent to the wrong
        // bus cannot pass unseen. Reader 8 of controller 00 comes last, which shows that the job's
        // order counts and not the address.
        const QList<BusJob> jobs{
            busJob("127.0.0.1", first.port(), {{"01", "1"}, {"01", "2"}, {"00", "8"}}, titleFor),
            busJob("127.0.0.1", second.port(), {{"05", "3"}, {"05", "0"}}, messageFor)};
        SiteScheduler scheduler;
        scheduler.setPaceScale(0.05);
        Recorder run(scheduler);
        scheduler.start(jobs);
        // The run counts as running as soon as start() returns, before the event loop has had a
        // chance to connect anything.
        QVERIFY(scheduler.isRunning());
        QVERIFY(run.waitForEnd());
        QVERIFY(!scheduler.isRunning());

        for (int bus = 0; bus < 2; ++bus)
            verifyAllSet(run.ofBus(bus), jobs[bus]);
        QCOMPARE(scheduler.readerCount(), 5);
        QCOMPARE(scheduler.setCount(), 5);
        // The end of the run says that the lines have left the scheduler, not that the controller
        // has read them. Waiting for the full length first keeps the exact comparison below from
        // being made too early.
        QVERIFY(first.waitForBytes(bytesOf(jobs[0].readers).size()));
        QVERIFY(second.waitForBytes(bytesOf(jobs[1].readers).size()));
        QCOMPARE(first.received, bytesOf(jobs[0].readers));
        QCOMPARE(second.received, bytesOf(jobs[1].readers));
        // One connection per bus, for all of its readers.
        QCOMPARE(first.connections, 1);
        // A connection per reader would give 2 here and 3 on the first bus.
        QCOMPARE(second.connections, 1);
    }

    // The designed gap between two readers on one bus is 300 ms (a tone's length).
    void readersOnOneBusAreATonesLengthApart()
    {
        FakeController controller;
        const QList<BusJob> jobs{busJob("127.0.0.1", controller.port(),
                                        {{"01", "1"}, {"01", "2"}, {"01", "3"}}, messageFor)};
        // No pace scale is set, because the real 300 ms is what is being measured.
        SiteScheduler scheduler;
        Recorder run(scheduler);
        scheduler.start(jobs);
        QVERIFY(run.waitForEnd());
        QCOMPARE(scheduler.setCount(), 3);

        const QList<Recorder::Sent> sent = run.sentOnBus(0);
        QCOMPARE(sent.size(), 3);
        // Three messages of 138 bytes, 414 in all.
        QVERIFY(controller.waitForBytes(3 * 138));
        // Each message has to arrive as a chunk of its own, or the chunk indexes below would not
        // match the readers.
        QCOMPARE(controller.chunks.size(), 3);
        for (int i = 1; i < 3; ++i) {
            // The recorder's times are in nanoseconds, so the limit is 300 times 1000000. At the
            // sending side the gap may run over but may not fall short at all.
            const qint64 gapNs = sent[i].atNs - sent[i - 1].atNs;
            QVERIFY2(gapNs >= qint64(300) * 1000000,
                     qPrintable(QStringLiteral("gap %1 ns").arg(gapNs)));
            // On the wire too, give or take the test's own event loop.
            const qint64 arrivedMs = controller.chunks[i].atMs - controller.chunks[i - 1].atMs;
            // Arrival may be anything from 250 to 400 ms apart, since reading depends on when the
            // event loop gets to the socket.
            QVERIFY2(arrivedMs >= 300 - 50 && arrivedMs <= 300 + 100,
                     qPrintable(QStringLiteral("arrived %1 ms apart").arg(arrivedMs)));
        }
    }

    void busesRunSideBySideUpToTheLimit_data()
    {
        QTest::addColumn<int>("parallel");
        QTest::newRow("two at once") << 2;
        QTest::newRow("one at a time") << 1;
    }

    void busesRunSideBySideUpToTheLimit()
    {
        QFETCH(int, parallel);
        FakeController first, second;
        const QList<Address> readers{{"01", "1"}, {"01", "2"}, {"01", "3"}};
        // Equal jobs on both buses, so that the times depend on the limit alone and not on the
        // amount of work.
        const QList<BusJob> jobs{busJob("127.0.0.1", first.port(), readers, messageFor),
                                 busJob("127.0.0.1", second.port(), readers, messageFor)};
        SiteScheduler scheduler;
        scheduler.setParallel(parallel);
        Recorder run(scheduler);
        scheduler.start(jobs);
        QVERIFY(run.waitForEnd());
        QCOMPARE(scheduler.setCount(), 6);
        const qint64 totalMs = run.clock.elapsed();

        const QList<Recorder::Sent> a = run.sentOnBus(0);
        const QList<Recorder::Sent> b = run.sentOnBus(1);
        QCOMPARE(a.size(), 3);
        QCOMPARE(b.size(), 3);
        // One bus takes two gaps; side by side the pair takes about as long, one after the
        // other at least twice that.
        const qint64 oneBusMs = 2 * 300;
        // Three messages with two gaps take at least 600 ms a bus. Side by side the pair must end
        // within 1200 ms, with the second bus starting before the first has finished.
        if (parallel == 2) {
            QVERIFY(b.first().atNs < a.last().atNs);
            QVERIFY2(totalMs < 2 * oneBusMs, qPrintable(QString::number(totalMs)));
        } else {
            // With a limit of one, the second bus sends nothing until the first has sent its last
            // line, so the total cannot be below 1200 ms.
            QVERIFY(b.first().atNs > a.last().atNs);
            QVERIFY2(totalMs >= 2 * oneBusMs, qPrintable(QString::number(totalMs)));
        }
    }

    void aBusThatCannotConnectFailsAllItsReaders_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("closedPort");
        QTest::addColumn<int>("retries");
        QTest::addColumn<QString>("error");
        // The error is compared whole, so these rows fix its exact wording. 10061 is the Winsock
        // code for a refused connection, and 11001 below is the one for a host not found.
        QTest::newRow("refused") << "127.0.0.1" << true << 0 << "Asynchronous socket error 10061.";
        // Allowing a retry changes nothing in what is reported: still one failure per reader, not
        // one per attempt.
        QTest::newRow("refused twice")
            << "127.0.0.1" << true << 1 << "Asynchronous socket error 10061.";
        QTest::newRow("cannot be resolved")
            << UnresolvableHost << false << 0
            << "Windows socket error: No such host is known (11001), on API 'ASync Lookup'";
    }

    void aBusThatCannotConnectFailsAllItsReaders()
    {
        QFETCH(QString, host);
        QFETCH(bool, closedPort);
        QFETCH(int, retries);
        QFETCH(QString, error);
        FakeController good;
        const QList<Address> readers{{"01", "1"}, {"02", "1"}};
        // The port given with the unresolvable name plays no part, as the lookup fails before any
        // connection is tried.
        const QList<BusJob> jobs{busJob(host,
                                        closedPort ? FakeController::closedPort() : quint16(5001),
                                        readers, messageFor),
                                 busJob("127.0.0.1", good.port(), readers, messageFor)};
        SiteScheduler scheduler;
        scheduler.setPaceScale(0.05);
        scheduler.setRetries(retries);
        Recorder run(scheduler);
        scheduler.start(jobs);
        QVERIFY(run.waitForEnd());

        const QList<ReaderOutcome> failed = run.ofBus(0);
        QCOMPARE(failed.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(failed[i].reader, i);
            QCOMPARE(int(failed[i].result), int(ReaderOutcome::Result::Failed));
            QCOMPARE(failed[i].error, error);
            // A start time means the reader was begun. These never were, as there was no
            // connection, but they still get the time at which they were given up.
            QVERIFY(!failed[i].started.isValid());
            QVERIFY(failed[i].finished.isValid());
        }
        QVERIFY(run.sentOnBus(0).isEmpty());
        // The failing bus must not take the other one with it: both readers there are set as
        // usual.
        verifyAllSet(run.ofBus(1), jobs[1]);
        QCOMPARE(scheduler.failedCount(), 2);
        QCOMPARE(scheduler.setCount(), 2);
    }

    void aLostConnectionFailsTheReaderInProgressAndTheRest_data()
    {
        QTest::addColumn<bool>("title");
        QTest::addColumn<double>("paceScale");
        QTest::addColumn<int>("closeAfterLines");
        QTest::addColumn<bool>("secondBegun");
        // The peer closes in the pause between the second reader's two lines.
        QTest::newRow("during a reader") << true << 0.3 << 3 << true;
        // The peer closes while the bus waits between the first reader and the second.
        QTest::newRow("between readers") << false << 1.0 << 1 << false;
    }

    void aLostConnectionFailsTheReaderInProgressAndTheRest()
    {
        QFETCH(bool, title);
        QFETCH(double, paceScale);
        QFETCH(int, closeAfterLines);
        QFETCH(bool, secondBegun);
        FakeController lost, good;
        const QList<Address> readers{{"01", "1"}, {"01", "2"}, {"01", "3"}};
        const PlanFor plan = title ? titleFor : messageFor;
        const QList<BusJob> jobs{busJob("127.0.0.1", lost.port(), readers, plan),
                                 busJob("127.0.0.1", good.port(), readers, messageFor)};
        SiteScheduler scheduler;
        scheduler.setPaceScale(paceScale);
        Recorder run(scheduler);
        scheduler.start(jobs);
        // The count must be met exactly. The pause that follows this line has to be long enough
        // for the test to notice it and close the peer before another line goes, hence the milder
        // pace scales in the rows.
        QVERIFY(QTest::qWaitFor([&] { return run.sentOnBus(0).size() == closeAfterLines; }));
        QByteArray expected;
        // Built from the lines really recorded, so the same code serves plans of one line and of
        // two.
        for (const Recorder::Sent &sent : run.sentOnBus(0))
            expected += jobs[0].readers[sent.reader].plan.lines[sent.line].bytes;
        // The controller must have read everything before it closes; otherwise bytes still on
        // their way would be lost and the comparison with "expected" would fail.
        QVERIFY(lost.waitForBytes(expected.size()));
        lost.closePeer();
        QVERIFY(run.waitForEnd());

        const QList<ReaderOutcome> outcomes = run.ofBus(0);
        QCOMPARE(outcomes.size(), 3);
        QCOMPARE(int(outcomes[0].result), int(ReaderOutcome::Result::Set));
        for (int i = 1; i < 3; ++i) {
            // Both the reader under way and the one not yet reached fail with the connection's own
            // error. 10054 is the Winsock code for a connection reset by the peer.
            QCOMPARE(int(outcomes[i].result), int(ReaderOutcome::Result::Failed));
            QVERIFY2(outcomes[i].error.endsWith("(10054), on API 'send'"),
                     qPrintable(outcomes[i].error));
        }
        // The error is the same for both, so the start time is what tells a reader that may be
        // half changed from one that was not touched.
        QCOMPARE(outcomes[1].started.isValid(), secondBegun);
        QVERIFY(!outcomes[2].started.isValid());
        QCOMPARE(lost.received, expected);
        QCOMPARE(run.sentOnBus(0).size(), closeAfterLines);
        verifyAllSet(run.ofBus(1), jobs[1]);
    }

    void aRetryRedoesTheBusFromItsFirstUnfinishedReader()
    {
        FakeController controller;
        const QList<BusJob> jobs{busJob("127.0.0.1", controller.port(),
                                        {{"01", "1"}, {"01", "2"}, {"01", "3"}}, titleFor)};
        SiteScheduler scheduler;
        scheduler.setPaceScale(0.3);
        scheduler.setRetries(1);
        Recorder run(scheduler);
        scheduler.start(jobs);
        // Reader 1 whole and the first line of reader 2, then the peer goes.
        const QByteArray firstConnection =
            bytesOf(jobs[0].readers.mid(0, 1)) + jobs[0].readers[1].plan.lines[0].bytes;
        // Closing at this point falls in the pause between the second reader's two lines, so that
        // reader is unfinished while the first is done.
        QVERIFY(controller.waitForBytes(firstConnection.size()));
        controller.closePeer();
        QVERIFY(run.waitForEnd());

        // A retry that succeeds leaves no trace in the outcomes: each reader is reported once, as
        // set, with no error.
        verifyAllSet(run.ofBus(0), jobs[0]);
        QCOMPARE(controller.connections, 2);
        QVERIFY(controller.waitForBytes(firstConnection.size() +
                                        bytesOf(jobs[0].readers.mid(1)).size()));
        // The second reader is sent again from its first line, not from where it broke off. The
        // controller gets 3 lines on the first connection and 4 on the second, 7 in all, and the
        // first reader is not repeated.
        QCOMPARE(controller.received, firstConnection + bytesOf(jobs[0].readers.mid(1)));
    }

    // The designed wait before a lost bus is reconnected is 1000 ms.
    void aRetryWaitsASecondBeforeReconnecting()
    {
        FakeController controller;
        QList<qint64> connectedAtMs;
        // Uses the controller's own clock, the same one that times the close below, so the two
        // readings can be subtracted.
        connect(&controller.server, &QTcpServer::newConnection, &controller,
                [&] { connectedAtMs.append(controller.clock.elapsed()); });
        const QList<BusJob> jobs{
            busJob("127.0.0.1", controller.port(), {{"01", "1"}, {"01", "2"}}, messageFor)};
        SiteScheduler scheduler;
        scheduler.setRetries(1);
        Recorder run(scheduler);
        scheduler.start(jobs);
        // One whole message has arrived, so the bus is in its gap before the second reader when
        // the peer goes.
        QVERIFY(controller.waitForBytes(138));
        // Read before closing, so the measured wait can come out slightly long but not too short.
        const qint64 closedAtMs = controller.clock.elapsed();
        controller.closePeer();
        QVERIFY(run.waitForEnd());
        verifyAllSet(run.ofBus(0), jobs[0]);
        QCOMPARE(connectedAtMs.size(), 2);
        const qint64 waitedMs = connectedAtMs[1] - closedAtMs;
        // The extra 500 ms covers noticing the close and making the new connection.
        QVERIFY2(waitedMs >= 1000 && waitedMs <= 1000 + 500,
                 qPrintable(QStringLiteral("reconnected after %1 ms").arg(waitedMs)));
    }

    void stoppingLetsTheLineInFlightGoAndStartsNoMore()
    {
        FakeController controller, queued;
        const QList<Address> readers{{"01", "1"}, {"01", "2"}, {"01", "3"}};
        const QList<BusJob> jobs{busJob("127.0.0.1", controller.port(), readers, titleFor),
                                 busJob("127.0.0.1", queued.port(), readers, titleFor)};
        SiteScheduler scheduler;
        scheduler.setPaceScale(0.3);
        // With a limit of one, the second bus is still waiting its turn when the stop comes.
        scheduler.setParallel(1);
        Recorder run(scheduler);
        scheduler.start(jobs);
        const QByteArray expected =
            bytesOf(jobs[0].readers.mid(0, 1)) + jobs[0].readers[1].plan.lines[0].bytes;
        QVERIFY(controller.waitForBytes(expected.size()));
        scheduler.stop();
        // stop() returns at once with the run still winding down; the end is reported later,
        // through the event loop.
        QVERIFY(scheduler.isStopping());
        QVERIFY(run.waitForEnd());

        const QList<ReaderOutcome> outcomes = run.ofBus(0);
        QCOMPARE(outcomes.size(), 3);
        QCOMPARE(int(outcomes[0].result), int(ReaderOutcome::Result::Set));
        // Begun but not completed counts as failed, with the number of lines that went. A reader
        // whose first line was not sent is "not started" instead, so its old contents still stand.
        QCOMPARE(int(outcomes[1].result), int(ReaderOutcome::Result::Failed));
        QCOMPARE(outcomes[1].error, QStringLiteral("interrupted after 1 of 2 lines"));
        QVERIFY(outcomes[1].started.isValid());
        QCOMPARE(int(outcomes[2].result), int(ReaderOutcome::Result::NotStarted));
        QCOMPARE(outcomes[2].error, QStringLiteral("interrupted"));
        for (const ReaderOutcome &outcome : run.ofBus(1)) {
            QCOMPARE(int(outcome.result), int(ReaderOutcome::Result::NotStarted));
            QVERIFY(!outcome.started.isValid());
        }
        QCOMPARE(run.ofBus(1).size(), 3);
        // One reader left on the first bus and all three on the second.
        QCOMPARE(scheduler.notStartedCount(), 4);
        // The bus let go of its connection: nothing more can come.
        QTRY_VERIFY(controller.peer->state() == QAbstractSocket::UnconnectedState);
        // Compared after the connection has closed, so a line sent late would have shown up here.
        QCOMPARE(controller.received, expected);
        QCOMPARE(queued.connections, 0);
    }

    // The reader's last line is handed over but still queued here, as the controller takes
    // nothing: stopping waits for it to go, and the reader counts as set.
    void stoppingWhileTheLastBytesAreQueuedSetsTheReader()
    {
        FakeController controller;
        controller.pause();
        // More than the system's buffers hold, so most of it stays with the link.
        ActionPlan big = messageFor({"01", "1"});
        // Ten characters of address and command and 16 MiB of text take the place of the usual 138
        // bytes.
        big.lines.first().bytes = "RE1-01J1L4" + QByteArray(16 * 1024 * 1024, 'x');
        QList<BusJob> jobs{
            busJob("127.0.0.1", controller.port(), {{"01", "2"}, {"01", "3"}}, messageFor)};
        // Put in front, the big plan becomes reader 0, and the two ordinary messages become
        // readers 1 and 2.
        jobs[0].readers.prepend({{"01", "1"}, big});
        SiteScheduler scheduler;
        scheduler.setPaceScale(0.05);
        Recorder run(scheduler);
        scheduler.start(jobs);
        // Every line of the first reader handed over, its runner done: only the bytes remain.
        QVERIFY(QTest::qWaitFor([&] {
            // Both conditions are needed: before the first line goes there may be no runner at
            // all, and none_of is true of an empty list.
            const QList<ActionRunner *> runners = scheduler.findChildren<ActionRunner *>();
            return run.sent.size() == 1 &&
                   std::none_of(runners.begin(), runners.end(),
                                [](const ActionRunner *runner) { return runner->isRunning(); });
        }));
        QVERIFY(controller.peer);
        scheduler.stop();
        QVERIFY(run.outcomes.isEmpty()); // nothing is known of the first reader yet
        QVERIFY(!run.done);
        // The controller reads again, the queued bytes drain, and only then can the first reader
        // be reported and the run end.
        controller.resume();
        QVERIFY(run.waitForEnd(20000));

        const QList<ReaderOutcome> outcomes = run.ofBus(0);
        QCOMPARE(outcomes.size(), 3);
        QCOMPARE(int(outcomes[0].result), int(ReaderOutcome::Result::Set));
        QCOMPARE(outcomes[0].error, QString());
        for (int i = 1; i < 3; ++i) {
            QCOMPARE(int(outcomes[i].result), int(ReaderOutcome::Result::NotStarted));
            QCOMPARE(outcomes[i].error, QStringLiteral("interrupted"));
            QVERIFY(!outcomes[i].started.isValid());
        }
        QCOMPARE(scheduler.setCount(), 1);
        QCOMPARE(scheduler.notStartedCount(), 2);
        // 16777226 bytes, hence the longer time allowed.
        QVERIFY(controller.waitForBytes(big.lines.first().bytes.size(), 20000));
        QVERIFY(controller.received == big.lines.first().bytes);
        // One line in the whole run: the stop held back both readers behind the big one, although
        // the bus stayed connected while it drained.
        QCOMPARE(run.sent.size(), 1);
    }

    // Stopped in the pause after its last line, a reader has had every line: it is set.
    void stoppingInTheFinalPauseSetsTheReader()
    {
        FakeController controller;
        ActionPlan slow = messageFor({"01", "1"});
        // A message normally has no pause after its line. Five seconds leaves ample time for the
        // stop to fall inside it.
        slow.lines.last().pauseAfterMs = 5000;
        QList<BusJob> jobs{busJob("127.0.0.1", controller.port(), {{"01", "2"}}, messageFor)};
        jobs[0].readers.prepend({{"01", "1"}, slow});
        SiteScheduler scheduler;
        Recorder run(scheduler);
        connect(&scheduler, &SiteScheduler::lineSent, &scheduler, [&](int, int reader, int) {
            if (reader == 0)
                QTimer::singleShot(0, &scheduler, [&scheduler] { scheduler.stop(); });
        });
        scheduler.start(jobs);
        QVERIFY(run.waitForEnd());

        const QList<ReaderOutcome> outcomes = run.ofBus(0);
        QCOMPARE(outcomes.size(), 2);
        QCOMPARE(int(outcomes[0].result), int(ReaderOutcome::Result::Set));
        QCOMPARE(outcomes[0].error, QString());
        QVERIFY(outcomes[0].started.isValid());
        QCOMPARE(int(outcomes[1].result), int(ReaderOutcome::Result::NotStarted));
        QCOMPARE(outcomes[1].error, QStringLiteral("interrupted"));
        QVERIFY(controller.waitForBytes(138));
        // Just the first reader's message: the second one's text would differ, and its 138 bytes
        // would double the length.
        QCOMPARE(controller.received, slow.lines.first().bytes);
    }
};

// No GUI is needed, but the sockets and timers do need the core application's event loop, which
// this main provides.
QTEST_GUILESS_MAIN(TestSiteScheduler)
#include "tst_sitescheduler.moc"
