// A line counts as sent once the controller's TCP acknowledged it, and no controller keeps a run
// waiting for ever: one that resets, takes nothing or acknowledges nothing, played by the test.

#include "dispatch/actionrunner.h"
#include "dispatch/sitescheduler.h"
#include "link/controllerlink.h"

#include "../common/fakecontroller.h"
#include "../common/siterecorder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace lanvor;

namespace {

// A line of the reader's own kind, padded to size bytes: big ones fill the system's buffers.
PlannedLine line(const Address &address, qsizetype size, int pauseAfterMs)
{
    QByteArray bytes = "RE1-" + address.controller + "J" + address.reader + "L4";
    bytes += QByteArray(qMax<qsizetype>(0, size - bytes.size()), 'x');
    return {bytes, pauseAfterMs, Command::SetMessage};
}

ActionPlan planOf(const Address &address, const QList<PlannedLine> &lines)
{
    return ActionPlan{lines, address};
}

BusJob busOf(quint16 port, const QList<ActionPlan> &plans)
{
    BusJob job{QStringLiteral("127.0.0.1"), port, {}};
    for (const ActionPlan &plan : plans)
        job.readers.append({plan.address, plan});
    return job;
}

// A controller that reads nothing, through the smallest window the system allows: it
// acknowledges a few hundred bytes, then nothing more.
void stall(FakeController &controller)
{
    controller.narrowWindow();
    controller.pause();
}

const Address First{"01", "1"};
const Address Second{"01", "2"};

// Moves the test into a network of its own whose sockets send through a 16 KiB buffer at most:
// a controller that reads nothing then stops a line of a few hundred KiB whatever the machine's
// own settings. Why not, when that is not allowed (it takes root, or CAP_NET_ADMIN).
QString ownNetworkWithSmallBuffers()
{
    if (::unshare(CLONE_NEWNET) != 0)
        return QStringLiteral("no network of the test's own (unshare: %1)")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq loopback{};
    std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = false;
    if (fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &loopback) == 0) {
        loopback.ifr_flags |= IFF_UP;
        up = ::ioctl(fd, SIOCSIFFLAGS, &loopback) == 0;
    }
    if (fd >= 0)
        ::close(fd);
    if (!up)
        return QStringLiteral("the test's own network has no loopback");
    QFile buffers(QStringLiteral("/proc/sys/net/ipv4/tcp_wmem"));
    if (!buffers.open(QIODevice::WriteOnly) || buffers.write("4096 16384 16384\n") < 0 ||
        !buffers.flush())
        return QStringLiteral("the test's own network keeps its send buffers: %1")
            .arg(buffers.errorString());
    return {};
}

} // namespace

class TestSiteAcknowledge : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { m_noOwnNetwork = ownNetworkWithSmallBuffers(); }

    // The controller resets while the reader's second line is still in the sender's system: none
    // of the reader's lines count, not even the first it acknowledged, since a controller that
    // resets may have dropped what it had; both were handed over.
    void aResetMidReaderCountsNoneOfItsLines()
    {
        FakeController controller;
        stall(controller);
        const QList<BusJob> jobs{busOf(
            controller.port(),
            {planOf(First, {line(First, 138, 200), line(First, 8192, 200), line(First, 138, 0)}),
             planOf(Second, {line(Second, 138, 0)})})};
        SiteScheduler scheduler;
        Recorder run(scheduler);
        scheduler.start(jobs);
        QVERIFY(QTest::qWaitFor([&] { return run.sent.size() == 2; }));
        QVERIFY(controller.peer);
        controller.resetPeer();
        QVERIFY(run.waitForEnd());

        const QList<ReaderOutcome> outcomes = run.ofBus(0);
        QCOMPARE(outcomes.size(), 2);
        QCOMPARE(int(outcomes[0].result), int(ReaderOutcome::Result::Failed));
        QCOMPARE(outcomes[0].linesAcknowledged, 0);
        QVERIFY(outcomes[0].started.isValid());
        QCOMPARE(int(outcomes[1].result), int(ReaderOutcome::Result::Failed));
        QCOMPARE(outcomes[1].linesAcknowledged, 0);
        QCOMPARE(run.sent.size(), 2);
    }

    void aControllerThatStallsFailsItsBusInPlainWords_data()
    {
        QTest::addColumn<int>("lineBytes");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<QString>("error");
        // Many times what every buffer on the way holds: the line cannot be handed over whole.
        QTest::newRow("takes nothing")
            << 256 * 1024 << 3000 << QStringLiteral("the controller took no data for 10 s.");
        // The sender's system takes it all, the controller acknowledges only its window's worth.
        QTest::newRow("acknowledges nothing")
            << 4096 << 0
            << QStringLiteral("the controller did not acknowledge the lines within 5 s.");
    }

    void aControllerThatStallsFailsItsBusInPlainWords()
    {
        QFETCH(int, lineBytes);
        QFETCH(int, pauseMs);
        QFETCH(QString, error);
        if (!m_noOwnNetwork.isEmpty())
            QSKIP(qPrintable(m_noOwnNetwork));
        FakeController stalled, good;
        stall(stalled);
        const QList<BusJob> jobs{
            busOf(stalled.port(), {planOf(First, {line(First, lineBytes, pauseMs)}),
                                   planOf(Second, {line(Second, 138, 0)})}),
            busOf(good.port(), {planOf(First, {line(First, 138, 0)})})};
        SiteScheduler scheduler;
        // 10 s and 5 s become 0.5 s and 0.25 s; the errors still name the designed limits.
        scheduler.setLimitScale(0.05);
        Recorder run(scheduler);
        scheduler.start(jobs);
        QVERIFY(run.waitForEnd());

        const QList<ReaderOutcome> outcomes = run.ofBus(0);
        QCOMPARE(outcomes.size(), 2);
        for (const ReaderOutcome &outcome : outcomes) {
            QCOMPARE(int(outcome.result), int(ReaderOutcome::Result::Failed));
            QCOMPARE(outcome.error, error);
            QCOMPARE(outcome.linesAcknowledged, 0);
        }
        QVERIFY(outcomes[0].started.isValid());
        QVERIFY(!outcomes[1].started.isValid());
        QCOMPARE(stalled.connections, 1);
        // Another bus is none the worse.
        const QList<ReaderOutcome> other = run.ofBus(1);
        QCOMPARE(other.size(), 1);
        QCOMPARE(int(other[0].result), int(ReaderOutcome::Result::Set));
        QCOMPARE(other[0].linesAcknowledged, 1);
        QVERIFY(good.waitForBytes(138));
        QCOMPARE(good.received, bytesOf(jobs[1].readers));
    }

    void stoppingEndsTheRunWithinTwoSecondsWhateverTheControllerDoes_data()
    {
        QTest::addColumn<int>("lineBytes");
        QTest::addColumn<int>("pauseMs");
        QTest::newRow("takes nothing") << 256 * 1024 << 0;
        QTest::newRow("acknowledges nothing, in the pause") << 4096 << 3000;
        QTest::newRow("acknowledges nothing, after the pause") << 4096 << 0;
    }

    // The designed bound: a stop ends the run within 2 s, the line in flight given its chance.
    void stoppingEndsTheRunWithinTwoSecondsWhateverTheControllerDoes()
    {
        QFETCH(int, lineBytes);
        QFETCH(int, pauseMs);
        if (!m_noOwnNetwork.isEmpty())
            QSKIP(qPrintable(m_noOwnNetwork));
        FakeController controller;
        stall(controller);
        const QList<BusJob> jobs{
            busOf(controller.port(), {planOf(First, {line(First, lineBytes, pauseMs)}),
                                      planOf(Second, {line(Second, 138, 0)})})};
        SiteScheduler scheduler;
        Recorder run(scheduler);
        scheduler.start(jobs);
        QVERIFY(QTest::qWaitFor([&] { return run.sent.size() == 1; }));
        QElapsedTimer stopping;
        stopping.start();
        scheduler.stop();
        QVERIFY(run.waitForEnd());
        QVERIFY2(stopping.elapsed() < 2000, qPrintable(QString::number(stopping.elapsed())));

        const QList<ReaderOutcome> outcomes = run.ofBus(0);
        QCOMPARE(outcomes.size(), 2);
        QCOMPARE(int(outcomes[0].result), int(ReaderOutcome::Result::Failed));
        QCOMPARE(outcomes[0].error, QStringLiteral("interrupted after 0 of 1 lines"));
        QCOMPARE(outcomes[0].linesAcknowledged, 0);
        QCOMPARE(int(outcomes[1].result), int(ReaderOutcome::Result::NotStarted));
        QCOMPARE(outcomes[1].error, QStringLiteral("interrupted"));
    }

    void aRefusingGateStopsTheRunBeforeTheReadersFirstLine_data()
    {
        QTest::addColumn<int>("refused");
        QTest::newRow("the first reader") << 0;
        QTest::newRow("a later reader") << 1;
    }

    void aRefusingGateStopsTheRunBeforeTheReadersFirstLine()
    {
        QFETCH(int, refused);
        const QString why = QStringLiteral("cannot write state 'site.state': No space left");
        FakeController controller, queued;
        const QList<Address> readers{First, Second, {"02", "1"}};
        QList<ActionPlan> plans;
        for (const Address &address : readers)
            plans.append(planOf(address, {line(address, 138, 100), line(address, 138, 0)}));
        const QList<BusJob> jobs{busOf(controller.port(), plans),
                                 busOf(queued.port(), plans.mid(0, 1))};
        SiteScheduler scheduler;
        scheduler.setParallel(1);
        QList<std::pair<int, int>> asked;
        scheduler.setReaderGate([&](int bus, int reader) {
            asked.append({bus, reader});
            return reader == refused ? why : QString();
        });
        Recorder run(scheduler);
        scheduler.start(jobs);
        QVERIFY(run.waitForEnd());

        QList<std::pair<int, int>> expectedAsks;
        for (int reader = 0; reader <= refused; ++reader)
            expectedAsks.append({0, reader});
        QCOMPARE(asked, expectedAsks);
        const QList<ReaderOutcome> outcomes = run.ofBus(0);
        QCOMPARE(outcomes.size(), 3);
        for (int reader = 0; reader < 3; ++reader) {
            const ReaderOutcome &outcome = outcomes[reader];
            QCOMPARE(outcome.reader, reader);
            if (reader < refused) {
                QCOMPARE(int(outcome.result), int(ReaderOutcome::Result::Set));
                QCOMPARE(outcome.linesAcknowledged, 2);
                continue;
            }
            QCOMPARE(int(outcome.result), int(ReaderOutcome::Result::NotStarted));
            QCOMPARE(outcome.error, why);
            QVERIFY(!outcome.started.isValid());
            QCOMPARE(outcome.linesAcknowledged, 0);
        }
        const QList<ReaderOutcome> never = run.ofBus(1);
        QCOMPARE(never.size(), 1);
        QCOMPARE(int(never[0].result), int(ReaderOutcome::Result::NotStarted));
        QCOMPARE(never[0].error, why);
        QCOMPARE(queued.connections, 0);
        // Nothing of the refused reader, nor of any after it, went.
        const QByteArray expected = bytesOf(jobs[0].readers.mid(0, refused));
        QTRY_VERIFY(controller.peer &&
                    controller.peer->state() == QAbstractSocket::UnconnectedState);
        QCOMPARE(controller.received, expected);
    }

    // The state's writer stops the run when a record fails, from within the report.
    void aStopFromWithinAReportEndsEachReaderOnce()
    {
        FakeController controller;
        const QList<Address> readers{First, Second, {"02", "1"}};
        QList<ActionPlan> plans;
        for (const Address &address : readers)
            plans.append(planOf(address, {line(address, 138, 0)}));
        const QList<BusJob> jobs{busOf(controller.port(), plans)};
        SiteScheduler scheduler;
        connect(&scheduler, &SiteScheduler::readerFinished, &scheduler,
                [&scheduler](const ReaderOutcome &) { scheduler.stop(); });
        Recorder run(scheduler);
        scheduler.start(jobs);
        QVERIFY(run.waitForEnd());

        const QList<ReaderOutcome> outcomes = run.ofBus(0);
        QCOMPARE(outcomes.size(), 3);
        for (int reader = 0; reader < 3; ++reader)
            QCOMPARE(outcomes[reader].reader, reader);
        QCOMPARE(int(outcomes[0].result), int(ReaderOutcome::Result::Set));
        QCOMPARE(int(outcomes[1].result), int(ReaderOutcome::Result::NotStarted));
        QCOMPARE(int(outcomes[2].result), int(ReaderOutcome::Result::NotStarted));
        QCOMPARE(run.sent.size(), 1);
    }

    void theRunnerCountsTheLinesAcknowledgedWhenItEnds_data()
    {
        QTest::addColumn<bool>("stalled");
        QTest::addColumn<int>("acknowledged");
        QTest::newRow("a controller that reads") << false << 3;
        // The big second line never gets through, so the third counts neither.
        QTest::newRow("a controller that stops reading") << true << 1;
    }

    // The window's actions: what the site's record is given when one ends.
    void theRunnerCountsTheLinesAcknowledgedWhenItEnds()
    {
        QFETCH(bool, stalled);
        FakeController controller;
        if (stalled)
            stall(controller);
        ControllerLink link;
        QSignalSpy connected(&link, &ControllerLink::connected);
        QCOMPARE(link.open(QStringLiteral("127.0.0.1"), controller.port()), QString());
        QVERIFY(connected.wait());
        ActionRunner runner(nullptr);
        QSignalSpy finished(&runner, &ActionRunner::finished);
        runner.start(
            planOf(First, {line(First, 138, 100), line(First, 8192, 100), line(First, 138, 100)}),
            &link);
        QVERIFY(finished.wait());
        QCOMPARE(finished.first().first().toBool(), true);
        QTEST(runner.linesAcknowledged(), "acknowledged");
    }

private:
    QString m_noOwnNetwork; // why the test runs in the machine's network, empty when it does not
};

QTEST_GUILESS_MAIN(TestSiteAcknowledge)
#include "tst_siteacknowledge.moc"
