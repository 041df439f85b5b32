/*
 * Plays planned actions through ActionRunner, mostly over a loopback link to a FakeController, and
 * checks the received bytes, the time between them and the signals that end the run. A plan is a
 * list of lines, each with the pause that follows it, and a closing tone comes after the last
 * pause. The tests first make the link and the signal spies, then start the runner, then let the
 * event loop run, since pauses and socket traffic both need it. Pace scales below 1 shorten the
 * pauses where the exact time is not what is tested.
 */
#include "dispatch/actionrunner.h"
#include "link/controllerlink.h"

#include "../common/fakecontroller.h"
#include "../common/recordingtone.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace lanvor;

namespace {
const Address Reader011{"01", "1"};
}

// The tone is declared before the runner that is given its address, so it is destroyed after the
// runner. Keep that order in new tests.
class TestActionRunner : public QObject
{
    Q_OBJECT

    static bool connectTo(ControllerLink &link, FakeController &controller)
    {
        // The spy must exist before open(), and wait() only counts a signal emitted while it
        // waits, so this relies on connected arriving from the event loop.
        QSignalSpy connected(&link, &ControllerLink::connected);
        // The return value is ignored here: an open that fails shows up as the 5 s wait running
        // out.
        link.open("127.0.0.1", controller.port());
        // The client's side can be connected before the server has accepted its end, so both are
        // waited for.
        return connected.wait(5000) && controller.waitForPeer();
    }

private Q_SLOTS:
    // pauseMs is the pause expected after the first of the plan's two lines.
    void pausesHoldOnTheWire_data()
    {
        QTest::addColumn<ActionPlan>("plan");
        QTest::addColumn<int>("pauseMs");
        QTest::newRow("set title") << setTitlePlan(Reader011, "ABCDE", 1) << 1000;
        QTest::newRow("clear title") << clearTitlePlan(Reader011, 0) << 800;
    }

    // Runs at full pace, with no scale set, because the real length of the pause is what is
    // measured.
    void pausesHoldOnTheWire()
    {
        QFETCH(ActionPlan, plan);
        QFETCH(int, pauseMs);
        FakeController controller;
        ControllerLink link;
        QVERIFY(connectTo(link, controller));
        RecordingTone tone(true);
        ActionRunner runner(&tone);
        QSignalSpy finished(&runner, &ActionRunner::finished);
        // Both clocks restart just before the action starts, so the times recorded for the tone
        // and for the bytes count from the same moment.
        tone.clock.restart();
        controller.clock.restart();
        runner.start(plan, &link);
        QVERIFY(runner.isRunning());
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(!runner.isRunning());

        // The pause keeps the two lines apart in the TCP stream, so each arrives as a chunk of its
        // own.
        QCOMPARE(controller.chunks.size(), 2);
        QCOMPARE(controller.chunks[0].bytes, plan.lines[0].bytes);
        QCOMPARE(controller.chunks[1].bytes, plan.lines[1].bytes);
        // Measured where the bytes arrive, so delivery time is in it. For the title row, 950 to
        // 1050 ms passes.
        const qint64 gap = controller.chunks[1].atMs - controller.chunks[0].atMs;
        QVERIFY2(qAbs(gap - pauseMs) <= 50, qPrintable(QString("gap %1 ms").arg(gap)));
        QCOMPARE(tone.played.size(), 1);
        QCOMPARE(tone.played[0].frequencyHz, 1000);
        QCOMPARE(tone.played[0].durationMs, 300);
        // The tone may not sound before the pause between the lines is over: with the title row,
        // not before 1000 ms.
        QVERIFY(tone.played[0].atMs >= pauseMs);
    }

    // A line that goes late, because the program was busy when it was due, still gets its
    // pause before the next one (the reader needs it), not what is left of it on the schedule.
    void aLateLineStillGetsItsWholePause()
    {
        FakeController controller;
        ControllerLink link;
        QVERIFY(connectTo(link, controller));
        // No tone is given, and the action must still run to its end.
        ActionRunner runner(nullptr);
        // One line used three times gives equal pauses, and the check on the next line pins the
        // 1000 ms that the sums below rest on.
        const PlannedLine titleLine = setTitlePlan(Reader011, "ABCDE", 1).lines[0]; // 1000 ms
        QCOMPARE(titleLine.pauseAfterMs, 1000);
        const ActionPlan plan{{titleLine, titleLine, titleLine}, Reader011};
        QSignalSpy finished(&runner, &ActionRunner::finished);
        // The first line's handler holds the event loop 1.6 s: the second line goes 600 ms
        // late, only 400 ms before the third was due on the first line's schedule.
        connect(&runner, &ActionRunner::lineSent, &runner, [](int index, const QByteArray &) {
            if (index != 0)
                return;
            // A busy loop, not QTest::qWait(), which would process events and let the second line
            // go out on time.
            QElapsedTimer busy;
            busy.start();
            while (busy.elapsed() < 1600) {
            }
        });
        runner.start(plan, &link);
        QVERIFY(finished.wait(10000));
        // The runner can finish before the controller's socket has been read, so this keeps the
        // event loop going until all three lines are in.
        QTRY_COMPARE(controller.received.size(), 3 * titleLine.bytes.size());
        QCOMPARE(controller.chunks.size(), 3);
        // Sent by the first line's schedule, the third line would go at 2000 ms, only 400 ms after
        // the second at 1600. The limit below is 965 ms.
        const qint64 gap = controller.chunks[2].atMs - controller.chunks[1].atMs;
        // The designed second, but for the 25 ms a late line may take back.
        QVERIFY2(gap >= 1000 - 25 - 10, qPrintable(QString("gap %1 ms").arg(gap)));
    }

    // lineSent is emitted for both lines with no connection to carry them, so it tells that a
    // line's turn came, not that a controller received it.
    void withoutConnectionTheActionStillRunsAndTones()
    {
        RecordingTone tone;
        ActionRunner runner(&tone);
        // The 800 ms pause becomes 8 ms.
        runner.setPaceScale(0.01);
        QSignalSpy lines(&runner, &ActionRunner::lineSent);
        QSignalSpy failed(&runner, &ActionRunner::failed);
        QSignalSpy finished(&runner, &ActionRunner::finished);
        ControllerLink neverConnected;
        runner.start(clearTitlePlan(Reader011, 0), &neverConnected);
        QVERIFY(finished.wait(2000));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(tone.played.size(), 1);
        // A null link is treated like an unconnected one, and the same runner can be started again
        // once it has finished. The tone count runs on from the first action.
        runner.start(clearMessagePlan(Reader011), nullptr);
        QVERIFY(finished.wait(2000));
        QCOMPARE(tone.played.size(), 2);
    }

    // An empty text means that this side must stay silent: a loss is reported by the runner or by
    // the link, not by both. The texts are those of Windows sockets.
    void lossMidActionEndsItAtOnce_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QString>("runnerError");
        QTest::addColumn<QString>("linkError");
        QTest::newRow("peer closes")
            << false
            << "Windows socket error: An existing connection was forcibly closed by the remote "
               "host (10054), on API 'send'"
            << QString();
        QTest::newRow("peer resets") << true << QString() << "Asynchronous socket error 10054";
    }

    void lossMidActionEndsItAtOnce()
    {
        QFETCH(bool, reset);
        QFETCH(QString, runnerError);
        QFETCH(QString, linkError);
        FakeController controller;
        ControllerLink link;
        QVERIFY(connectTo(link, controller));
        RecordingTone tone;
        ActionRunner runner(&tone);
        runner.setPaceScale(0.2);
        QSignalSpy runnerFailed(&runner, &ActionRunner::failed);
        QSignalSpy linkFailed(&link, &ControllerLink::failed);
        QSignalSpy finished(&runner, &ActionRunner::finished);
        // The same plan as in the tests below: one mode line of 10 bytes and eight segments of 74.
        // Seven segments are still to go when the connection is lost.
        TitleIcon icon;
        runner.start(titleIconPlan(Reader011, 2, icon), &link);
        QVERIFY(controller.waitForBytes(10 + 74)); // the mode and the first segment
        if (reset)
            controller.resetPeer();
        else
            controller.closePeer();
        QVERIFY(finished.wait(5000));
        // A broken action still emits finished, with false, and sounds no tone.
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(tone.played.size(), 0);
        QCOMPARE(runnerFailed.size(), runnerError.isEmpty() ? 0 : 1);
        if (!runnerError.isEmpty())
            QCOMPARE(runnerFailed.first().first().toString(), runnerError);
        QCOMPARE(linkFailed.size(), linkError.isEmpty() ? 0 : 1);
        if (!linkError.isEmpty())
            QCOMPARE(linkFailed.first().first().toString(), linkError);
        QTest::qWait(500); // nothing more goes out after the failure
        QVERIFY(!runner.isRunning());
        QCOMPARE(tone.played.size(), 0);
    }

    // The plan has nine lines, the mode line and eight segments, so 9 means that every line has
    // gone out and only the tone is left to cut short.
    void cancelStopsAfterTheLineInFlight_data()
    {
        QTest::addColumn<int>("cancelAfterLines");
        QTest::newRow("after the mode line") << 1;
        QTest::newRow("after the third segment") << 4;
        QTest::newRow("during the tone") << 9;
    }

    void cancelStopsAfterTheLineInFlight()
    {
        QFETCH(int, cancelAfterLines);
        FakeController controller;
        ControllerLink link;
        QVERIFY(connectTo(link, controller));
        RecordingTone tone(true);
        ActionRunner runner(&tone);
        runner.setPaceScale(0.05);
        QSignalSpy lines(&runner, &ActionRunner::lineSent);
        QSignalSpy cancelled(&runner, &ActionRunner::cancelled);
        QSignalSpy finished(&runner, &ActionRunner::finished);
        TitleIcon icon;
        const ActionPlan plan = titleIconPlan(Reader011, 2, icon);
        // Cancel as the operator would, from the event loop right after that line went out:
        // polling for the count could miss it on a loaded machine and cancel a line too late.
        const bool duringTone = cancelAfterLines == plan.lines.size();
        // Captured by reference, like the runner and the flags, which works because the queued
        // calls run only while this function waits in the event loop.
        int seen = 0;
        connect(
            &runner, &ActionRunner::lineSent, &runner,
            [&] {
                // The count comes first in the condition, so it advances on every line. With 4,
                // the fourth call cancels and the fifth line must not follow.
                if (++seen == cancelAfterLines && !duringTone)
                    runner.cancel();
            },
            Qt::QueuedConnection);
        runner.start(plan, &link);
        if (duringTone) {
            // After the last line its pause still has to pass, so the tone itself is waited for
            // and not the ninth line.
            QTRY_COMPARE_WITH_TIMEOUT(tone.played.size(), 1, 5000);
            runner.cancel();
        }
        QTRY_COMPARE_WITH_TIMEOUT(cancelled.size(), 1, 5000);
        // cancelled carries the number of lines that went out.
        QCOMPARE(cancelled.first().first().toInt(), cancelAfterLines);
        // A cancelled action emits finished too, once and with false.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(!runner.isRunning());
        QTest::qWait(600); // longer than any scaled pause and the tone
        QCOMPARE(lines.size(), cancelAfterLines);
        QCOMPARE(finished.size(), 1);
        // The wire must hold exactly the lines up to the cancel, whole and in order, with nothing
        // after them.
        QByteArray expected;
        for (int i = 0; i < cancelAfterLines; ++i)
            expected += plan.lines[i].bytes;
        QVERIFY(controller.waitForBytes(expected.size()));
        QCOMPARE(controller.received, expected);
        runner.cancel(); // idle: nothing happens
        QCOMPARE(cancelled.size(), 1);
    }

    // With no line left to send, losing the connection takes nothing from the action, so it still
    // sounds its tone and finishes with true.
    void peerCloseAfterTheLastLineEndsTheActionNormally()
    {
        FakeController controller;
        ControllerLink link;
        QVERIFY(connectTo(link, controller));
        RecordingTone tone;
        ActionRunner runner(&tone);
        runner.setPaceScale(0.3); // the last segment's pause is 300 ms
        QSignalSpy failed(&runner, &ActionRunner::failed);
        QSignalSpy linkFailed(&link, &ControllerLink::failed);
        QSignalSpy finished(&runner, &ActionRunner::finished);
        const ActionPlan plan = titleIconPlan(Reader011, 2, TitleIcon{});
        runner.start(plan, &link);
        // That is 602 bytes.
        QVERIFY(controller.waitForBytes(10 + 8 * 74, 10000)); // every line is out
        QVERIFY(finished.isEmpty());                          // in the upload's final pause
        controller.closePeer();
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(tone.played.size(), 1);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(linkFailed.size(), 0);
    }

    // The runner keeps to the connection it had at the start. Here it had none, so a link that
    // connects halfway gets no line.
    void linesNeverGoOnAConnectionMadeAfterTheStart()
    {
        FakeController controller;
        ControllerLink link;
        RecordingTone tone;
        ActionRunner runner(&tone);
        QSignalSpy finished(&runner, &ActionRunner::finished);
        QSignalSpy connected(&link, &ControllerLink::connected);
        // Clear Title pressed while the link is still connecting.
        QVERIFY(link.open("127.0.0.1", controller.port()).isEmpty());
        runner.start(clearTitlePlan(Reader011, 1), &link);
        // The pace is left unscaled so that the loopback connection has the full 800 ms to come up
        // before the second line is due.
        QVERIFY(connected.wait(5000)); // during the 800 ms pause
        QVERIFY(runner.isRunning());
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(controller.waitForPeer());
        // Gives stray bytes time to arrive, without which the empty result would prove little.
        QTest::qWait(50);
        QCOMPARE(controller.received, QByteArray()); // not even the lone Set Mode line
    }

    void linesNeverGoOnAReplacementConnection()
    {
        FakeController controller;
        ControllerLink link;
        QVERIFY(connectTo(link, controller));
        RecordingTone tone;
        ActionRunner runner(&tone);
        // The title's 1000 ms pause becomes 500 ms, which the 700 ms wait at the end outlasts.
        runner.setPaceScale(0.5);
        QSignalSpy finished(&runner, &ActionRunner::finished);
        QSignalSpy connected(&link, &ControllerLink::connected);
        runner.start(setTitlePlan(Reader011, "A", 1), &link);
        QVERIFY(controller.waitForBytes(26));
        // The link is closed and opened again by its owner while the action pauses.
        link.close();
        // Forgets the first peer, so that waitForPeer() below answers for the second connection.
        controller.peer = nullptr;
        QVERIFY(link.open("127.0.0.1", controller.port()).isEmpty());
        QVERIFY(connected.wait(5000));
        // The action may already have ended while connected was awaited, so the spy's count is
        // checked; wait() would miss a signal that is past.
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(controller.waitForPeer());
        QTest::qWait(700); // past the scaled pause in which the mode line would have gone
        QCOMPARE(controller.received.size(), 26); // the title only, on the first connection
        QCOMPARE(controller.connections, 2);
    }

    // The refused start must neither replace the running plan nor queue behind it.
    void secondStartWhileRunningIsRefused()
    {
        RecordingTone tone;
        ActionRunner runner(&tone);
        runner.setPaceScale(0.05);
        QSignalSpy lines(&runner, &ActionRunner::lineSent);
        QSignalSpy finished(&runner, &ActionRunner::finished);
        runner.start(setTitlePlan(Reader011, "A", 0), nullptr);
        runner.start(setModePlan(Reader011, 2), nullptr);
        QVERIFY(finished.wait(2000));
        // Two lines are the first plan's title and mode. The last one ends in that plan's 0, not
        // in the 2 of the refused one.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[1][1].toByteArray(), QByteArray("RE1-01J1L0"));
    }
};

// No GUI is needed, but the application object is, for the timers and sockets. The .moc include
// stays because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestActionRunner)
#include "tst_actionrunner.moc"
