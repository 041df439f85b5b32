// What lanvorw6ctl apply leaves in a site's state when the disk, the files or the process fail
// it, and the files it refuses to mix up: the state is the only account of what each reader
// shows, so a run that cannot keep it sends nothing more.

#include "../common/fakecontroller.h"
#include "../common/fulldevice.h"
#include "../common/senderprocess.h"
#include "../common/sitefixture.h"

#include "dispatch/sitestate.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace lanvor;

namespace {

const QByteArray ThreeDoors = "door,host,port,controller,reader,message\n"
                              "Hall,127.0.0.1,@1,01,1,MSG-HALL\n"
                              "Gate,127.0.0.1,@1,01,2,MSG-GATE\n"
                              "Back,127.0.0.1,@1,01,3,MSG-BACK\n";

bool waitForEnd(QProcess &process)
{
    return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000);
}

} // namespace

class TestCliSiteMemory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The disk fills (here: a file size limit set on the running process) after the first door
    // went: the state stays whole, no later door is sent, and the run says why with exit 1.
    void aFullDiskStopsTheRunAndKeepsTheState()
    {
        FakeController controller;
        QTemporaryDir dir;
        QString site = writeSite(dir, ThreeDoors, {controller.port()});
        QCOMPARE(runSender({"apply", "--only", "Hall", site}).exitCode, 0);
        // Every byte of that run read here first, so that what follows is the next run's.
        QVERIFY(QTest::qWaitFor([&] { return controller.received.contains("MSG-HALL"); }));
        const QString statePath = defaultStatePath(site);
        const QByteArray before = fileBytes(statePath);
        const QByteArray journalBefore = fileBytes(stateJournalPath(statePath));
        QVERIFY(!journalBefore.isEmpty());

        QByteArray changed = ThreeDoors;
        changed.replace("MSG-", "NEW-");
        site = writeSite(dir, changed, {controller.port()});
        QProcess apply;
        prepareSender(apply);
        apply.setArguments({"apply", site});
        apply.start();
        QVERIFY(QTest::qWaitFor([&] { return controller.received.contains("NEW-HALL"); }));
        // Not one byte more may be written: the next record fails.
        const rlim_t journalBytes = rlim_t(QFileInfo(stateJournalPath(statePath)).size());
        const rlimit limit{journalBytes, RLIM_INFINITY};
        QCOMPARE(::prlimit(apply.processId(), RLIMIT_FSIZE, &limit, nullptr), 0);
        QVERIFY(waitForEnd(apply));

        QCOMPARE(apply.exitStatus(), QProcess::NormalExit);
        QCOMPARE(apply.exitCode(), 1);
        const QByteArray err = apply.readAllStandardError();
        QVERIFY2(err.contains("File too large"), err.constData());
        QVERIFY2(!controller.received.contains("NEW-BACK"), controller.received.constData());
        // What was recorded stays, whole lines only, and the state as it was.
        QCOMPARE(fileBytes(statePath), before);
        const QByteArray journal = fileBytes(stateJournalPath(statePath));
        QVERIFY(journal.startsWith(journalBefore));
        QVERIFY(journal.endsWith('\n'));

        // With room again, the record is whole: the doors not sent are still to send.
        const SenderRun plan = runSender({"plan", site});
        QCOMPARE(plan.exitCode, 0);
        QVERIFY2(plan.out.contains("Back (") && plan.out.contains("Gate ("), plan.out.constData());
        QCOMPARE(runSender({"apply", site}).exitCode, 0);
        QVERIFY(controller.received.contains("NEW-BACK"));
        QCOMPARE(runSender({"plan", site}).out, QByteArray("0 of 3 doors to change\n"));
    }

    // Plans read, and fold, the state while an apply records door after door on two buses:
    // each sees a whole state, and what is left to change only ever shrinks.
    void aPlanDuringAnApplyReadsAWholeState()
    {
        FakeController east, west;
        QTemporaryDir dir;
        QByteArray text = "door,host,port,controller,reader,message\n";
        for (int reader = 0; reader < 4; ++reader) {
            text += QStringLiteral("East %1,127.0.0.1,@1,01,%1,Hi\n").arg(reader).toUtf8();
            text += QStringLiteral("West %1,127.0.0.1,@2,02,%1,Hi\n").arg(reader).toUtf8();
        }
        const QString site = writeSite(dir, text, {east.port(), west.port()});
        QProcess apply;
        prepareSender(apply);
        apply.setArguments({"apply", site});
        apply.start();
        QVERIFY(east.waitForBytes(1));
        int left = 8;
        int plans = 0;
        while (apply.state() != QProcess::NotRunning) {
            const SenderRun plan = runSender({"plan", site});
            QVERIFY2(plan.exitCode == 0, plan.err.constData());
            const QByteArray last = plan.out.trimmed().split('\n').last();
            const int now = last.left(last.indexOf(' ')).toInt();
            QVERIFY2(now <= left, last.constData());
            left = now;
            ++plans;
        }
        QCOMPARE(apply.exitCode(), 0);
        QVERIFY(plans > 0);
        QCOMPARE(runSender({"plan", site}).out, QByteArray("0 of 8 doors to change\n"));
    }

    // A run that could not record what it sends sends nothing.
    void aStateThatCannotBeWrittenSendsNothing_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("read-only state") << "state" << QByteArray("it is read-only");
        QTest::newRow("read-only folder") << "folder" << QByteArray("it is read-only");
        QTest::newRow("a folder as the state") << "folder state" << QByteArray("it is a folder");
        QTest::newRow("a record of the wrong type")
            << "wrong type" << QByteArray("field 'message': 'value' is not a text");
    }

    void aStateThatCannotBeWrittenSendsNothing()
    {
        QFETCH(QString, setUp);
        QFETCH(QByteArray, error);
        FakeController controller;
        QTemporaryDir dir;
        const QString folder = dir.filePath("site");
        QVERIFY(QDir().mkdir(folder));
        const QString site = folder + "/site.csv";
        QString statePath = defaultStatePath(site);
        QByteArray text = ThreeDoors;
        text.replace("@1", QByteArray::number(controller.port()));
        putFile(site, text);
        putFile(statePath, "{\"version\":1,\"readers\":{}}");
        QStringList arguments{"apply", site};
        if (setUp == QLatin1String("state")) {
            QFile::setPermissions(statePath, QFileDevice::ReadOwner | QFileDevice::ReadOther);
        } else if (setUp == QLatin1String("folder")) {
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        } else if (setUp == QLatin1String("folder state")) {
            arguments = QStringList{"--state", dir.path(), "apply", site};
        } else {
            putFile(statePath,
                    QStringLiteral("{\"version\":1,\"readers\":{\"127.0.0.1:%1/01/1\":"
                                   "{\"door\":\"Hall\",\"fields\":{\"message\":{\"value\":5,"
                                   "\"when\":\"\"}}}}}")
                        .arg(controller.port())
                        .toUtf8());
        }
        const SenderRun run = runSender(arguments);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(error), run.err.constData());
        QCOMPARE(controller.connections, 0);
        QVERIFY(controller.received.isEmpty());
    }

    // An apply reads the records of its own doors, not every reader's: one it looks up must be
    // a reader's, another reader's waits for whoever reads it (a plan reads them all).
    void anApplyReadsTheRecordsOfItsDoors_data()
    {
        QTest::addColumn<QString>("bad");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("another reader's record") << "10.9.9.9:5001/01/1" << 0;
        QTest::newRow("the door's own record") << "127.0.0.1:@1/01/1" << 2;
    }

    void anApplyReadsTheRecordsOfItsDoors()
    {
        QFETCH(QString, bad);
        QFETCH(int, exitCode);
        FakeController controller;
        QTemporaryDir dir;
        const QString site = dir.filePath("site.csv");
        const QByteArray port = QByteArray::number(controller.port());
        const QByteArray header = "door,host,port,controller,reader,message\n";
        putFile(site, header + "Hall,127.0.0.1," + port + ",01,1,MSG-HALL\n");
        bad.replace("@1", port);
        const QByteArray badRecord = "\"" + bad.toUtf8() +
                                     "\":{\"door\":\"Hall\",\"fields\":{\"message\":"
                                     "{\"value\":5,\"when\":\"\"}}}";
        const QByteArray state = "{\n\"version\": 1,\n\"readers\": {\n" + badRecord + "\n}\n}\n";
        putFile(defaultStatePath(site), state);
        const QByteArray why = "cannot read state file '" +
                               QFile::encodeName(defaultStatePath(site)) + "': reader '" +
                               bad.toUtf8() + "': field 'message': 'value' is not a text";

        const SenderRun run = runSender({"apply", site});
        QCOMPARE(run.exitCode, exitCode);
        if (exitCode == 0) {
            QVERIFY(controller.waitForBytes(138));
        } else {
            QVERIFY2(run.err.contains(why), run.err.constData());
            QCOMPARE(controller.connections, 0);
        }
        const SenderRun plan = runSender({"plan", site});
        QCOMPARE(plan.exitCode, 2);
        QVERIFY2(plan.err.contains(why), plan.err.constData());
        QCOMPARE(fileBytes(defaultStatePath(site)), state);
    }

    // Killed in a door's pause, after its first line: the record says the reader may show either
    // text, so a plan against the file as it was before still sends it.
    void aKilledRunLeavesTheDoorInFlightUnknown()
    {
        FakeController controller;
        QTemporaryDir dir;
        const QByteArray lobby = "door,host,port,controller,reader,mode,title\n"
                                 "Hall,127.0.0.1,@1,01,1,1,Lobby\n";
        QString site = writeSite(dir, lobby, {controller.port()});
        QCOMPARE(runSender({"apply", site}).exitCode, 0);
        QCOMPARE(runSender({"plan", site}).out, QByteArray("0 of 1 doors to change\n"));
        QVERIFY(QTest::qWaitFor([&] { return controller.received.contains("Lobby"); }));

        QByteArray front = lobby;
        site = writeSite(dir, front.replace("Lobby", "Front"), {controller.port()});
        QProcess apply;
        prepareSender(apply);
        apply.setArguments({"apply", site});
        apply.start();
        QVERIFY(QTest::qWaitFor([&] { return controller.received.contains("Front"); }));
        ::kill(apply.processId(), SIGKILL);
        QVERIFY(waitForEnd(apply));
        QCOMPARE(apply.exitStatus(), QProcess::CrashExit);

        site = writeSite(dir, lobby, {controller.port()});
        const SenderRun plan = runSender({"plan", site});
        QCOMPARE(plan.exitCode, 0);
        QVERIFY2(plan.out.contains("Hall (") && plan.out.contains("title: unknown"),
                 plan.out.constData());
    }

    // Ctrl-C on three buses, their doors' starts and ends recorded in shared writes: each record
    // says what its reader may show. A door set shows its new text, one never started its old
    // one, whatever its record said while the run went; one cut short, either or unknown.
    void aStopMidRunLeavesEveryRecordTrue()
    {
        FakeController first, second, third;
        QTemporaryDir dir;
        QByteArray text = "door,host,port,controller,reader,message\n";
        for (int bus = 1; bus <= 3; ++bus) {
            for (int reader = 1; reader <= 8; ++reader)
                text += QStringLiteral("D%1%2,127.0.0.1,@%1,01,%2,OLD-%1%2\n")
                            .arg(bus)
                            .arg(reader)
                            .toUtf8();
        }
        const QList<quint16> ports{first.port(), second.port(), third.port()};
        QString site = writeSite(dir, text, ports);
        QCOMPARE(runSender({"apply", "--parallel", "3", site}).exitCode, 0);
        QVERIFY(QTest::qWaitFor([&] { return third.received.count("OLD-") == 8; }, 20000));

        site = writeSite(dir, text.replace("OLD-", "NEW-"), ports);
        const QString reportPath = dir.filePath("run.report");
        QProcess apply;
        prepareSender(apply);
        apply.setArguments({"apply", "--parallel", "3", "--report", reportPath, site});
        apply.start();
        // Each bus has set a door or two: the next ones' starts may be recorded already.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return first.received.count("NEW-") >= 2 && second.received.count("NEW-") >= 1 &&
                       third.received.count("NEW-") >= 1;
            },
            20000));
        QCOMPARE(::kill(apply.processId(), SIGINT), 0);
        QVERIFY(waitForEnd(apply));
        QCOMPARE(apply.exitCode(), 130);

        QString why;
        const auto state = loadSiteState(defaultStatePath(site), &why);
        QVERIFY2(state, qPrintable(why));
        int doors = 0;
        int set = 0;
        int notStarted = 0;
        for (const QByteArray &line : fileBytes(reportPath).split('\n')) {
            if (line.isEmpty())
                continue;
            ++doors;
            const QJsonObject outcome = QJsonDocument::fromJson(line).object();
            const QString door = outcome["door"].toString();
            const QString key = QStringLiteral("127.0.0.1:%1/01/%2")
                                    .arg(outcome["port"].toInt())
                                    .arg(outcome["reader"].toString());
            const SiteReaderState *record = state->reader(key);
            QVERIFY2(record && record->field(SiteField::Message), qPrintable(door));
            const SiteFieldState &message = *record->field(SiteField::Message);
            const QString was = "OLD-" + door.mid(1);
            const QString now = "NEW-" + door.mid(1);
            if (outcome["ok"].toBool()) {
                ++set;
                QCOMPARE(message, (SiteFieldState{now, false, message.when}));
            } else if (outcome["started"].isNull()) {
                ++notStarted;
                QCOMPARE(message, (SiteFieldState{was, false, message.when}));
            } else {
                QVERIFY2(message.unknown || message.value == was || message.value == now,
                         qPrintable(door));
            }
        }
        QCOMPARE(doors, 24);
        QVERIFY2(set >= 4 && notStarted >= 1,
                 qPrintable(QStringLiteral("%1 set, %2 not started").arg(set).arg(notStarted)));
    }

    // A plan that cannot be written out stops at once and says so.
    void outputThatCannotBeWrittenIsAnError_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("a closed pipe") << "pipe" << QByteArray("Broken pipe");
        QTest::newRow("a full disk") << "/dev/full" << QByteArray("No space left on device");
    }

    void outputThatCannotBeWrittenIsAnError()
    {
        QFETCH(QString, output);
        QFETCH(QByteArray, error);
        if (output == QLatin1String("/dev/full") && !fullDeviceAvailable())
            QSKIP("no /dev/full here");
        QTemporaryDir dir;
        const QString site = writeSite(dir, ThreeDoors, {5001});
        QProcess plan;
        prepareSender(plan);
        plan.setArguments({"plan", site});
        int pipeEnds[2] = {-1, -1};
        if (output == QLatin1String("pipe")) {
            QCOMPARE(::pipe(pipeEnds), 0);
            ::close(pipeEnds[0]); // nobody will read
            plan.setChildProcessModifier([&pipeEnds] { ::dup2(pipeEnds[1], STDOUT_FILENO); });
        } else {
            plan.setStandardOutputFile(output);
        }
        plan.start();
        QVERIFY(waitForEnd(plan));
        if (pipeEnds[1] >= 0)
            ::close(pipeEnds[1]);
        QCOMPARE(plan.exitStatus(), QProcess::NormalExit);
        QCOMPARE(plan.exitCode(), 1);
        const QByteArray err = plan.readAllStandardError();
        QVERIFY2(err.contains("cannot write to standard output: " + error), err.constData());
    }

    // Files a run would write over one another, or over what it reads, are refused before
    // anything goes; so is a folder where a file belongs.
    void filesThatCollideAreRefused_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("error");
        QTest::newRow("a report over the state")
            << QStringList{"--report", "DIR/site.csv.state.json"}
            << "--report 'DIR/site.csv.state.json' names the state";
        QTest::newRow("a report over the journal")
            << QStringList{"--report", "DIR/site.csv.state.json.journal"}
            << "--report 'DIR/site.csv.state.json.journal' names the state's journal";
        QTest::newRow("a log on the site file") << QStringList{"--log", "DIR/./site.csv"}
                                                << "--log 'DIR/./site.csv' names the site file";
        QTest::newRow("the state on the site file") << QStringList{"--state", "DIR/site.csv"}
                                                    << "--state 'DIR/site.csv' names the site file";
        QTest::newRow("a report and a log in one file")
            << QStringList{"--report", "DIR/run.txt", "--log", "DIR/run.txt"}
            << "--log 'DIR/run.txt' names --report";
        QTest::newRow("a folder as the report")
            << QStringList{"--report", "DIR"} << "cannot write report 'DIR': it is a folder";
        QTest::newRow("a folder as the site")
            << QStringList{"SITE-IS-DIR"} << "cannot read site file 'DIR': it is a folder";
    }

    void filesThatCollideAreRefused()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, error);
        FakeController controller;
        QTemporaryDir dir;
        const QString site = writeSite(dir, ThreeDoors, {controller.port()});
        const QByteArray siteBytes = fileBytes(site);
        QStringList arguments;
        QString target = site;
        for (const QString &option : std::as_const(options)) {
            if (option == QLatin1String("SITE-IS-DIR"))
                target = dir.path();
            else
                arguments.append(QString(option).replace("DIR", dir.path()));
        }
        const SenderRun run = runSender(arguments + QStringList{"apply", target});
        QCOMPARE(run.exitCode, 2);
        const QByteArray expected = error.replace("DIR", dir.path()).toUtf8();
        QVERIFY2(run.err.contains(expected), run.err.constData());
        QCOMPARE(controller.connections, 0);
        QCOMPARE(fileBytes(site), siteBytes);
    }

    // A report names doors by name and reader: one of another site redoes none of this one's.
    void aReportOfAnotherSiteRedoesNothing()
    {
        const quint16 down = FakeController::closedPort();
        QTemporaryDir dir;
        const QString first = writeSite(dir,
                                        "door,host,port,controller,reader,message\n"
                                        "Hall,127.0.0.1,@1,01,1,Hi\n",
                                        {down}, "first.csv");
        const QString report = dir.filePath("first.jsonl");
        QCOMPARE(runSender({"--report", report, "apply", first}).exitCode, 1);
        QVERIFY(fileBytes(report).contains("\"ok\":false"));

        const QString second = writeSite(dir,
                                         "door,host,port,controller,reader,message\n"
                                         "Gate,127.0.0.1,@1,01,1,Hi\n",
                                         {down}, "second.csv");
        // Another site on the same reader, beside the first's state: its own history.
        const SenderRun redo = runSender({"--new-state", "--redo", report, "apply", second});
        QCOMPARE(redo.exitCode, 0);
        QVERIFY2(redo.err.contains("0 of 1 doors to change"), redo.err.constData());
        // The same site redoes its own door.
        QCOMPARE(runSender({"--redo", report, "apply", first}).exitCode, 1);
    }
};

QTEST_GUILESS_MAIN(TestCliSiteMemory)
#include "tst_clisitememory.moc"
