// lanvorw6ctl on a whole site (--to, --targets), driven as a script would drive it, against
// controllers played by the test.

#include "../common/fakecontroller.h"
#include "../common/fulldevice.h"
#include "../common/senderprocess.h"
#include "../common/terminalsender.h"

#include "protocol/actions.h"
#include "protocol/titleicon.h"

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace lanvor;

namespace {

// Builds the expected bytes with the program's own setMessageLine, so a comparison checks which
// lines go to whom and in what order, not the wire format itself. For the text "Hi" the tests
// count on a line of 138 bytes.
QByteArray messageLine(const char *controller, const char *reader, const QByteArray &text)
{
    return setMessageLine({controller, reader}, text);
}

QString target(const FakeController &controller, const QString &readers)
{
    return QStringLiteral("127.0.0.1:%1/%2").arg(controller.port()).arg(readers);
}

// An unreadable file gives an empty list, the same as an empty file, so callers must check the
// count or the content. Only the one empty piece after a final newline is dropped; a blank line
// elsewhere stays in the list and fails the shape check on the report.
QList<QByteArray> fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The report's objects keyed "controller/reader@port".
QMap<QString, QJsonObject> reportByReader(const QString &path)
{
    // A later line for the same reader and port replaces the earlier one, so the size of the map
    // counts distinct readers, not lines. A line that is not JSON parses to an empty object and
    // lands under "/@0", which no test looks up.
    QMap<QString, QJsonObject> objects;
    for (const QByteArray &line : fileLines(path)) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        objects.insert(
            QStringLiteral("%1/%2@%3")
                .arg(object.value("controller").toString(), object.value("reader").toString())
                .arg(object.value("port").toInt()),
            object);
    }
    return objects;
}

// Must give the same form as the keys of reportByReader. Controllers are written with two digits
// here, as in the report, even where the target said "3": the key is then "03/0@" and the port.
QString key(const char *controller, const char *reader, const FakeController &bus)
{
    return QStringLiteral("%1/%2@%3").arg(controller, reader).arg(bus.port());
}

bool isReportTime(const QJsonValue &value)
{
    // UTC with exactly three decimals, so every accepted time has the same width and two of them
    // compare as plain strings in order of time.
    static const QRegularExpression iso(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));
    return iso.match(value.toString()).hasMatch();
}

// Nothing reached the controller: no connection was taken, none waits to be.
bool nothingArrived(FakeController &controller)
{
    // Call it after the sender has ended. Handling the events first lets the controller take what
    // has already come, and the zero wait then finds a connection still queued in the system, so a
    // late event loop cannot hide one.
    QCoreApplication::processEvents();
    return controller.connections == 0 && !controller.server.waitForNewConnection(0) &&
           controller.received.isEmpty();
}

// A copy of the sender's own connection to the controller on port, taken from the running
// process (a child of this one); -1 where the system does not allow it.
int senderSocket(qint64 pid, quint16 port)
{
    // A pidfd names the process itself, and pidfd_getfd needs it to copy a descriptor. Either call
    // can fail on an older kernel or through a missing permission, which is why the caller skips
    // its test on -1 instead of failing it.
    const int process = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (process < 0)
        return -1;
    int found = -1;
    // Entries for sockets are links that lead to no ordinary file; QDir lists them only with the
    // System filter. Without it the connection looked for would be missing.
    const QStringList descriptors =
        QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::Files | QDir::System);
    for (const QString &number : descriptors) {
        // The copy refers to the same open socket as the sender's descriptor, so an option set on
        // it takes effect for the sender too.
        const int copy = int(::syscall(SYS_pidfd_getfd, process, number.toInt(), 0));
        if (copy < 0)
            continue;
        // Files, pipes and sockets without a peer make getpeername fail and are closed below. The
        // family is checked before the port because only an IPv4 address has the layout of
        // sockaddr_in.
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(copy, reinterpret_cast<sockaddr *>(&peer), &length) == 0 &&
            peer.sin_family == AF_INET && ntohs(peer.sin_port) == port) {
            // The match leaves the loop before the close, so this copy stays open and the caller
            // has to close it.
            found = copy;
            break;
        }
        ::close(copy);
    }
    ::close(process);
    return found;
}

} // namespace

// Runs the sender as a separate process against FakeController objects living in the test's own
// thread, then checks its exit code, its output, the report file and the bytes that arrived. The
// exit codes expected are 0 when all went well, 1 when a reader failed or a file could not be
// written during the run, 2 when the run is refused before anything is sent, and 128 plus the
// signal number after an interrupt. Since the controllers share the thread, waits must keep its
// event loop turning.
class TestCliSite : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the extra arguments, the content of a targets file and the first line
    // expected on standard error, without the program's name. An empty content means that no file
    // is written.
    void badTargetsAndOptionsSendNothing_data()
    {
        QTest::addColumn<QStringList>("arguments"); // @good: a listening target, @file: below
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");

        // Targets on the command line
        QTest::newRow("no readers") << QStringList{"--to", "127.0.0.1/01"} << QByteArray()
                                    << "bad target '127.0.0.1/01': wants "
                                       "HOST[:PORT]/CONTROLLERS/READERS";
        QTest::newRow("controller 100")
            << QStringList{"--to", "127.0.0.1/100/1"} << QByteArray()
            << "bad target '127.0.0.1/100/1': controllers: '100' is not a number from 0 to 99";
        QTest::newRow("reader 9") << QStringList{"--to", "127.0.0.1/01/0-9"} << QByteArray()
                                  << "bad target '127.0.0.1/01/0-9': readers: 9 is not 0 to 8";
        QTest::newRow("backwards range")
            << QStringList{"--to", "127.0.0.1/01/5-2"} << QByteArray()
            << "bad target '127.0.0.1/01/5-2': readers: the range '5-2' runs backwards";
        QTest::newRow("port out of range")
            << QStringList{"--to", "127.0.0.1:70000/01/1"} << QByteArray()
            << "bad target '127.0.0.1:70000/01/1': port '70000' is not a number from 1 to 65535";
        QTest::newRow("no host") << QStringList{"--to", "/01/1"} << QByteArray()
                                 << "bad target '/01/1': no host";
        // Targets in a file
        QTest::newRow("bad file line")
            << QStringList{"--targets", "@file"}
            << QByteArray("@good/01/1\n\n# lobby\nlobby/01/x  # typo\n")
            << "@file:4: bad target 'lobby/01/x': readers: 'x' is not a number from 0 to 8";
        QTest::newRow("no such file")
            << QStringList{"--targets", "/nonexistent/site.txt"} << QByteArray()
            << "cannot read targets file '/nonexistent/site.txt': No such file or directory";
        // Reading the file succeeds here and still the run is refused: blank lines and comments
        // leave no reader to set, though the good target of the command line is there as well.
        QTest::newRow("only comments")
            << QStringList{"--targets", "@file"} << QByteArray("# nothing yet\n\n")
            << "targets file '@file' names no readers";
        // Options that do not go together
        QTest::newRow("--host") << QStringList{"--host", "127.0.0.1"} << QByteArray()
                                << "--host, --controller and --reader do not go with --to or "
                                   "--targets";
        QTest::newRow("--controller") << QStringList{"--controller", "3"} << QByteArray()
                                      << "--host, --controller and --reader do not go with --to "
                                         "or --targets";
        QTest::newRow("--reader with a file")
            << QStringList{"--reader", "3", "--targets", "@file"} << QByteArray("@good/01/1\n")
            << "--host, --controller and --reader do not go with --to or --targets";
        // Zero would let no bus run at all, so it is refused together with values above 256. For
        // --retry, in the next row, zero is within the range.
        QTest::newRow("--parallel 0")
            << QStringList{"--parallel", "0"} << QByteArray() << "--parallel takes 1 to 256";
        QTest::newRow("--retry x")
            << QStringList{"--retry", "x"} << QByteArray() << "--retry takes 0 to 100";
        // What the run needs before it starts
        QTest::newRow("default port")
            << QStringList{"--port", "abc", "--to", "127.0.0.1/01/1"} << QByteArray()
            << "'abc' is not a valid integer value (the port must be a "
               "whole number, such as 5001)";
        // The report file must be opened before the first connection: the row expects exit code 2
        // and an untouched controller, not a run whose results are then lost.
        QTest::newRow("report folder missing")
            << QStringList{"--report", "/nonexistent/dir/r.jsonl"} << QByteArray()
            << "cannot write report '/nonexistent/dir/r.jsonl': No such file or directory";
        QTest::newRow("icon file missing")
            << QStringList{"icon", "/nonexistent/x.ico"} << QByteArray()
            << "cannot open icon file '/nonexistent/x.ico': no such file";
        // The picture does not exist either, so the row also fixes the order of the checks: the
        // threshold is refused before the file is opened.
        QTest::newRow("picture threshold 256")
            << QStringList{"--threshold", "256", "icon", "/nonexistent/x.png"} << QByteArray()
            << "--threshold takes 0 to 255";
    }

    void badTargetsAndOptionsSendNothing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        FakeController good;
        const QString goodHost = QStringLiteral("127.0.0.1:%1").arg(good.port());
        QTemporaryDir dir;
        const QString path = dir.filePath("site.txt");
        // The placeholder for the good target is filled in only now, as its port is not known
        // until the controller listens. The file's destructor closes it, and so writes it out, at
        // the end of this block, before the sender reads it.
        if (!file.isEmpty()) {
            QFile targets(path);
            QVERIFY(targets.open(QIODevice::WriteOnly));
            targets.write(file.replace("@good", goodHost.toUtf8()));
        }
        // Both the arguments and the expected message take the real path, since the program quotes
        // the path it was given.
        arguments.replaceInStrings("@file", path);
        error.replace("@file", path);
        // Every run names a good target too; nothing may go to it either.
        QStringList full{"--to", goodHost + "/01/1"};
        // The row's arguments follow the good target, so a bad one comes second: the sender has to
        // check all targets before it connects to the first.
        full += arguments;
        // The icon rows bring their own command; a second one would make the command line wrong
        // for another reason than the one under test.
        if (!arguments.contains("icon"))
            full += QStringList{"message", "Hi"};
        const SenderRun result = runSender(full);
        QCOMPARE(result.exitCode, 2);
        // Only the first line is compared, so whatever may follow the error does not matter to
        // this test.
        const QByteArray firstLine = result.err.left(result.err.indexOf('\n'));
        QCOMPARE(QString::fromUtf8(firstLine), "lanvorw6ctl: " + error);
        QCOMPARE(result.out, QByteArray());
        QVERIFY(nothingArrived(good));
    }

    void setsEveryReaderAndReportsEach()
    {
        FakeController first, second;
        // A port with no listener, so the connection is refused at once and no time limit has to
        // run out.
        const quint16 refused = FakeController::closedPort();
        QTemporaryDir dir;
        const QString report = dir.filePath("run.jsonl");
        const SenderRun result =
            runSender({"--to", target(first, "01/1-2"), "--to", target(second, "3/0"), "--to",
                       QStringLiteral("127.0.0.1:%1/07/5").arg(refused), "--report", report,
                       "message", "Hi"});
        // One refused controller makes the whole run fail, though the other three readers are set;
        // a script must read the report to learn which.
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(QString::fromUtf8(result.err),
                 QStringLiteral("3 of 4 readers set; 1 failed\n"
                                "  127.0.0.1:%1 07/5: Asynchronous socket error 10061 (the "
                                "connection was refused)\n")
                     .arg(refused));
        QCOMPARE(result.out, QByteArray());

        const QByteArray toFirst = messageLine("01", "1", "Hi") + messageLine("01", "2", "Hi");
        // The sender can be gone before the test's event loop has read its last bytes, so wait for
        // the full count, here two lines of 138 bytes, before comparing.
        QVERIFY(first.waitForBytes(toFirst.size()));
        QCOMPARE(first.received, toFirst);
        QVERIFY(second.waitForBytes(138));
        QCOMPARE(second.received, messageLine("03", "0", "Hi"));

        // One object per reader, its fields in the documented order.
        const QList<QByteArray> lines = fileLines(report);
        // Two readers on the first controller, one on the second and one behind the refused port:
        // a reader that fails gets its line too.
        QCOMPARE(lines.size(), 4);
        for (const QByteArray &line : lines) {
            // The raw text is matched because QJsonObject sorts its keys: once a line is parsed,
            // the order of the fields is lost.
            static const QRegularExpression shape(QStringLiteral(
                "^\\{\"host\":\"127\\.0\\.0\\.1\",\"port\":\\d+,\"controller\":\"\\d\\d\","
                "\"reader\":\"\\d\",\"command\":\"message\",\"ok\":(true|false),"
                "\"error\":(null|\"[^\"]+\"),\"started\":(null|\"[^\"]+\"),"
                "\"finished\":\"[^\"]+\"\\}$"));
            QVERIFY2(shape.match(QString::fromUtf8(line)).hasMatch(), line.constData());
        }
        const QMap<QString, QJsonObject> objects = reportByReader(report);
        for (const QString &set :
             {key("01", "1", first), key("01", "2", first), key("03", "0", second)}) {
            const QJsonObject object = objects.value(set);
            QCOMPARE(object.value("ok").toBool(), true);
            QVERIFY(object.value("error").isNull());
            QVERIFY(isReportTime(object.value("started")));
            QVERIFY(isReportTime(object.value("finished")));
            // Comparing as text is enough, because isReportTime has already held both to one fixed
            // width.
            QVERIFY(object.value("started").toString() <= object.value("finished").toString());
        }
        // The fallback object has no "ok" field, and toBool(true) turns a missing field into true,
        // so a reader absent from the report fails the check instead of passing for a failed one.
        const QJsonObject failed =
            objects.value(QStringLiteral("07/5@%1").arg(refused), QJsonObject{{"missing", true}});
        QCOMPARE(failed.value("ok").toBool(true), false);
        QCOMPARE(failed.value("error").toString(),
                 QStringLiteral("Asynchronous socket error 10061."));
        // No connection was made, so the reader never began; it has a finish time all the same,
        // which tells when it was given up.
        QVERIFY(failed.value("started").isNull());
        QVERIFY(isReportTime(failed.value("finished")));
    }

    // Readers set, but the report lost: the run fails and says why.
    void aReportThatCannotBeWrittenFailsTheRun()
    {
        // Every write to /dev/full fails for lack of space while opening it succeeds, so the error
        // comes during the run and gives exit code 1, not the 2 of a report that cannot be opened.
        if (!fullDeviceAvailable())
            QSKIP("/dev/full is not the full device here");
        FakeController controller;
        const SenderRun result = runSender(
            {"--to", target(controller, "01/1-2"), "--report", "/dev/full", "message", "Hi"});
        QCOMPARE(result.exitCode, 1);
        // The summary counts readers, not files: both are set, and the lost report is told on a
        // line of its own.
        QVERIFY2(result.err.startsWith("2 of 2 readers set; 0 failed\n"), result.err.constData());
        QVERIFY2(result.err.contains("lanvorw6ctl: cannot write report '/dev/full': "),
                 result.err.constData());
        const QByteArray expected = messageLine("01", "1", "Hi") + messageLine("01", "2", "Hi");
        QVERIFY(controller.waitForBytes(expected.size()));
        QCOMPARE(controller.received, expected);
    }

    void readsTargetsFromAFile()
    {
        FakeController controller;
        QTemporaryDir dir;
        QFile file(dir.filePath("site.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One arg call fills both places marked %1, so the two lines name the same controller.
        // Reader 1 is listed on both.
        file.write(QStringLiteral("# gate house\n%1/02/3,1   # both doors\n\n%1/02/1\n")
                       .arg(QStringLiteral("127.0.0.1:%1").arg(controller.port()))
                       .toUtf8());
        // Closing writes out the buffered text; the sender would otherwise find an empty or a
        // partial file.
        file.close();
        const SenderRun result = runSender({"--targets", file.fileName(), "clear-message"});
        QCOMPARE(result.exitCode, 0);
        // Three mentions make two readers: the second mention of reader 1 is dropped, and the
        // first keeps its place after reader 3.
        QCOMPARE(result.err, QByteArray("2 of 2 readers set; 0 failed\n"));
        // The order of the file, each reader once, on one connection.
        const QByteArray expected =
            setMessageLine({"02", "3"}, {}) + setMessageLine({"02", "1"}, {});
        QVERIFY(controller.waitForBytes(expected.size()));
        QCOMPARE(controller.received, expected);
        QCOMPARE(controller.connections, 1);
    }

    // Three spellings of one address, and a name for it, are one controller: one connection, its
    // readers in turn with the gap between them, never two at once.
    void spellingsOfOneAddressShareOneConnection()
    {
        FakeController controller;
        const QString port = QString::number(controller.port());
        const SenderRun result =
            runSender({"--to", "127.0.0.1:" + port + "/01/1", "--to", "127.1:" + port + "/01/2",
                       "--to", "2130706433:" + port + "/01/3", "--to",
                       "Controller.test:" + port + "/01/4", "message", "Hi"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err, QByteArray("4 of 4 readers set; 0 failed\n"));
        const QByteArray expected = messageLine("01", "1", "Hi") + messageLine("01", "2", "Hi") +
                                    messageLine("01", "3", "Hi") + messageLine("01", "4", "Hi");
        QVERIFY(controller.waitForBytes(expected.size()));
        QCOMPARE(controller.received, expected);
        QCOMPARE(controller.connections, 1);
        // Four separate arrivals show that the lines were not sent in one burst; the loop below
        // relies on this count when it takes one chunk per reader.
        QCOMPARE(controller.chunks.size(), 4);
        // The 300 ms gap, give or take the test's own event loop.
        for (int i = 1; i < 4; ++i) {
            // The times are taken on arrival, so the loop delays of the test go into the
            // difference: 250 ms still passes, two lines sent together do not.
            const qint64 apartMs = controller.chunks[i].atMs - controller.chunks[i - 1].atMs;
            QVERIFY2(apartMs >= 300 - 50, qPrintable(QStringLiteral("%1 ms apart").arg(apartMs)));
        }
    }

    void parallelOneTakesTheBusesInTurn_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("default") << QStringList{} << true;
        QTest::newRow("--parallel 1") << QStringList{"--parallel", "1"} << false;
    }

    void parallelOneTakesTheBusesInTurn()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, sideBySide);
        FakeController first, second;
        // The arrival times are counted from each controller's clock; with a common start the
        // times of the two controllers can be compared at the end.
        second.clock = first.clock; // one time line for both
        const SenderRun result =
            runSender(options + QStringList{"--to", target(first, "01/1-2"), "--to",
                                            target(second, "02/1-2"), "message", "Hi"});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(first.waitForBytes(2 * 138));
        QVERIFY(second.waitForBytes(2 * 138));
        QCOMPARE(first.chunks.size(), 2);
        QCOMPARE(second.chunks.size(), 2);
        // The first controller's two lines lie a gap apart. Side by side, the second controller
        // gets its first line within that gap, so the comparison is true; in turn, it gets nothing
        // until the first has had its last line, so it is false.
        QCOMPARE(second.chunks.first().atMs < first.chunks.last().atMs, sideBySide);
    }

    void aPeerClosingMidwayFailsTheRestOfItsBusUnlessRetried_data()
    {
        QTest::addColumn<int>("retries");
        QTest::newRow("no retry") << 0;
        QTest::newRow("--retry 1") << 1;
    }

    void aPeerClosingMidwayFailsTheRestOfItsBusUnlessRetried()
    {
        QFETCH(int, retries);
        FakeController closing, steady;
        QTemporaryDir dir;
        const QString report = dir.filePath("run.jsonl");
        QProcess process;
        prepareSender(process);
        process.setArguments({"--to", target(closing, "01/1-3"), "--to", target(steady, "02/1"),
                              "--retry", QString::number(retries), "--report", report, "message",
                              "Hi"});
        process.start();
        // The first reader is set; the peer goes while the bus waits for the second.
        QVERIFY(closing.waitForBytes(138));
        // Closing must fall into the gap between the first and the second reader. Later, more
        // readers would already be set and the expected counts would be wrong.
        closing.closePeer();
        // qWaitFor keeps the event loop turning, which the controllers in this thread need to take
        // connections and bytes. A blocking wait on the process would leave the steady controller
        // unserved.
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000));
        const QByteArray err = process.readAllStandardError();

        const QMap<QString, QJsonObject> objects = reportByReader(report);
        QCOMPARE(objects.size(), 4);
        QCOMPARE(objects.value(key("01", "1", closing)).value("ok").toBool(), true);
        QCOMPARE(objects.value(key("02", "1", steady)).value("ok").toBool(), true);
        if (retries == 0) {
            QCOMPARE(process.exitCode(), 1);
            QVERIFY2(err.startsWith("2 of 4 readers set; 2 failed\n"), err.constData());
            // Without a retry the loss of the connection fails both remaining readers, each with
            // its own entry and the same error. The other controller is not touched: 1 + 1 set and
            // 2 failed make 4.
            for (const char *reader : {"2", "3"}) {
                const QJsonObject failed = objects.value(key("01", reader, closing));
                QCOMPARE(failed.value("ok").toBool(true), false);
                QVERIFY(failed.value("error").toString().endsWith("(10054), on API 'send'"));
            }
            QCOMPARE(closing.received, messageLine("01", "1", "Hi"));
        } else {
            QCOMPARE(process.exitCode(), 0);
            QCOMPARE(err, QByteArray("4 of 4 readers set; 0 failed\n"));
            // A second connection, from the first reader not yet set.
            const QByteArray expected = messageLine("01", "1", "Hi") +
                                        messageLine("01", "2", "Hi") + messageLine("01", "3", "Hi");
            QVERIFY(closing.waitForBytes(expected.size()));
            QCOMPARE(closing.received, expected);
            // The retry goes on from reader 2: the bytes above hold reader 1 only once, so a
            // reader already set is not sent its line again.
            QCOMPARE(closing.connections, 2);
        }
    }

    void anInterruptFinishesTheLineInFlightAndStillReports_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<int>("exitCode");
        // 128 plus the signal number, as a shell reports a process ended by a signal: 128 + 2, and
        // below 128 + 15 and 128 + 1. The process itself must end normally with that code.
        QTest::newRow("SIGINT") << int(SIGINT) << 130;
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
        QTest::newRow("SIGHUP") << int(SIGHUP) << 129;
    }

    // Whichever signal asks the run to end, the line in flight goes out, no reader starts, and
    // the report and the summary are whole.
    void anInterruptFinishesTheLineInFlightAndStillReports()
    {
        QFETCH(int, signalNumber);
        FakeController busy, waiting;
        QTemporaryDir dir;
        const QString report = dir.filePath("run.jsonl");
        QProcess process;
        prepareSender(process);
        // One bus at a time keeps the second controller waiting for its turn, so it is surely not
        // started when the signal comes. The title with a mode takes two lines for each reader,
        // with a pause between them to interrupt.
        process.setArguments({"--to", target(busy, "01/1-3"), "--to", target(waiting, "02/1"),
                              "--parallel", "1", "--report", report, "--mode", "1", "title",
                              "Gate"});
        process.start();
        QVERIFY(process.waitForStarted());
        // The first reader whole, then the title line of the second: its pause is under way.
        const Address second{"01", "2"};
        // Ends after the title line of the second reader. Its mode line is left out on purpose:
        // nothing more may arrive after the signal.
        const QByteArray expected = setTitleLine({"01", "1"}, "Gate") +
                                    setModeLine({"01", "1"}, 1) + setTitleLine(second, "Gate");
        QVERIFY(busy.waitForBytes(expected.size(), 10000));
        QCOMPARE(::kill(pid_t(process.processId()), signalNumber), 0);
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QTEST(process.exitCode(), "exitCode");
        // Reader 1 is set, reader 2 is cut after its title, and reader 3 and the other
        // controller's reader were not reached: 1 + 1 + 2 = 4, so each reader is counted once.
        QVERIFY(process.readAllStandardError().startsWith(
            "1 of 4 readers set; 1 failed; 2 not started (interrupted)\n"));

        const QMap<QString, QJsonObject> objects = reportByReader(report);
        QCOMPARE(objects.size(), 4);
        QCOMPARE(objects.value(key("01", "1", busy)).value("ok").toBool(), true);
        // A reader that got only its title counts as failed, and the error says how far it came.
        // It has a start time, unlike the two that were not reached.
        const QJsonObject cut = objects.value(key("01", "2", busy));
        QCOMPARE(cut.value("ok").toBool(true), false);
        QCOMPARE(cut.value("error").toString(), QStringLiteral("interrupted after 1 of 2 lines"));
        QVERIFY(isReportTime(cut.value("started")));
        for (const QString &never : {key("01", "3", busy), key("02", "1", waiting)}) {
            QCOMPARE(objects.value(never).value("error").toString(), QStringLiteral("interrupted"));
            QVERIFY(objects.value(never).value("started").isNull());
        }
        // The connection is gone, so nothing more can come.
        QTRY_VERIFY(busy.peer->state() == QAbstractSocket::UnconnectedState);
        // Compared only after the disconnect, so that a mode line sent late would still be caught.
        QCOMPARE(busy.received, expected);
        QVERIFY(nothingArrived(waiting));
    }

    // A controller that stops taking bytes, so the line in flight still waits for its
    // acknowledgement when the first Ctrl-C comes: taken within the grace it must still go,
    // and its reader counts as set.
    void aFirstInterruptWaitsForTheQueuedLine()
    {
        FakeController controller;
        // Window and pause are set before the sender starts, so the connection is slow from its
        // first byte. The 81 lines come to 81 * 138 = 11178 bytes, too many to be taken in while
        // nobody reads.
        controller.narrowWindow();
        controller.pause();
        QTemporaryDir dir;
        const QString report = dir.filePath("run.jsonl");
        QProcess process;
        prepareSender(process);
        process.setArguments(
            {"-v", "--to", target(controller, "01-09/0-8"), "--report", report, "message", "Hi"});
        process.start();
        QVERIFY(controller.waitForPeer(10000));
        const int sending = senderSocket(process.processId(), controller.port());
        // Without the socket the send buffer cannot be shrunk and the state wanted cannot be
        // observed. The sender is ended first, as it would otherwise go on waiting for the paused
        // controller while the test is left.
        if (sending < 0) {
            process.kill();
            process.waitForFinished();
            QSKIP("the sender's socket cannot be reached here (pidfd_getfd)");
        }
        // The sender's side of the system holds a few kilobytes from now on.
        const int smallest = 1;
        // Set through the copy, this shrinks the buffer of the sender's own socket. The system
        // raises the value to its own minimum, so 1 asks for the smallest there is.
        QCOMPARE(::setsockopt(sending, SOL_SOCKET, SO_SNDBUF, &smallest, sizeof smallest), 0);
        // -v shows each line as it is handed over. The next reader waits for the last one's
        // acknowledgement, so the line in flight is the one the sender's system still holds.
        QByteArray shown;
        // Tells when each line shown is accounted for as bytes and some are still unacknowledged.
        // Signalling earlier could catch a line that is shown but not yet with the system, and the
        // count taken from it would be unsure.
        auto waitingForAcknowledgement = [&] {
            shown += process.readAllStandardError();
            int unacknowledged = 0;
            int unread = 0;
            ::ioctl(sending, SIOCOUTQ, &unacknowledged);
            ::ioctl(int(controller.peer->socketDescriptor()), FIONREAD, &unread);
            // The bytes are in three places: unacknowledged at the sender, unread in the
            // controller's system, and read by Qt but not yet taken by the test. With 30 lines
            // shown they must add up to 30 * 138 = 4140. This counts on one line of standard error
            // for each line sent.
            return unacknowledged > 0 &&
                   shown.count('\n') * 138 ==
                       unacknowledged + unread + controller.peer->bytesAvailable();
        };
        QVERIFY(QTest::qWaitFor(waitingForAcknowledgement, 60000));
        // Taken before the signal: from here on no new reader may start, so this is also the
        // number of readers expected to be set.
        const int handedOver = int(shown.count('\n'));
        QCOMPARE(process.state(), QProcess::Running);
        QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);
        // The controller reads again well within the time the line in flight is given.
        controller.resume();
        // The event loop run by this wait is also what lets the resumed controller read, and so
        // acknowledge the line the sender is waiting for.
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000));
        ::close(sending);
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 130);
        // Adds what came since the last poll, the summary among it.
        shown += process.readAllStandardError();

        QByteArray expected;
        for (int i = 0; i < handedOver; ++i) {
            // Readers go controller by controller, nine to each: i = 0 is controller 01, reader 0,
            // and i = 10 is 1 + 10 / 9 = 2, so controller 02, reader 1.
            const QByteArray controllerNumber =
                QByteArray::number(1 + i / 9).rightJustified(2, '0');
            const QByteArray reader = QByteArray::number(i % 9);
            expected += messageLine(controllerNumber.constData(), reader.constData(), "Hi");
        }
        QVERIFY(controller.waitForBytes(expected.size(), 20000));
        QVERIFY(controller.received == expected);
        // No reader failed: the line in flight got its acknowledgement in time, so everything
        // handed over is set and the rest of the 81 was not started.
        QVERIFY2(shown.contains(QStringLiteral("%1 of 81 readers set; 0 failed; %2 not started "
                                               "(interrupted)\n")
                                    .arg(handedOver)
                                    .arg(81 - handedOver)
                                    .toUtf8()),
                 shown.right(300).constData());
        const QMap<QString, QJsonObject> objects = reportByReader(report);
        // The readers that were not started have their entries as well, so the report covers the
        // whole site after an interrupt too.
        QCOMPARE(objects.size(), 81);
        int set = 0;
        for (const QJsonObject &object : objects)
            set += object.value("ok").toBool() ? 1 : 0;
        QCOMPARE(set, handedOver);
    }

    void dryRunPrintsEveryReadersLines_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QList<QByteArray>>("linesOfReader"); // with @ for the reader's prefix
        // The text is filled up to 16 characters, here 2 + 14. The backslash is doubled because
        // the output shows the filler byte as the four characters \\x7F, not as the raw byte.
        QTest::newRow("title") << QStringList{"--mode", "2", "title", "Hi"}
                               << QList<QByteArray>{"@L1Hi" + QByteArray("\\x7F").repeated(14),
                                                    "@L2"};
        // The icon goes out as a leading L0 line and eight M lines, numbered 0 to 7. Each carries
        // 64 hex digits, or 256 pixels at one bit each, so eight make 2048, an icon of 128 by 16.
        // A light pixel is a 0 bit.
        QList<QByteArray> icon{"@L0"};
        for (int s = 0; s < 8; ++s)
            icon.append("@M" + QByteArray::number(s) + QByteArray(64, '0'));
        // A one-bit icon file with every pixel light.
        QTest::newRow("icon") << QStringList{"icon", "@white"} << icon;
        // A black picture of half the icon's size, converted for every reader alike.
        QList<QByteArray> black{"@L0"};
        for (int s = 0; s < 8; ++s)
            black.append("@M" + QByteArray::number(s) + QByteArray(64, 'F'));
        // Black lies below even the lowest useful threshold of 1, so each pixel becomes a 1 bit
        // and each digit an F.
        QTest::newRow("picture") << QStringList{"--threshold", "1", "icon", "@black"} << black;
    }

    void dryRunPrintsEveryReadersLines()
    {
        QFETCH(QStringList, command);
        QFETCH(QList<QByteArray>, linesOfReader);
        QTemporaryDir dir;
        const QString white = dir.filePath("white.ico");
        QFile file(white);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(titleIconFile(TitleIcon{}));
        file.close();
        command.replaceInStrings("@white", white);
        // The black picture fills the whole icon: it is sent, with the blank icon's warning.
        const bool blackPicture = command.contains("@black");
        // Written for every row, though only one uses it; the placeholder below simply finds
        // nothing to replace in the others.
        QImage picture(64, 8, QImage::Format_RGB32);
        picture.fill(Qt::black);
        QVERIFY(picture.save(dir.filePath("black.png")));
        command.replaceInStrings("@black", dir.filePath("black.png"));
        // No controller is played here, as a dry run only prints. The two targets also cover a
        // host name, readers listed against their order, and a target without a port, which is
        // shown with 5001.
        const SenderRun result = runSender(
            QStringList{"--dry-run", "--to", "gate.local:6000/07/2,1", "--to", "127.0.0.1/00/8"} +
            command);
        QCOMPARE(result.exitCode, 0);
        QByteArray expected;
        for (const char *reader :
             {"gate.local:6000 RE1-07J2", "gate.local:6000 RE1-07J1", "127.0.0.1:5001 RE1-00J8"}) {
            const QList<QByteArray> parts = QByteArray(reader).split(' ');
            // Taken by value because replace changes the line in place: the same list serves three
            // readers, and its @ must still be there for the next one.
            for (QByteArray line : linesOfReader)
                expected += parts[0] + ' ' + line.replace("@", parts[1]) + '\n';
        }
        QCOMPARE(result.out, expected);
        QCOMPARE(result.err,
                 blackPicture ? QByteArray("lanvorw6ctl: warning: the icon is blank: try Invert or "
                                           "another threshold\n")
                              : QByteArray());
    }

    void badPictureSendsNothingToAnyReader()
    {
        FakeController good;
        QTemporaryDir dir;
        QImage picture(128, 16, QImage::Format_RGB32);
        picture.fill(Qt::black);
        const QString path = dir.filePath("cut.png");
        QVERIFY(picture.save(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Cutting the file in half leaves the start of the PNG whole, so it is recognised as a
        // picture and fails only while its data is read.
        QVERIFY(file.resize(file.size() / 2));
        file.close();
        const SenderRun result = runSender({"--to", target(good, "01/1,2"), "icon", path});
        // The picture is converted once before any reader starts, so the damage is found early
        // enough to refuse the run with 2, and neither of the two readers is touched.
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(result.err, "lanvorw6ctl: cannot read picture '" + path.toUtf8() +
                                 "': Unable to read image data (libpng error: Read Error)\n");
        QCOMPARE(result.out, QByteArray());
        QVERIFY(nothingArrived(good));
    }

    void showsProgressOnlyOnATerminal()
    {
        FakeController controller;
        TerminalSender sender;
        QVERIFY(sender.start({"--to", target(controller, "01/1-2"), "message", "Hi"}));
        QVERIFY(sender.waitForEnd());
        QCOMPARE(sender.process.exitCode(), 0);
        const QByteArray &terminal = sender.terminal;
        // Redrawn in place, then cleared for the summary.
        QVERIFY2(terminal.contains("\r\x1b[K1 of 2 readers set, 0 failed, "), terminal.constData());
        // Progress and summary differ only slightly: the progress line has a comma after "set",
        // the summary a semicolon. Each is preceded by a return to the line's start and an erase
        // to its end, so a shorter line leaves no remains of a longer one.
        QVERIFY(terminal.contains("\r\x1b[K2 of 2 readers set, 0 failed, "));
        // The terminal turns the newline into a carriage return and a newline, hence the two
        // characters at the end.
        QVERIFY(terminal.endsWith("\r\x1b[K2 of 2 readers set; 0 failed\r\n"));
    }

    // After Ctrl-C the progress line counts as the summary will: the reader cut short failed,
    // the ones never reached are not started, and no time is left to guess.
    void theProgressAfterAnInterruptCountsWhatWasNotStarted()
    {
        FakeController controller;
        TerminalSender sender;
        // A mode makes two lines for each reader with a pause between them, which gives the signal
        // a moment when a reader is begun but not finished.
        QVERIFY(
            sender.start({"--to", target(controller, "01/1-3"), "--mode", "1", "title", "Gate"}));
        // In the first reader's title pause.
        QVERIFY(controller.waitForBytes(setTitleLine({"01", "1"}, "Gate").size(), 10000));
        QCOMPARE(::kill(pid_t(sender.process.processId()), SIGINT), 0);
        QVERIFY(sender.waitForEnd());
        QCOMPARE(sender.process.exitCode(), 130);
        const QByteArray &terminal = sender.terminal;
        // While the first reader is still in its pause it counts neither as failed nor as not
        // started; the counts change only when it is given up.
        QVERIFY2(terminal.contains("\r\x1b[K0 of 3 readers set, 0 failed, 0 not started, "),
                 terminal.constData());
        // Now all three are accounted for: one cut short and two not reached, the same numbers as
        // in the summary below.
        QVERIFY(terminal.contains("\r\x1b[K0 of 3 readers set, 1 failed, 2 not started, "));
        QVERIFY(terminal.contains(" elapsed (stopping)"));
        // The whole output is searched, so this holds for the progress shown before the signal
        // too.
        QVERIFY(!terminal.contains(" done, "));
        QVERIFY(terminal.contains(
            "\r\x1b[K0 of 3 readers set; 1 failed; 2 not started (interrupted)\r\n"));
    }

    // -v 2>&1 | head -1: the reader of standard error goes after the first line. The run goes
    // on to the end, every reader set and reported, as if nothing had happened.
    void aClosedStandardErrorDoesNotEndTheRun()
    {
        FakeController controller;
        QTemporaryDir dir;
        const QString report = dir.filePath("run.jsonl");
        int ends[2] = {-1, -1};
        // Close-on-exec: the sender must not hold the read end open itself.
        QVERIFY(::pipe2(ends, O_CLOEXEC) == 0);
        QProcess process;
        prepareSender(process);
        process.setArguments(
            {"-v", "--to", target(controller, "01/1-3"), "--report", report, "message", "Hi"});
        // A plain copy for the function below, which runs in the child between fork and exec and
        // should depend on nothing but its own captured values.
        const int writeEnd = ends[1];
        // QProcess has set up its own channels by the time this runs, so the dup2 replaces its
        // pipe for standard error with this one. The duplicate does not inherit close-on-exec and
        // so stays open in the sender.
        process.setChildProcessModifier([writeEnd] {
            ::dup2(writeEnd, STDERR_FILENO);
            // As a shell starts it: this test's own sockets have SIGPIPE ignored, and an ignored
            // signal stays ignored across exec.
            ::signal(SIGPIPE, SIG_DFL);
        });
        process.start();
        // The test's own write end has to be closed after the start. Left open, it would keep the
        // read loop below waiting for good if the sender ended without writing a line.
        QVERIFY(process.waitForStarted());
        ::close(ends[1]);
        QByteArray first;
        char byte = 0;
        // Reads up to the first newline and no further; a closed pipe or an error ends the loop as
        // well, and the check on the line then fails.
        while (!first.endsWith('\n') && ::read(ends[0], &byte, 1) == 1)
            first += byte;
        ::close(ends[0]);
        QVERIFY2(first.contains(" message RE1-01J1L4Hi"), first.constData());

        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000));
        // A normal exit shows that no SIGPIPE ended the sender when it wrote its later lines into
        // the closed pipe.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const QByteArray expected = messageLine("01", "1", "Hi") + messageLine("01", "2", "Hi") +
                                    messageLine("01", "3", "Hi");
        QVERIFY(controller.waitForBytes(expected.size()));
        QCOMPARE(controller.received, expected);
        const QMap<QString, QJsonObject> objects = reportByReader(report);
        QCOMPARE(objects.size(), 3);
        for (const QJsonObject &object : objects)
            QCOMPARE(object.value("ok").toBool(), true);
    }

    // A traffic log that stops taking lines is said, with the reason, and fails the run.
    void aFailingLogSaysWhy()
    {
        FakeController controller;
        QTemporaryDir dir;
        const QString log = dir.filePath("traffic.jsonl");
        QProcess process;
        prepareSender(process);
        process.setArguments({"--log", log, "--to", target(controller, "01/1-2"), "message", "Hi"});
        // The log may not grow past 100 bytes: its first line fails, as on a full disk.
        process.setChildProcessModifier([] {
            ::signal(SIGXFSZ, SIG_IGN);
            // With SIGXFSZ ignored, a setting that survives exec, a write past the limit fails
            // with an error; otherwise the signal would end the sender before it could explain
            // anything. The limit holds for each file the sender writes, so the run asks for no
            // report.
            rlimit limit{100, 100};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        process.start();
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000));
        QCOMPARE(process.exitCode(), 1);
        const QByteArray err = process.readAllStandardError();
        // Both readers are set although the log failed: losing the log does not stop the run, it
        // only turns the exit code to 1.
        QVERIFY2(err.startsWith("2 of 2 readers set; 0 failed\n"), err.constData());
        QVERIFY2(err.contains("lanvorw6ctl: cannot write log file '" + log.toUtf8() +
                              "': File too large\n"),
                 err.constData());
    }

    // A FIFO in place of a file the run reads or writes is refused at once: nothing would ever
    // open its other end.
    void fifosAreRefused_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("error");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("--targets")
            << "--targets" << QByteArray("cannot read targets file '@': it is a FIFO") << 2;
        QTest::newRow("--report") << "--report"
                                  << QByteArray("cannot write report '@': it is a FIFO") << 2;
        QTest::newRow("--log") << "--log" << QByteArray("cannot open log file '@': it is a FIFO")
                               << 2;
    }

    void fifosAreRefused()
    {
        QFETCH(QString, option);
        QFETCH(QByteArray, error);
        FakeController controller;
        QTemporaryDir dir;
        const QString fifo = dir.filePath("fifo");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // For --targets the FIFO stands where the targets would come from, so this run names no
        // other. The remaining options get a real target, which lets the end of the test prove
        // that the refusal came before any connection.
        QStringList arguments{option, fifo, "message", "Hi"};
        if (option != QLatin1String("--targets"))
            arguments = QStringList{"--to", target(controller, "01/1")} + arguments;
        const SenderRun result = runSender(arguments);
        QTEST(result.exitCode, "exitCode");
        QVERIFY2(result.err.startsWith("lanvorw6ctl: " + error.replace("@", fifo.toUtf8()) + "\n"),
                 result.err.constData());
        QVERIFY(nothingArrived(controller));
    }

    // With few descriptors, the buses that run at once are as many as fit, said once; the soft
    // limit is first raised to the hard one.
    void parallelBusesFitTheOpenFileLimit_data()
    {
        QTest::addColumn<int>("soft");
        QTest::addColumn<int>("hard");
        QTest::addColumn<bool>("lowered");
        // In the first row hard and soft limit are equal, so nothing can be raised and 40 buses do
        // not fit into 32 descriptors. In the second the sender can raise its limit to 1024, where
        // they fit without a note.
        QTest::newRow("ulimit -n 32") << 32 << 32 << true;
        QTest::newRow("soft 32, hard 1024") << 32 << 1024 << false;
    }

    void parallelBusesFitTheOpenFileLimit()
    {
        QFETCH(int, soft);
        QFETCH(int, hard);
        QFETCH(bool, lowered);
        // Forty buses, each its own loopback address, all taken by one server.
        QTcpServer server;
        // Listening on every IPv4 address lets one socket answer for the whole 127.0.0.x range,
        // which Linux treats as loopback without any setup.
        QVERIFY(server.listen(QHostAddress::AnyIPv4, 0));
        int connections = 0;
        QList<QTcpSocket *> peers;
        QByteArray received;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            // Takes all connections that wait, as several can have come in by the time the signal
            // is handled.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                ++connections;
                peers.append(socket);
                connect(socket, &QTcpSocket::readyRead, this,
                        [&received, socket] { received += socket->readAll(); });
            }
        });
        QStringList arguments{"--parallel", "40"};
        for (int bus = 2; bus < 42; ++bus)
            arguments << "--to"
                      << QStringLiteral("127.0.0.%1:%2/01/1").arg(bus).arg(server.serverPort());
        arguments << "mode";
        QProcess process;
        prepareSender(process);
        process.setArguments(arguments);
        process.setChildProcessModifier([soft, hard] {
            rlimit limit{rlim_t(soft), rlim_t(hard)};
            // Setting the hard limit above the one the test itself has would fail without
            // privileges. The child then leaves with 99, which cannot be mistaken for one of the
            // sender's own codes here.
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                ::_exit(99);
        });
        process.start();
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000));
        const QByteArray err = process.readAllStandardError();
        QCOMPARE(process.exitCode(), 0);
        const QList<QByteArray> lines = err.split('\n');
        static const QRegularExpression note(
            QStringLiteral("^lanvorw6ctl: \\d+ buses at once, not 40: only \\d+ more files may "
                           "be open \\(ulimit -n\\)$"));
        // Counted over all lines, because the note must come exactly once, not once for each bus
        // that has to wait.
        const auto notes = std::count_if(lines.begin(), lines.end(), [](const QByteArray &line) {
            return note.match(QString::fromUtf8(line)).hasMatch();
        });
        QCOMPARE(notes, lowered ? 1 : 0);
        QVERIFY2(err.endsWith("40 of 40 readers set; 0 failed\n"), err.constData());
        // The mode line is 10 bytes long, so 40 buses give 400. The retry leaves the event loop
        // time to read what was still on its way when the sender ended.
        QTRY_COMPARE(received.size(), 40 * 10);
        QCOMPARE(connections, 40);
    }
};

// Gives the tests a QCoreApplication, whose event loop the controllers need, and no GUI, so they
// run without a display; QImage works without one.
QTEST_GUILESS_MAIN(TestCliSite)
#include "tst_clisite.moc"
