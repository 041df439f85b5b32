// lanvorw6ctl on a site whose rows spell one controller's address in different ways: one reader
// named twice is refused before anything goes, and the doors of one controller share its
// connection. controller.test is 127.0.0.1 in the tests' hosts file.

#include "../common/fakecontroller.h"
#include "../common/senderprocess.h"
#include "../common/sitefixture.h"

#include "protocol/commandline.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace lanvor;

namespace {

// A site of doors with a message each, on the controller at port.
QString writeDoors(const QTemporaryDir &dir, const QByteArray &rows, quint16 port)
{
    return writeSite(dir, "door,host,port,controller,reader,message\n" + rows, {port});
}

// Spellings of 127.0.0.1 other than the dotted quad.
void otherSpellings()
{
    QTest::addColumn<QByteArray>("host");
    QTest::newRow("short dotted") << QByteArray("127.1");
    QTest::newRow("a name") << QByteArray("Controller.Test");
}

} // namespace

class TestCliSiteIdentity : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void oneReaderTwiceSendsNothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("host");

        QTest::newRow("plan, short dotted") << "plan" << QByteArray("127.1");
        QTest::newRow("apply, short dotted") << "apply" << QByteArray("127.1");
        QTest::newRow("state, one number") << "state" << QByteArray("2130706433");
        QTest::newRow("check, short dotted") << "check" << QByteArray("127.1");
        QTest::newRow("plan, a name") << "plan" << QByteArray("controller.test");
        QTest::newRow("apply, a name") << "apply" << QByteArray("Controller.Test");
    }

    void oneReaderTwiceSendsNothing()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, host);
        FakeController bus;
        QTemporaryDir dir;
        const QString site = writeDoors(
            dir, "Hall," + host + ",@1,61,1,Hi\nGate,127.0.0.1,@1,61,1,Hello\n", bus.port());
        const SenderRun result = runSender({command, site});
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(QString::fromUtf8(result.err),
                 QStringLiteral("lanvorw6ctl: %1:3:host: the same reader as row 2 "
                                "(127.0.0.1:%2 61/1)\n")
                     .arg(site)
                     .arg(bus.port()));
        QCOMPARE(result.out, QByteArray());
        QVERIFY(!QFile::exists(site + ".state.json"));
        QCoreApplication::processEvents();
        QCOMPARE(bus.connections, 0);
    }

    void doorsOfOneControllerShareItsConnection_data() { otherSpellings(); }

    // Both doors' lines on one connection, in the order of the file, and each door's record
    // under the reader it is, as plan and state read them back.
    void doorsOfOneControllerShareItsConnection()
    {
        QFETCH(QByteArray, host);
        FakeController bus;
        QTemporaryDir dir;
        const QString site = writeDoors(
            dir, "Hall," + host + ",@1,01,1,One\nGate,127.0.0.1,@1,01,2,Two\n", bus.port());
        const SenderRun result = runSender({"apply", site});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(QString::fromUtf8(result.err), QStringLiteral("2 of 2 doors set; 0 failed\n"));
        const QByteArray lines =
            setMessageLine({"01", "1"}, "One") + setMessageLine({"01", "2"}, "Two");
        QVERIFY(bus.waitForBytes(lines.size()));
        QCOMPARE(bus.received, lines);
        QCOMPARE(bus.connections, 1);

        const SenderRun state = runSender({"state", "--json", site});
        QCOMPARE(state.exitCode, 0);
        const QList<QByteArray> objects = state.out.trimmed().split('\n');
        QCOMPARE(objects.size(), 2);
        for (const QByteArray &line : objects) {
            const QJsonObject door = QJsonDocument::fromJson(line).object();
            QCOMPARE(door.value("result").toString(), QStringLiteral("ok"));
        }
        const SenderRun plan = runSender({"plan", site});
        QCOMPARE(plan.exitCode, 0);
        QVERIFY2(plan.out.startsWith("0 of 2 doors"), plan.out.constData());
    }

    // The report names the bus as the file spells its host; --redo still finds the door.
    void redoFindsADoorItsReportSpellsOtherwise_data() { otherSpellings(); }

    void redoFindsADoorItsReportSpellsOtherwise()
    {
        QFETCH(QByteArray, host);
        QTemporaryDir dir;
        const QString site =
            writeDoors(dir, "Hall," + host + ",@1,01,1,Hi\n", FakeController::closedPort());
        const QString report = dir.filePath("run.jsonl");
        const SenderRun failed = runSender({"--report", report, "apply", site});
        QCOMPARE(failed.exitCode, 1);
        const SenderRun redo = runSender({"--redo", report, "plan", site});
        QCOMPARE(redo.exitCode, 0);
        QVERIFY2(redo.out.startsWith("Hall ("), redo.out.constData());
        QVERIFY2(redo.out.endsWith("1 of 1 doors to change: 1 message\n"), redo.out.constData());
    }
};

QTEST_GUILESS_MAIN(TestCliSiteIdentity)
#include "tst_clisiteidentity.moc"
