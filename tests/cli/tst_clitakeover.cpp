// lanvorw6ctl takeover and restore, driven as a script would drive them, against controllers
// played by the test: what goes to which door in what order, what apply does meanwhile, and
// what a takeover's end and a stop leave behind.

#include "../common/fakecontroller.h"
#include "../common/senderprocess.h"
#include "../common/sitefixture.h"

#include "dispatch/sitescheduler.h"
#include "dispatch/sitetakeover.h"
#include "protocol/actions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <unistd.h>

using namespace lanvor;

namespace {

// Runs lanvorw6ctl as a child process against fake controllers living in the test process, and
// compares the bytes they received, the files left behind and the exit codes. Site sets up the
// controllers, a site file carrying their ports and a private bin directory; run() starts the
// program on it, with a set clock where the test needs one; bytesOf() turns action plans into the
// bytes to expect. The usual path is apply, takeover, restore. Tests wait for bytes to arrive
// before comparing them, and call forget() between stages so that a comparison covers one stage.
constexpr int ExtraBuses = 15; // one north door each, past --parallel's 16 with the first three

// Buses 1-3: two north doors and a south one on the first, a north door on the second, a south
// one on the third; then a north door on each of the extra buses (%4, %5, ...).
QByteArray siteText(int extraBuses)
{
    // %1 to %3 are left for Site to fill with ports, so doors naming the same number share a bus.
    // N2's group cell is "North east", and the tests still count it among the doors of @north.
    QByteArray text = "door,host,port,controller,reader,mode,title,install,message,groups\n"
                      "N1,127.0.0.1,%1,01,1,1,Hall,,Welcome,north\n"
                      "N2,127.0.0.1,%1,01,2,1,Side,,Hello,North east\n"
                      "S1,127.0.0.1,%1,01,3,1,South,,Bye,south\n"
                      "N3,127.0.0.1,%2,02,1,1,Gate,,Enter,north\n"
                      "S2,127.0.0.1,%3,03,1,1,Lift,,Up,south\n";
    // Placeholders go on from %4: X0 gets %4 and, with 15 extra buses, X14 gets %18. The
    // controller is 04 and the reader 1 on all of these, so the port alone tells them apart.
    for (int i = 0; i < extraBuses; ++i)
        text += "X" + QByteArray::number(i) + ",127.0.0.1,%" + QByteArray::number(4 + i) +
                ",04,1,1,Far,,Away,north\n";
    return text;
}

// Joins the lines of the plans in the order given and drops their timing, so the order of the
// plans in a test's list is the order it demands on the wire.
QByteArray bytesOf(const QList<ActionPlan> &plans)
{
    QByteArray bytes;
    for (const ActionPlan &plan : plans)
        for (const PlannedLine &line : plan.lines)
            bytes += line.bytes;
    return bytes;
}

// Controller and reader as in siteText(). X stands for the door on whichever extra bus is looked
// at, because they share one address and differ in port.
const Address N1{"01", "1"}, N2{"01", "2"}, N3{"02", "1"}, X{"04", "1"};

// One site on disk and the controllers it names. buses[0] is the port behind %1, buses[1] the one
// behind %2 and so on; the tests index by that.
struct Site
{
    QTemporaryDir dir;
    std::vector<std::unique_ptr<FakeController>> buses;
    QString path;
    QString bin; // holds the fake systemd-run of a test that wants one

    // %1, %2, ... in text are the ports of the buses.
    explicit Site(int busCount = 3 + ExtraBuses, QByteArray text = QByteArray())
    {
        // With text of its own a test may have fewer than three buses, as Site(1, ...) does. The
        // default text needs at least three, since it uses %1 to %3 whatever the count.
        if (text.isEmpty())
            text = siteText(busCount - 3);
        // Counts down because %1 is also the start of %10 to %18: replacing %1 first would turn
        // %18 into bus 1's port followed by an 8. Inserting at the front keeps buses in the order
        // of their numbers all the same.
        for (int i = busCount; i >= 1; --i) {
            buses.insert(buses.begin(), std::make_unique<FakeController>());
            text.replace("%" + QByteArray::number(i), QByteArray::number(buses.front()->port()));
        }
        path = writeSite(dir, text, {});
        // Empty to begin with, so a run finds neither systemd-run nor systemctl until a test
        // writes a script of that name here.
        bin = dir.filePath("bin");
        QDir().mkpath(bin);
    }
    // Must match the name lanvorw6ctl gives the file beside the site file; the tests look here to
    // see whether a takeover is recorded.
    QString takeoverFile() const { return path + ".takeover.json"; }
    void forget()
    {
        // Resets the test's own tally and nothing at the program's side: what lanvorw6ctl has
        // recorded on disk stays. Bytes still on their way are counted to the next stage, hence
        // the waits for them before this is called.
        for (auto &bus : buses) {
            bus->received.clear();
            bus->connections = 0;
        }
    }
    int connections() const
    {
        // Summed over the buses, so a total of 0 shows that not one of them was contacted since
        // the last forget().
        int count = 0;
        for (const auto &bus : buses)
            count += bus->connections;
        return count;
    }
};

// lanvorw6ctl with the site's own bin as its whole PATH (no service manager of this machine is
// ever asked) and, where given, the clock it is to see.
SenderRun run(const Site &site, const QStringList &arguments, const QString &now = QString())
{
    QProcess process;
    prepareSender(process);
    // Starts from the environment prepareSender() left, so its settings survive, and then replaces
    // PATH.
    QProcessEnvironment environment = process.processEnvironment();
    environment.insert("PATH", site.bin);
    if (!now.isEmpty())
        environment.insert("LANVORW6_NOW", now);
    process.setProcessEnvironment(environment);
    // The code page goes in front of whatever the test passes. A test that hands over a list which
    // already has --codepage must take it off first.
    process.setArguments(QStringList{"--codepage", "GBK"} + arguments);
    process.start();
    // -1 for a program that did not start and -2 for one still running after 60 seconds lie
    // outside the 0 to 255 of a real exit code, so neither can pass for an expected result.
    if (!process.waitForStarted())
        return {-1, {}, {}};
    // Waits with the event loop turning, so the fake controllers can take connections and bytes
    // while the program runs. A blocking wait would leave them idle and the program without its
    // peer.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000))
        return {-2, {}, {}};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

void writeScript(const QString &path, const QByteArray &body)
{
    // The interpreter is named by absolute path because PATH in these runs holds nothing but the
    // site's bin. For the same reason the bodies keep to what a shell has built in: printf, echo
    // and exit.
    putFile(path, "#!/bin/sh\n" + body);
    // The executable bit is what makes the script count as a program found on PATH.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// Each slot builds its own Site, so nothing carries over from one test to the next. A slot ending
// in _data supplies the rows for the slot of the same name without it.
class TestCliTakeover : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void takeoverApplyRestore();
    void overlappingTakeovers();
    void expiredTakeoverRestoredByApply();
    void doorsGetBackWhatTheyShowed_data();
    void doorsGetBackWhatTheyShowed();
    void timerArranged_data();
    void timerArranged();
    void badTakeoverFileRefused_data();
    void badTakeoverFileRefused();
    void badInputRefusedBeforeRecorded_data();
    void badInputRefusedBeforeRecorded();
    void stoppedTakeoverCompletedByTakeoverAgain();
};

// Follows one takeover from start to finish on 18 buses: what it sends, what apply, plan and state
// make of it while it is in force, and what restore sends back.
void TestCliTakeover::takeoverApplyRestore()
{
    Site site;
    // Gives lanvorw6ctl a record of what the doors show. Without it the south doors would still be
    // waiting for their texts, and the later runs that must open no connection would open some.
    QCOMPARE(run(site, {"apply", site.path}).exitCode, 0);
    for (auto &bus : site.buses)
        QVERIFY(bus->waitForBytes(1));
    site.forget();

    const QString report = site.dir.filePath("takeover.jsonl");
    // S1 shares bus 1 with N1 and N2 but is in no north group. A line sent to it by mistake would
    // therefore show up in bus 1's bytes below.
    const SenderRun taken = run(site, {"--message", "Fire drill", "--title", "ALARM", "--only",
                                       "@north", "--report", report, "takeover", site.path});
    QVERIFY2(taken.exitCode == 0, taken.err.constData());
    QVERIFY(QFile::exists(site.takeoverFile()));

    // Only north doors, each bus's messages before any title.
    const QByteArray bus1 =
        bytesOf({setMessagePlan(N1, "Fire drill"), setMessagePlan(N2, "Fire drill"),
                 setTitlePlan(N1, "ALARM", 1), setTitlePlan(N2, "ALARM", 1)});
    // A single door on the bus: its message, then its title. There is no other message to get in
    // between.
    const QByteArray bus2 =
        bytesOf({setMessagePlan(N3, "Fire drill"), setTitlePlan(N3, "ALARM", 1)});
    const QByteArray far = bytesOf({setMessagePlan(X, "Fire drill"), setTitlePlan(X, "ALARM", 1)});
    // The program may have ended before the test has read its last bytes from the socket, so the
    // size is waited for first. The comparison then demands exactly these bytes.
    QVERIFY(site.buses[0]->waitForBytes(bus1.size()));
    QCOMPARE(site.buses[0]->received, bus1);
    QVERIFY(site.buses[1]->waitForBytes(bus2.size()));
    QCOMPARE(site.buses[1]->received, bus2);
    // S2, the one door on the third bus, is a south door, so not even a connection is made there.
    QCOMPARE(site.buses[2]->connections, 0);
    // Index 3 is the bus behind %4, the first of the extra ones.
    for (int i = 3; i < int(site.buses.size()); ++i) {
        QVERIFY(site.buses[i]->waitForBytes(far.size()));
        QCOMPARE(site.buses[i]->received, far);
    }

    // Every bus at once: each one's first line went within a pause of every other's.
    QFile file(report);
    // The report holds one JSON object to a line. Its last line ends in a newline, so splitting
    // leaves an empty piece that the loop skips.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QHash<int, QDateTime> firstOf;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        QCOMPARE(object.value("ok").toBool(), true);
        const int port = object.value("port").toInt();
        const QDateTime started =
            QDateTime::fromString(object.value("started").toString(), Qt::ISODateWithMs);
        // Keeps the earliest start for each port. The order of the records in the report is not
        // relied on.
        if (!firstOf.contains(port) || started < firstOf[port])
            firstOf[port] = started;
    }
    // N1 and N2 share a port, so 18 doors come to 17 ports: the first two buses and the 15 extra
    // ones. That is one more than --parallel's 16.
    QCOMPARE(firstOf.size(), 2 + ExtraBuses);
    // Dereferencing a QHash iterator gives the value, so this finds the earliest and the latest
    // start time, not the lowest and highest port.
    const auto [earliest, latest] = std::minmax_element(firstOf.cbegin(), firstOf.cend());
    QVERIFY2(earliest->msecsTo(*latest) < ReaderGapMs,
             qPrintable(QString::number(earliest->msecsTo(*latest))));

    // Meanwhile apply sends nothing: what the takeover put there is what the doors want.
    site.forget();
    // The site file still says Welcome and Hall while the doors show Fire drill and ALARM. If
    // apply went by the file alone, it would undo the takeover here.
    const SenderRun applied = run(site, {"apply", site.path});
    QCOMPARE(applied.exitCode, 0);
    QCOMPARE(site.connections(), 0);
    const SenderRun planned = run(site, {"plan", site.path});
    QCOMPARE(planned.exitCode, 0);
    QVERIFY2(!planned.out.contains("N1"), planned.out.constData());

    // The state shows the takeover above its table and marks its doors.
    const SenderRun state = run(site, {"state", site.path});
    QCOMPARE(state.exitCode, 0);
    // 18 doors are N1, N2, N3 and the 15 extra ones. The name 'takeover' is what one gets when
    // --name is not given.
    QVERIFY2(state.out.startsWith("Takeover 'takeover' on 18 doors since "), state.out.constData());
    // The star after the name marks a door that is taken over. "S1 " is looked for first, so that
    // the absence of "S1 *" cannot come from S1 missing in the table.
    QVERIFY(state.out.contains("\nN1 *"));
    QVERIFY(state.out.contains("\nS1 "));
    QVERIFY(!state.out.contains("\nS1 *"));
    const SenderRun json = run(site, {"--json", "state", site.path});
    QVERIFY(json.out.contains("\"takeovers\":[\"takeover\"]"));

    // Restore: each north door gets its file's texts back, and nothing else goes anywhere.
    const SenderRun restored = run(site, {"restore", site.path});
    // No --name is needed while a single takeover is in force. Once it has ended none is left, and
    // the file goes away altogether.
    QVERIFY2(restored.exitCode == 0, restored.err.constData());
    QVERIFY(!QFile::exists(site.takeoverFile()));
    // Same order as on the way in, messages before titles. The install texts stay out of it, as
    // the takeover did not touch them.
    const QByteArray back1 = bytesOf({setMessagePlan(N1, "Welcome"), setMessagePlan(N2, "Hello"),
                                      setTitlePlan(N1, "Hall", 1), setTitlePlan(N2, "Side", 1)});
    const QByteArray back2 = bytesOf({setMessagePlan(N3, "Enter"), setTitlePlan(N3, "Gate", 1)});
    const QByteArray backFar = bytesOf({setMessagePlan(X, "Away"), setTitlePlan(X, "Far", 1)});
    QVERIFY(site.buses[0]->waitForBytes(back1.size()));
    QCOMPARE(site.buses[0]->received, back1);
    QVERIFY(site.buses[1]->waitForBytes(back2.size()));
    QCOMPARE(site.buses[1]->received, back2);
    QCOMPARE(site.buses[2]->connections, 0);
    for (int i = 3; i < int(site.buses.size()); ++i) {
        QVERIFY(site.buses[i]->waitForBytes(backFar.size()));
        QCOMPARE(site.buses[i]->received, backFar);
    }
    // The restore must also have been recorded as sent; otherwise this apply would send the same
    // texts once more.
    site.forget();
    QCOMPARE(run(site, {"apply", site.path}).exitCode, 0);
    QCOMPARE(site.connections(), 0);
}

// Lays a takeover of the north doors over one that covers the whole site, then ends them in the
// reverse order. The newer one wins where both apply, and a field it does not set falls through to
// the older one or the file.
void TestCliTakeover::overlappingTakeovers()
{
    Site site(3);
    QCOMPARE(run(site, {"apply", site.path}).exitCode, 0);
    QVERIFY(site.buses[2]->waitForBytes(1));
    // Without --only it covers all five doors, and it sets the message alone. That leaves the
    // titles to the site file.
    QCOMPARE(run(site, {"--message", "Evacuate", "--name", "a", "takeover", site.path}).exitCode,
             0);
    QCOMPARE(run(site, {"--message", "Lockdown", "--title", "LOCK", "--name", "b", "--only",
                        "@north", "takeover", site.path})
                 .exitCode,
             0);
    // Waits for both takeovers' lines on this bus, so that none of them arrives after forget() and
    // is taken for part of the restore.
    QVERIFY(site.buses[1]->waitForBytes(
        bytesOf({setMessagePlan(N3, "Evacuate"), setMessagePlan(N3, "Lockdown"),
                 setTitlePlan(N3, "LOCK", 1)})
            .size()));
    site.forget();

    // Ending the newer uncovers the older on the doors they share: their message is the older
    // one's, their title the file's; the doors only the older covers get nothing.
    const SenderRun ended = run(site, {"--name", "b", "restore", site.path});
    QVERIFY2(ended.exitCode == 0, ended.err.constData());
    // S1 is on this bus too, but b did not cover it and it still shows Evacuate, so no line for it
    // is expected.
    const QByteArray bus1 = bytesOf({setMessagePlan(N1, "Evacuate"), setMessagePlan(N2, "Evacuate"),
                                     setTitlePlan(N1, "Hall", 1), setTitlePlan(N2, "Side", 1)});
    QVERIFY(site.buses[0]->waitForBytes(bus1.size()));
    QCOMPARE(site.buses[0]->received, bus1);
    const QByteArray bus2 = bytesOf({setMessagePlan(N3, "Evacuate"), setTitlePlan(N3, "Gate", 1)});
    QVERIFY(site.buses[1]->waitForBytes(bus2.size()));
    QCOMPARE(site.buses[1]->received, bus2);
    QCOMPARE(site.buses[2]->connections, 0);

    // Ending one that is not in force names those that are, and sends nothing.
    site.forget();
    const SenderRun again = run(site, {"--name", "b", "restore", site.path});
    // Exit code 2 goes with a request that is refused; a is still in force afterwards, as the next
    // restore shows.
    QCOMPARE(again.exitCode, 2);
    QVERIFY2(again.err.contains("no takeover 'b' is in force; in force: 'a'"),
             again.err.constData());
    QCOMPARE(site.connections(), 0);

    QCOMPARE(run(site, {"restore", site.path}).exitCode, 0);
    // A message line and no title: a set no title, so S2's Lift stayed on display and need not be
    // sent again.
    const QByteArray home = bytesOf({setMessagePlan(Address{"03", "1"}, "Up")});
    QVERIFY(site.buses[2]->waitForBytes(home.size()));
    QCOMPARE(site.buses[2]->received, home);
}

// Moves the clock the program sees past the end of a 30 minute takeover, and expects an ordinary
// apply to do what restore would have done.
void TestCliTakeover::expiredTakeoverRestoredByApply()
{
    Site site(3);
    writeScript(site.bin + "/systemd-run", "exit 0\n");
    QCOMPARE(run(site, {"apply", site.path}).exitCode, 0);
    QVERIFY(site.buses[2]->waitForBytes(1));
    const QString start = "2026-12-16T10:00:00";
    const SenderRun taken =
        run(site, {"--message", "Drill", "--for", "30m", "takeover", site.path}, start);
    QVERIFY2(taken.exitCode == 0, taken.err.constData());
    // Bus 3 gets Up from the first apply and Drill from the takeover. Both have to be in before
    // forget().
    QVERIFY(site.buses[2]->waitForBytes(bytesOf({setMessagePlan(Address{"03", "1"}, "Up"),
                                                 setMessagePlan(Address{"03", "1"}, "Drill")})
                                            .size()));

    // A minute before its end it still counts; a minute after, the next apply puts back the file's.
    site.forget();
    // 10:00 plus 30 minutes ends at 10:30, so at 10:29 the takeover holds and at 10:31 it is over.
    QCOMPARE(run(site, {"apply", site.path}, "2026-12-16T10:29:00").exitCode, 0);
    QCOMPARE(site.connections(), 0);
    const SenderRun applied = run(site, {"apply", site.path}, "2026-12-16T10:31:00");
    QVERIFY2(applied.exitCode == 0, applied.err.constData());
    const QByteArray bus1 = bytesOf({setMessagePlan(N1, "Welcome")});
    const QByteArray bus1Rest = bytesOf({setMessagePlan(N2, "Hello")});
    // Three messages are due on this bus, for N1, N2 and S1, and the wait takes them to be of
    // equal length. The check after it looks at the first two.
    QVERIFY(site.buses[0]->waitForBytes(bus1.size() * 3));
    QVERIFY(site.buses[0]->received.startsWith(bus1 + bus1Rest));
    const QByteArray home = bytesOf({setMessagePlan(Address{"03", "1"}, "Up")});
    QVERIFY(site.buses[2]->waitForBytes(home.size()));
    QCOMPARE(site.buses[2]->received, home);
    const SenderRun state = run(site, {"state", site.path}, "2026-12-16T10:31:00");
    QVERIFY(!state.out.contains("Takeover"));
}

void TestCliTakeover::doorsGetBackWhatTheyShowed_data()
{
    // Both rows must leave the same bytes on the bus: ended by hand at 10:05, 25 minutes early, or
    // by the first apply after 10:30.
    QTest::addColumn<QStringList>("ending"); // the command that ends the takeover
    QTest::addColumn<QString>("at");

    QTest::newRow("restore") << QStringList{"restore"} << "2026-12-16T10:05:00";
    QTest::newRow("past its end, the next apply") << QStringList{"apply"} << "2026-12-16T10:31:00";
}

// Covers doors whose message cell is empty in the site file. What they get back then comes from
// the record of what was sent earlier, not from the file.
void TestCliTakeover::doorsGetBackWhatTheyShowed()
{
    QFETCH(QStringList, ending);
    QFETCH(QString, at);
    // Kept was sent Welcome before its message cell was emptied; Never was never sent one; the
    // file keeps Own's.
    Site site(1, "door,host,port,controller,reader,mode,title,install,message\n"
                 "Kept,127.0.0.1,%1,01,1,1,Hall,,Welcome\n"
                 "Never,127.0.0.1,%1,01,2,1,Side,,\n"
                 "Own,127.0.0.1,%1,01,3,1,Gate,,Hello\n");
    writeScript(site.bin + "/systemd-run", "exit 0\n");
    QCOMPARE(run(site, {"apply", site.path}).exitCode, 0);
    QFile file(site.path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    file.close();
    // The two commas in front belong to the empty install cell, so this empties Kept's message and
    // leaves Own's Hello alone. It has to come after the apply, or Welcome would never have been
    // sent and recorded.
    putFile(site.path, QByteArray(text).replace(",,Welcome\n", ",,\n"));

    const QString start = "2026-12-16T10:00:00";
    const Address kept{"01", "1"}, never{"01", "2"}, own{"01", "3"};
    const SenderRun taken =
        run(site, {"--message", "Drill", "--for", "30m", "takeover", site.path}, start);
    QVERIFY2(taken.exitCode == 0, taken.err.constData());
    const QByteArray drill = bytesOf({setMessagePlan(kept, "Drill"), setMessagePlan(never, "Drill"),
                                      setMessagePlan(own, "Drill")});
    QVERIFY(site.buses[0]->waitForBytes(drill.size()));
    // Looks at the end of what came in, since the bytes of the first apply are still in front of
    // it.
    QVERIFY(site.buses[0]->received.endsWith(drill));
    site.forget();

    const SenderRun ended = run(site, ending + QStringList{site.path}, at);
    QVERIFY2(ended.exitCode == 0, ended.err.constData());
    // Kept gets Welcome from the record, Never had no message and so is cleared, and Own gets
    // Hello from the file. Sending nothing to Never would leave Drill on its display.
    const QByteArray back = bytesOf(
        {setMessagePlan(kept, "Welcome"), clearMessagePlan(never), setMessagePlan(own, "Hello")});
    QVERIFY(site.buses[0]->waitForBytes(back.size()));
    QCOMPARE(site.buses[0]->received, back);

    // The doors show what they showed before: nothing more to send.
    site.forget();
    const SenderRun planned = run(site, {"plan", site.path}, at);
    QCOMPARE(planned.exitCode, 0);
    QVERIFY2(!planned.out.contains("Kept") && !planned.out.contains("Never"),
             planned.out.constData());
    QCOMPARE(run(site, {"apply", site.path}, at).exitCode, 0);
    QCOMPARE(site.connections(), 0);
}

void TestCliTakeover::timerArranged_data()
{
    // An empty script means that no systemd-run is written at all. The column recorded says
    // whether a script ran and left its arguments to compare.
    QTest::addColumn<QByteArray>("script"); // empty: no systemd-run on PATH
    QTest::addColumn<QString>("said");
    QTest::addColumn<bool>("recorded");

    // $0 is the script's own path, so the arguments land beside it in systemd-run.args, one to a
    // line.
    QTest::newRow("a manager answers")
        << QByteArray("printf '%s\\n' \"$@\" > \"$0.args\"\n") << "the timer" << true;
    // Fails as systemd-run does without a bus. The takeover must still succeed and pass on the
    // text from its standard error.
    QTest::newRow("no manager answers")
        << QByteArray("printf '%s\\n' \"$@\" > \"$0.args\"\n"
                      "echo 'Failed to connect to bus: No medium found' >&2\nexit 1\n")
        << "service manager answered (Failed to connect to bus: No medium found)" << true;
    QTest::newRow("no systemd-run") << QByteArray() << "systemd-run is not on PATH" << false;
}

// Checks the exact command handed to systemd-run for a takeover's end, and that a restore before
// that end stops the same unit. In the rows where no timer could be set, the user must be told
// what to run instead.
void TestCliTakeover::timerArranged()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, said);
    QFETCH(bool, recorded);
    Site site(3);
    const QString fake = site.bin + "/systemd-run";
    if (!script.isEmpty())
        writeScript(fake, script);
    // 90 seconds from 10:00:00 give 10:01:30. The blank and the slash in the name are there
    // because neither can stand as it is in a unit name.
    const SenderRun taken =
        run(site,
            {"--message", "Drill", "--for", "90s", "--name", "fire drill/3", "takeover", site.path},
            "2026-12-16T10:00:00");
    QVERIFY2(taken.exitCode == 0, taken.err.constData());
    QVERIFY2(taken.err.contains(said.toUtf8()), taken.err.constData());

    // The first 12 hex digits of the SHA-256 of the absolute path. They keep units for different
    // site files apart even if their takeovers have the same name.
    const QString siteHash = QString::fromLatin1(
        QCryptographicHash::hash(QFileInfo(site.path).absoluteFilePath().toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(12));
    // What the timer is to start. It repeats the code page of this run and names the site file by
    // absolute path, as a service does not start in the user's current directory.
    const QStringList command{senderProgram(), "--wait", "--codepage",
                              "GBK",           "apply",  QFileInfo(site.path).absoluteFilePath()};
    if (!recorded || said != "the timer") {
        // Where nothing arranges the end, the command to run then is named.
        QVERIFY2(taken.err.contains("at 2026-12-16 10:01, run: " +
                                    QFileInfo(senderProgram()).absoluteFilePath().toUtf8()),
                 taken.err.constData());
    }
    if (!recorded)
        return;
    QStringList expected;
    // Root talks to the system's service manager, anyone else to their own, so the expected
    // arguments depend on who runs the test.
    if (::geteuid() != 0)
        expected << "--user";
    // In the unit name the blank becomes \x20 and the slash a dash, so "fire drill/3" turns into
    // "fire\x20drill-3". Everything after "--" belongs to the command to run.
    expected << "--on-calendar=2026-12-16 10:01:30"
             << "--unit=lanvorw6-takeover-" + siteHash + "-fire\\x20drill-3"
             << "--timer-property=AccuracySec=1s"
             << "--description=Ends a takeover of the readers' displays"
             << "--";
    expected += command;
    QStringList args = QString::fromUtf8(fileBytes(fake + ".args")).split('\n');
    // printf ends each argument with a newline, so the split leaves one empty string at the end.
    args.removeLast();
    QCOMPARE(args, expected);

    // restore stops the timer it arranged.
    const QString systemctl = site.bin + "/systemctl";
    writeScript(systemctl, "printf '%s\\n' \"$@\" > \"$0.args\"\n");
    // A minute before the timer would fire. The row in which systemd-run failed comes through here
    // too, and restore is expected to ask for the stop there as well.
    QCOMPARE(run(site, {"restore", site.path}, "2026-12-16T10:00:30").exitCode, 0);
    QStringList stop = QString::fromUtf8(fileBytes(systemctl + ".args")).split('\n');
    stop.removeLast();
    QStringList expectedStop;
    if (::geteuid() != 0)
        expectedStop << "--user";
    expectedStop << "stop"
                 << "lanvorw6-takeover-" + siteHash + "-fire\\x20drill-3.timer";
    QCOMPARE(stop, expectedStop);
}

void TestCliTakeover::badTakeoverFileRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    // Sound JSON without the key that marks the file as a takeover file, then a file cut off in
    // the middle of a key, then one with the mark but version 7.
    QTest::newRow("not ours") << QByteArray("{\"doors\": []}\n") << "not a takeover file";
    QTest::newRow("corrupt") << QByteArray("{\"lanvorw6-takeovers\": 1, \"takeov") << "not JSON";
    QTest::newRow("newer") << QByteArray("{\"lanvorw6-takeovers\": 7, \"takeovers\": []}\n")
                           << "written by a newer version";
}

// With a takeover file it cannot read, the program does not know what the doors should show. The
// four commands must therefore refuse instead of going by the site file, and leave the file byte
// for byte as it was.
void TestCliTakeover::badTakeoverFileRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    Site site(3);
    putFile(site.takeoverFile(), bytes);
    for (const QStringList &arguments :
         {QStringList{"--message", "Drill", "takeover", site.path}, QStringList{"apply", site.path},
          QStringList{"restore", site.path}, QStringList{"plan", site.path}}) {
        const SenderRun refused = run(site, arguments);
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.err.contains(error.toUtf8()), refused.err.constData());
    }
    QCOMPARE(site.connections(), 0);
    QCOMPARE(fileBytes(site.takeoverFile()), bytes);
}

void TestCliTakeover::badInputRefusedBeforeRecorded_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    // One byte over the limit: 128 would fit.
    QTest::newRow("message too long") << QStringList{"--message", QString(129, 'x')}
                                      << "--message: 129 bytes in GBK, longer than the field's 128";
    // 8 characters of two bytes each fill the title; a ninth does not fit.
    QTest::newRow("title too long in the code page")
        << QStringList{"--title", "请刷卡请刷卡请刷卡"} << "--title: 18 bytes";
    QTest::newRow("not in the code page")
        << QStringList{"--message", "สวัสดี ok"} << "cannot be sent in GBK";
    // One minute before the 10:00 at which the test sets the clock.
    QTest::newRow("until in the past")
        << QStringList{"--message", "Drill", "--until", "09:59"} << "--until 09:59 is in the past";
    QTest::newRow("nothing taken over") << QStringList{} << "needs --message, --title";
    QTest::newRow("unknown group")
        << QStringList{"--message", "Drill", "--only", "@nrth"} << "'@nrth'";
    QTest::newRow("bad duration") << QStringList{"--message", "Drill", "--for", "5d"} << "--for";
}

// A takeover counts as in force once it is recorded, so bad input has to be found before the file
// is written and before a controller is contacted.
void TestCliTakeover::badInputRefusedBeforeRecorded()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    Site site(3);
    const SenderRun refused =
        run(site, arguments + QStringList{"takeover", site.path}, "2026-12-16T10:00:00");
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.err.contains(error.toUtf8()), refused.err.constData());
    QVERIFY(!QFile::exists(site.takeoverFile()));
    QCOMPARE(site.connections(), 0);
}

void TestCliTakeover::stoppedTakeoverCompletedByTakeoverAgain()
{
    // Nine doors on one bus: their messages take nine gaps, time to stop it among them.
    QByteArray text = "door,host,port,controller,reader,mode,title,install,message\n";
    for (int r = 0; r < 9; ++r)
        text += "D" + QByteArray::number(r) + ",127.0.0.1,%1,01," + QByteArray::number(r) +
                ",1,Hall,,Welcome\n";
    Site site(1, text);
    // The first two entries are the code page, placed in front so that the second run can drop
    // them.
    const QStringList arguments{"--codepage", "GBK",  "--message", "Drill",
                                "--title",    "FIRE", "takeover",  site.path};
    // Started by hand, because run() returns when the program has ended and this test must signal
    // it while it is sending.
    QProcess process;
    prepareSender(process);
    QProcessEnvironment environment = process.processEnvironment();
    environment.insert("PATH", site.bin);
    process.setProcessEnvironment(environment);
    process.setArguments(arguments);
    process.start();
    QVERIFY(process.waitForStarted());
    const QByteArray first = bytesOf({setMessagePlan(Address{"01", "0"}, "Drill")});
    // One whole message has arrived, so there is something acknowledged to be kept, and eight more
    // are still due.
    QVERIFY(site.buses[0]->waitForBytes(first.size(), 20000));
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000));
    // SIGTERM is 15, so this is 143, the code a shell reports for a program ended by that signal.
    QCOMPARE(process.exitCode(), 128 + SIGTERM);
    // Stopped or not, it is in force.
    const SiteTakeovers recorded = readTakeovers(site.takeoverFile());
    QVERIFY(recorded.ok());
    QCOMPARE(recorded.list.size(), 1);
    QCOMPARE(recorded.list[0].doors.size(), 9);
    // A copy, as forget() empties the original and the check at the end needs both runs.
    const QByteArray firstRun = site.buses[0]->received;
    // Titles follow the messages, and door 8's is the last of them. Its absence shows that the
    // stop came in time for something to be left over.
    QVERIFY(!firstRun.contains(bytesOf({setTitlePlan(Address{"01", "8"}, "FIRE", 1)})));
    site.forget();

    // Leaves out --codepage GBK, which run() puts in itself.
    const SenderRun again = run(site, arguments.mid(2));
    QVERIFY2(again.exitCode == 0, again.err.constData());
    const QByteArray lastTitle = bytesOf({setTitlePlan(Address{"01", "8"}, "FIRE", 1)});
    // Door 8's title closes the second run, so once it is at the end the whole remainder has
    // arrived.
    QVERIFY(QTest::qWaitFor([&] { return site.buses[0]->received.endsWith(lastTitle); }, 20000));
    const QByteArray secondRun = site.buses[0]->received;
    // What the first run got acknowledged does not go again; every door has it all in the end.
    QVERIFY(!secondRun.contains(first));
    // Each door needs its message and its title from either run. Which run sent them depends on
    // when the signal struck.
    for (int r = 0; r < 9; ++r) {
        const Address door{"01", QByteArray::number(r)};
        for (const QByteArray &lines :
             {bytesOf({setMessagePlan(door, "Drill")}), bytesOf({setTitlePlan(door, "FIRE", 1)})})
            QVERIFY((firstRun + secondRun).contains(lines));
    }
    // Door names begin with D, so an output free of that letter lists no door with something left
    // to send.
    const SenderRun planned = run(site, {"plan", site.path});
    QVERIFY2(!planned.out.contains("D"), planned.out.constData());
    const SenderRun state = run(site, {"state", site.path});
    QVERIFY2(!state.out.contains("interrupted") && !state.out.contains("failed"),
             state.out.constData());
}

// Runs without a GUI, so no display is needed, but with the application object that QProcess and
// the sockets' event loop rely on.
QTEST_GUILESS_MAIN(TestCliTakeover)
#include "tst_clitakeover.moc"
