// lanvorw6ctl and a site's schedule: apply as at a moment against a controller played by the
// test, and the timer units the schedule command installs, checked by systemd's own tools.

#include "../common/fakecontroller.h"
#include "../common/senderprocess.h"
#include "../common/sitefixture.h"

#include "protocol/actions.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace lanvor;

namespace {

// Writes small site and schedule files to a temporary folder, runs lanvorw6ctl on them and judges
// the run by its exit code, its output and what it leaves behind. For apply, that is the bytes a
// FakeController has collected, compared with what the protocol library plans for the same text.
// For schedule, it is the unit files and the log of a scripted systemctl, with systemd-analyze as
// a second opinion where it is installed. Runs within one test build on each other, so their order
// matters; the tests themselves share only the constants and helpers here.
const QByteArray TwoDoors = "door,host,port,controller,reader,mode,title,message,groups\n"
                            "Hall,127.0.0.1,@1,01,1,1,Hall,Welcome,lobby\n"
                            "Dock,127.0.0.1,@1,01,2,1,Dock,Welcome,dock\n";

// Empty doors and days cells mean every door and every day, and 18:00 to 07:00 runs past midnight.
// On a weekday that leaves 07:00 to 08:00 and 16:00 to 18:00 to the doors' own Welcome, and the
// dock has Deliveries from 08:00 to 16:00.
const QByteArray Hours = "name,doors,days,start,end,timezone,message\n"
                         "Closed,,,18:00,07:00,Europe/Berlin,Closed\n"
                         "Deliveries,@dock,Mon-Fri,08:00,16:00,Europe/Berlin,Deliveries\n";

// Runs the sender with extra NAME=value pairs in its environment. Exit code -1 means it never
// started and -2 that it was still running after 30 s; in that case the QProcess destructor kills
// it on return.
SenderRun runWith(const QStringList &arguments, const QStringList &environment)
{
    QProcess process;
    prepareSender(process);
    // setProcessEnvironment replaces the whole environment, so the pairs are added to a copy of
    // what prepareSender left. Each pair is split at its first '=' only, so a value may itself
    // contain one.
    QProcessEnvironment env = process.processEnvironment();
    for (const QString &pair : environment)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(env);
    process.setArguments(arguments);
    process.start();
    if (!process.waitForStarted())
        return {-1, {}, {}};
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000))
        return {-2, {}, {}};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// The bytes a door's message change should put on the wire, joined in the order the plan gives
// them. Building them from setMessagePlan keeps the tests free of hard-coded telegrams.
QByteArray messageLines(const Address &address, const QByteArray &text)
{
    QByteArray bytes;
    for (const PlannedLine &line : setMessagePlan(address, text).lines)
        bytes += line.bytes;
    return bytes;
}

// "2026-03-06 07:00:00" for each elapse systemd-analyze names, in UTC.
QStringList elapses(const QString &calendar, const QString &base, int iterations)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With TZ set to UTC the times are printed with the UTC suffix the pattern below requires,
    // whatever the machine's zone; the C locale keeps labels and weekday names in English.
    env.insert("TZ", "UTC");
    env.insert("LC_ALL", "C");
    process.setProcessEnvironment(env);
    process.start("systemd-analyze", {"calendar", QStringLiteral("--iterations=%1").arg(iterations),
                                      "--base-time=" + base, calendar});
    // A failure comes back as a single "failed: ..." entry, so the caller's comparison shows the
    // reason instead of an empty list.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {QStringLiteral("failed: ") + QString::fromUtf8(process.readAllStandardError())};
    // Matches the first elapse and the numbered ones after it, dropping the weekday: "Next elapse:
    // Fri 2026-03-06 07:00:00 UTC" gives "2026-03-06 07:00:00". An event with a fixed date yields
    // one entry however many iterations are asked for.
    static const QRegularExpression line(
        QStringLiteral("(?:Next elapse|Iter\\. #\\d+): \\w+ (\\S+ \\S+) UTC"));
    QStringList found;
    auto it = line.globalMatch(QString::fromUtf8(process.readAllStandardOutput()));
    while (it.hasNext())
        found.append(it.next().captured(1));
    return found;
}

// Looks for the option in the help text, so no version number has to be known. A program that
// cannot be started also gives false.
bool systemdAnalyzeTakesBaseTime()
{
    QProcess process;
    process.start("systemd-analyze", {"--help"});
    return process.waitForFinished(30000) &&
           process.readAllStandardOutput().contains("--base-time");
}

} // namespace

class TestCliSchedule : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // An apply as at a moment sends what the doors want then, and an apply as at a later moment
    // sends exactly what changed between the two.
    void applyAtSendsTheChangesBetweenMoments()
    {
        QTemporaryDir dir;
        FakeController controller;
        const QString site = writeSite(dir, TwoDoors, {controller.port()});
        putFile(dir.filePath("site.schedule.csv"), Hours);
        // The addresses of the two rows in TwoDoors: same controller and port, different readers,
        // so one FakeController receives the traffic of both doors.
        const Address hall{"01", "1"}, dock{"01", "2"};

        // Wednesday 10:00 in Berlin: the dock's deliveries, nothing else.
        SenderRun run =
            runSender({"--codepage", "CP1252", "--at", "2026-12-16T10:00:00+01:00", "apply", site});
        QCOMPARE(run.exitCode, 0);
        // The first run may send more than messages, so contains is used, which also leaves the
        // order of the doors open. Later runs compare exactly the bytes added after the size noted
        // in before.
        QVERIFY2(controller.received.contains(messageLines(dock, "Deliveries")),
                 controller.received.constData());
        QVERIFY(controller.received.contains(messageLines(hall, "Welcome")));

        // 18:00: both doors closed; only their messages go.
        qsizetype before = controller.received.size();
        // 17:00 UTC is 18:00 in Berlin in December, so this is the very start of the Closed row
        // and shows that the start belongs to the interval. It also covers the spelling with a
        // space and a Z.
        run = runSender({"--codepage", "CP1252", "--at", "2026-12-16 17:00:00Z", "apply", site});
        QCOMPARE(run.exitCode, 0);
        // An exact comparison: hall before dock, as in the site file, and no Welcome for the dock,
        // because no apply ran between 16:00 and 18:00.
        QCOMPARE(controller.received.mid(before),
                 messageLines(hall, "Closed") + messageLines(dock, "Closed"));

        // Thursday 08:00: the night is over and the deliveries are back.
        before = controller.received.size();
        run =
            runSender({"--codepage", "CP1252", "--at", "2026-12-17T08:00:00+01:00", "apply", site});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(controller.received.mid(before),
                 messageLines(hall, "Welcome") + messageLines(dock, "Deliveries"));

        // The same moment again: nothing.
        before = controller.received.size();
        // Half an hour later, yet within the same rows: Closed ended at 07:00 and Deliveries lasts
        // until 16:00, so the wanted state is unchanged.
        run =
            runSender({"--codepage", "CP1252", "--at", "2026-12-17T08:30:00+01:00", "apply", site});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(controller.received.mid(before), QByteArray());
        QVERIFY2(run.err.contains("0 of 2 doors to change"), run.err.constData());
    }

    // A row naming a group no door has stops the command, named FILE:ROW:COLUMN.
    void unknownGroupIsAnErrorOfItsRow()
    {
        QTemporaryDir dir;
        const QString site = writeSite(dir, TwoDoors, {5001});
        // The header counts as row 1, so A is row 2 and B row 3. A's group exists, which proves
        // that the error picks out the row at fault.
        putFile(dir.filePath("site.schedule.csv"), "name,doors,message\nA,@dock,x\nB,@nrth,y\n");
        const SenderRun run = runSender({"--codepage", "CP1252", "plan", site});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QDir(dir.path()).filePath("site.schedule.csv").toUtf8() +
                                  ":3:doors: '@nrth': no such group; the groups: dock, lobby"),
                 run.err.constData());
        QCOMPARE(run.out, QByteArray());
    }

    // The units pass systemd's checks, each calendar event elapses when the schedule's rows
    // start and end, and a manager (a fake systemctl on PATH) is asked to enable the timer.
    void installedUnits()
    {
        QTemporaryDir top;
        // A folder whose name systemd would split, expand as a specifier and as a variable.
        QVERIFY(QDir(top.path()).mkdir("a b%c$d"));
        // Declared after top, so it is destroyed first and its folder is gone before the parent is
        // removed.
        QTemporaryDir dir(top.filePath("a b%c$d/XXXXXX"));
        const QString site = writeSite(dir, TwoDoors, {5001});
        // One row for each kind of boundary: within a day, past midnight into the next weekday,
        // and a single dated interval.
        putFile(dir.filePath("site.schedule.csv"),
                "name,doors,days,start,end,from,until,timezone,message\n"
                "Deliveries,@dock,Mon-Fri,08:00,16:00,,,Europe/Berlin,Deliveries\n"
                "Nights,,Fri,22:00,06:00,,,America/New_York,Closed\n"
                "Inspection,Hall,,,,2026-03-10 14:00,2026-03-10 15:30,Europe/Berlin,Inspection\n");
        const QString units = dir.filePath("units");
        const QString bin = dir.filePath("bin");
        const QString calls = dir.filePath("systemctl.calls");
        QVERIFY(QDir().mkpath(bin));
        // Appends each call's arguments as one line to the log. The single quotes keep the shell
        // from splitting the path at its space or expanding its $d.
        putFile(bin + "/systemctl",
                QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(calls).toUtf8());
        QVERIFY(QFile::setPermissions(bin + "/systemctl",
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The script's folder comes first in PATH so that it is found before a real systemctl, and
        // the units go to a temporary folder instead of the user's own.
        const QStringList environment{"LANVORW6_UNIT_DIR=" + units,
                                      "PATH=" + bin + ":" + qEnvironmentVariable("PATH")};
        SenderRun run =
            runWith({"--codepage", "CP1252", "schedule", site, "--install", "--user"}, environment);
        QVERIFY2(run.exitCode == 0, run.err.constData());

        const QStringList files = QDir(units).entryList(QDir::Files);
        QCOMPARE(files.size(), 2);
        // The test fixes only the prefix of the name and takes the rest from disk. entryList sorts
        // by name, which puts .service before .timer.
        const QString name = QFileInfo(files.first()).completeBaseName();
        QVERIFY2(name.startsWith("lanvorw6-site-"), qPrintable(name));
        QCOMPARE(files, QStringList({name + ".service", name + ".timer"}));
        // Compares the whole log, so the order counts: the manager has to reload before it can
        // enable a unit file it has not seen.
        QCOMPARE(QString::fromUtf8(fileBytes(calls)),
                 QStringLiteral("--user daemon-reload\n--user enable --now %1.timer\n").arg(name));
        const QByteArray timer = fileBytes(units + "/" + name + ".timer");
        // Persistent makes systemd catch up on a boundary missed while the machine was off;
        // AccuracySec replaces the default leeway of one minute, which could delay a door's
        // change.
        QVERIFY(timer.contains("\nPersistent=true\n"));
        QVERIFY(timer.contains("\nAccuracySec=1s\n"));
        const QByteArray service = fileBytes(units + "/" + name + ".service");
        QVERIFY2(service.contains("\nType=oneshot\n"), service.constData());
        // In a unit file % starts a specifier and $ a variable, and doubling makes them literal:
        // "a b%c$d" becomes "a b%%c$$d". The double quotes hold the path together at its space.
        QString quoted = QFileInfo(site).absoluteFilePath();
        quoted.replace("%", "%%").replace("$", "$$");
        QVERIFY2(service.contains(" apply \"" + quoted.toUtf8() + "\"\n"), service.constData());

        // Each start and end, with the next elapses from Thursday 5 March 2026 12:00 UTC: New
        // York changes its clocks on the 8th, Berlin not before the 29th.
        const QList<std::pair<QString, QStringList>> expected{
            {"Mon..Fri *-*-* 08:00:00 Europe/Berlin",
             {"2026-03-06 07:00:00", "2026-03-09 07:00:00", "2026-03-10 07:00:00"}},
            {"Mon..Fri *-*-* 16:00:00 Europe/Berlin",
             {"2026-03-05 15:00:00", "2026-03-06 15:00:00", "2026-03-09 15:00:00"}},
            {"Fri *-*-* 22:00:00 America/New_York",
             {"2026-03-07 03:00:00", "2026-03-14 02:00:00", "2026-03-21 02:00:00"}},
            {"Sat *-*-* 06:00:00 America/New_York",
             {"2026-03-07 11:00:00", "2026-03-14 10:00:00", "2026-03-21 10:00:00"}},
            {"2026-03-10 14:00:00 Europe/Berlin", {"2026-03-10 13:00:00"}},
            {"2026-03-10 15:30:00 Europe/Berlin", {"2026-03-10 14:30:00"}},
        };
        QStringList calendars;
        for (const QByteArray &line : timer.split('\n')) {
            if (line.startsWith("OnCalendar="))
                calendars.append(QString::fromUtf8(line.mid(11)));
        }
        QStringList expectedCalendars;
        for (const auto &[calendar, times] : expected)
            expectedCalendars.append(calendar);
        // Each row gives its start, then its end, in file order. The Friday row's end at 06:00
        // falls on the next day, hence Sat.
        QCOMPARE(calendars, expectedCalendars);

        // Changed since: the listing says so, and --install again picks it up.
        putFile(dir.filePath("site.schedule.csv"),
                "name,doors,days,start,end,timezone,message\n"
                "Deliveries,@dock,Mon-Fri,09:00,16:00,Europe/Berlin,Deliveries\n");
        run = runWith({"--codepage", "CP1252", "schedule", site, "--user"}, environment);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains("boundaries differ from the schedule's"), run.err.constData());
        run =
            runWith({"--codepage", "CP1252", "schedule", site, "--install", "--user"}, environment);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains("boundaries differed"), run.err.constData());
        QVERIFY(fileBytes(units + "/" + name + ".timer")
                    .contains("OnCalendar=Mon..Fri *-*-* 09:00:00 Europe/Berlin\n"));
        run = runWith({"--codepage", "CP1252", "schedule", site, "--user"}, environment);
        // "differ" is also the beginning of "differed", so this rules out both wordings used
        // above.
        QVERIFY2(!run.err.contains("differ"), run.err.constData());

        run = runWith({"schedule", site, "--uninstall", "--user"}, environment);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QDir(units).entryList(QDir::Files), QStringList());
        // The log still holds the calls of the earlier runs, so only the presence of this line is
        // checked.
        QVERIFY(fileBytes(calls).contains("--user disable --now " + name.toUtf8() + ".timer\n"));

        // systemd's own reading of what was written.
        if (QStandardPaths::findExecutable("systemd-analyze").isEmpty())
            QSKIP("systemd-analyze is not installed: the units' verify and calendar checks "
                  "did not run");
        // The uninstall removed the units, so the first schedule is installed again to match
        // expected. The name found earlier is reused, which relies on the same site file giving
        // the same unit name.
        putFile(dir.filePath("site.schedule.csv"),
                "name,doors,days,start,end,from,until,timezone,message\n"
                "Deliveries,@dock,Mon-Fri,08:00,16:00,,,Europe/Berlin,Deliveries\n"
                "Nights,,Fri,22:00,06:00,,,America/New_York,Closed\n"
                "Inspection,Hall,,,,2026-03-10 14:00,2026-03-10 15:30,Europe/Berlin,Inspection\n");
        run =
            runWith({"--codepage", "CP1252", "schedule", site, "--install", "--user"}, environment);
        QCOMPARE(run.exitCode, 0);
        QProcess verify;
        // Merged so that readAll, which reads standard output, also brings what verify reports on
        // standard error into the failure message.
        verify.setProcessChannelMode(QProcess::MergedChannels);
        verify.start("systemd-analyze",
                     {"verify", units + "/" + name + ".service", units + "/" + name + ".timer"});
        QVERIFY(verify.waitForFinished(60000));
        QVERIFY2(verify.exitCode() == 0, verify.readAll().constData());
        if (!systemdAnalyzeTakesBaseTime())
            QSKIP("this systemd-analyze has no --base-time: the elapses were not checked");
        // Friday 22:00 in New York is 03:00 UTC on Saturday 7 March, but 02:00 UTC a week later,
        // once summer time has begun there. Times in the unit must therefore carry their zone, not
        // a fixed offset.
        for (const auto &[calendar, times] : expected)
            QCOMPARE(elapses(calendar, "2026-03-05 12:00:00 UTC", 3), times);
    }
};

QTEST_GUILESS_MAIN(TestCliSchedule)
#include "tst_clischedule.moc"
