// lanvorw6ctl's traffic: --log and -v against what a controller played by the test received,
// and the replay of a log.

#include "protocol/titleicon.h"
#include "protocol/trafficlog.h"

#include "../common/fakecontroller.h"
#include "../common/senderprocess.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace lanvor;

namespace {

// Starts lanvorw6ctl and holds its accounts of the traffic against one another: the chunks a
// FakeController received, the log file as parsed, and what was printed. For replay, logged() and
// logText() write logs with known gaps, and the arrival times are checked against them. Logs that
// are malformed or unreadable must be refused while untouched() still holds, so before a
// connection is made. Two tests drive the process themselves instead of calling runSender(),
// because they act on the controller while the program runs.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    // True if the whole contents were taken. The QFile closes as the function returns, so the
    // bytes are on disk before a program is started to read them.
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// A left-column icon: the first segment carries FF twice, the others nothing.
QString writeIcon(const QTemporaryDir &dir)
{
    // 16 rows of 16 bytes, 128 pixels across. 7F has its top bit clear and the remaining bits set,
    // so just the leftmost pixel of a row differs. The rows are alike, so it does not matter
    // whether they are stored from the top or the bottom.
    QByteArray bitmap;
    for (int row = 0; row < 16; ++row)
        bitmap += "\x7f" + QByteArray(15, '\xff');
    const QString path = dir.filePath("left.ico");
    // The one-bit 128 x 16 icon file's header, so it is taken as an icon file without a warning.
    writeFile(path,
              lanvor::titleIconFile(lanvor::TitleIcon{}).left(70) + bitmap + QByteArray(256, '\0'));
    return path;
}

LogEntry logged(qint64 atMs, const QString &host, quint16 port, Command command, QByteArray line)
{
    // Set once for the whole program, so the entries of a log share one starting point and their
    // gaps are exactly the differences of atMs. With a fresh time per call, the time between calls
    // would be added.
    static const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
    // Controller 01 and reader 1 are fixed here, so the line passed in must be addressed to them
    // as well, as in RE1-01J1L2. A line for another address would contradict its own record.
    return LogEntry{start.addMSecs(atMs), host, port, "01", "1", command, std::move(line)};
}

QByteArray logText(const QList<LogEntry> &entries)
{
    // No separator is added, since logLineText() ends each record with its newline.
    QByteArray text;
    for (const LogEntry &entry : entries)
        text += logLineText(entry);
    return text;
}

// Nothing reached the controller: not even a connection.
bool untouched(FakeController &controller)
{
    // The wait of up to 50 ms catches a connection that is queued but not yet accepted. The count
    // covers those accepted earlier.
    return !controller.server.waitForNewConnection(50) && controller.connections == 0 &&
           controller.received.isEmpty();
}

} // namespace

// A slot makes the controllers and files it needs for itself, so the tests can run alone or in any
// order.
class TestCliTraffic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void logAndVerboseShowEveryLineAsTheWireHasIt_data()
    {
        // commands and offsetsMs run in parallel, one entry for each line expected on the wire. An
        // offset counts from the first line.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArrayList>("commands");
        QTest::addColumn<QList<int>>("offsetsMs");

        QTest::newRow("mode") << QStringList{"mode"} << QByteArrayList{"mode"} << QList<int>{0};
        // Two bytes to a Chinese character, a backslash and a quote: the text has to come through
        // the log's JSON and the escapes of -v unchanged. A second line follows to set the mode,
        // one second after the title.
        QTest::newRow("title, GBK and a backslash")
            << QStringList{"--codepage", "GBK",   "--mode",
                           "2",          "title", QString::fromUtf8("门\\禁\"A")}
            << QByteArrayList{"title", "mode"} << QList<int>{0, 1000};
        // Also followed by a mode line, but after 800 ms where a title takes 1000.
        QTest::newRow("clear-title") << QStringList{"clear-title"}
                                     << QByteArrayList{"clear-title", "mode"} << QList<int>{0, 800};
        QTest::newRow("install") << QStringList{"install", "Office 12"} << QByteArrayList{"install"}
                                 << QList<int>{0};
        QTest::newRow("clear-install")
            << QStringList{"clear-install"} << QByteArrayList{"clear-install"} << QList<int>{0};
        QTest::newRow("message") << QStringList{"message", "Welcome"} << QByteArrayList{"message"}
                                 << QList<int>{0};
        QTest::newRow("clear-message")
            << QStringList{"clear-message"} << QByteArrayList{"clear-message"} << QList<int>{0};
        QTest::newRow("show") << QStringList{"show", "Hello"} << QByteArrayList{"show"}
                              << QList<int>{0};
        // @icon stands for a path that exists only once the test has its directory. Nine lines are
        // expected: the mode, then eight segments a second apart.
        QTest::newRow("icon") << QStringList{"icon", "@icon"}
                              << QByteArrayList{"mode"} + QByteArrayList(8, "icon-segment")
                              << QList<int>{0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000};
    }

    // Compares three views of one send: the log against the command expected, the bytes received
    // against the log, and the output of -v against both. The log is checked first because the
    // other two are measured by it.
    void logAndVerboseShowEveryLineAsTheWireHasIt()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArrayList, commands);
        QFETCH(QList<int>, offsetsMs);
        QTemporaryDir dir;
        arguments.replaceInStrings("@icon", writeIcon(dir));
        const QString logPath = dir.filePath("traffic.jsonl");
        FakeController controller;
        const SenderRun result = runSender(
            QStringList{"--host", "127.0.0.1", "--port", QString::number(controller.port()),
                        "--controller", "42", "--reader", "3", "--log", logPath, "-v"} +
            arguments);
        QCOMPARE(result.exitCode, 0);
        // What -v prints goes to standard error, so standard output stays empty for scripts.
        QCOMPARE(result.out, QByteArray());

        const LogReadResult log = parseTrafficLog(readAll(logPath));
        QVERIFY2(log.ok(), qPrintable(log.error));
        // Must come before the loop, which uses the same index for both lists.
        QCOMPARE(log.entries.size(), commands.size());
        // Hides the helper logged() for the rest of this function. It gathers the lines in the
        // order of the log.
        QByteArray logged;
        for (int i = 0; i < log.entries.size(); ++i) {
            const LogEntry &entry = log.entries[i];
            QCOMPARE(commandName(entry.command), commands[i]);
            QCOMPARE(entry.host, QString("127.0.0.1"));
            QCOMPARE(entry.port, controller.port());
            QCOMPARE(entry.controller, QByteArray("42"));
            QCOMPARE(entry.reader, QByteArray("3"));
            logged += entry.line;
        }
        QVERIFY(controller.waitForBytes(logged.size()));
        // As hex, so a mismatch in bytes that cannot be printed is readable in the failure text.
        QCOMPARE(controller.received.toHex(' '), logged.toHex(' '));
        // Lines a pause apart arrive apart: each is one logged line.
        QCOMPARE(controller.chunks.size(), log.entries.size());
        for (int i = 0; i < log.entries.size(); ++i)
            QCOMPARE(controller.chunks[i].bytes, log.entries[i].line);

        // -v: the same lines, each with its offset from the first.
        const QByteArrayList told = result.err.trimmed().split('\n');
        QCOMPARE(told.size(), log.entries.size());
        static const QRegularExpression form(R"(^\+(\d+) ms 127\.0\.0\.1:(\d+) ([a-z-]+) (.*)$)");
        for (int i = 0; i < told.size(); ++i) {
            const QRegularExpressionMatch match = form.match(QString::fromLatin1(told[i]));
            QVERIFY2(match.hasMatch(), told[i].constData());
            // 100 ms either way allow for the scheduling of a busy machine, yet still tell 800
            // from 1000.
            QVERIFY2(qAbs(match.captured(1).toInt() - offsetsMs[i]) <= 100, told[i].constData());
            QCOMPARE(match.captured(2).toInt(), controller.port());
            QCOMPARE(match.captured(3).toLatin1(), commands[i]);
            // Latin-1 maps one byte to one character in both directions, so passing through
            // QString changes nothing in the comparison.
            QCOMPARE(match.captured(4).toLatin1(), escapedLine(log.entries[i].line));
        }
    }

    // Two runs share one log file. If the second run truncated it, a single entry would be left.
    void logAppendsToWhatIsThere()
    {
        QTemporaryDir dir;
        const QString logPath = dir.filePath("traffic.jsonl");
        FakeController controller;
        const QStringList to{"--port", QString::number(controller.port()), "--log", logPath};
        QCOMPARE(runSender(to + QStringList{"message", "one"}).exitCode, 0);
        QCOMPARE(runSender(to + QStringList{"show", "two"}).exitCode, 0);
        const LogReadResult log = parseTrafficLog(readAll(logPath));
        QVERIFY(log.ok());
        QCOMPARE(log.entries.size(), 2);
        QCOMPARE(log.entries[0].command, Command::SetMessage);
        QCOMPARE(log.entries[1].command, Command::ShowMessage);
        QVERIFY(log.entries[0].time <= log.entries[1].time);
    }

    void logThatCannotBeOpenedSendsNothing()
    {
        FakeController controller;
        const SenderRun result = runSender({"--port", QString::number(controller.port()), "--log",
                                            "/nonexistent/traffic.jsonl", "mode"});
        // Refused with 2 before anything is sent, so no traffic goes out that the log would lack.
        // The system's reason follows the colon and is left out of the check.
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.startsWith(
                     "lanvorw6ctl: cannot open log file '/nonexistent/traffic.jsonl': "),
                 result.err.constData());
        QVERIFY(untouched(controller));
    }

    // A dry run prints the line to standard output and does nothing else. With --log and -v given,
    // no log file appears and standard error stays empty.
    void dryRunLogsNothing()
    {
        QTemporaryDir dir;
        const QString logPath = dir.filePath("traffic.jsonl");
        const SenderRun result = runSender({"--dry-run", "--log", logPath, "-v", "mode"});
        QCOMPARE(result.exitCode, 0);
        // No --controller or --reader is given, so the line carries 00 and 1.
        QCOMPARE(result.out, QByteArray("RE1-00J1L0\n"));
        QCOMPARE(result.err, QByteArray());
        QVERIFY(!QFile::exists(logPath));
    }

    // Replays a session with two peers and measures when each line arrives. The order, the gaps
    // and the number of connections must all hold across both controllers.
    void replayKeepsOrderAndCappedGaps()
    {
        FakeController first;
        FakeController second;
        const QString host = QStringLiteral("127.0.0.1");
        // Gaps of 200 ms, 3 s (replayed as 1 s) and 400 ms; two peers.
        const QList<LogEntry> entries{
            logged(0, host, first.port(), Command::SetTitle,
                   "RE1-01J1L1Door A" + PadShort.left(10)),
            logged(200, host, second.port(), Command::SetMode, "RE1-01J1L1"),
            logged(3200, host, first.port(), Command::ClearMessage, "RE1-01J1L4" + PadLong),
            logged(3600, host, first.port(), Command::TitleIconSegment,
                   "RE1-01J1M3" + QByteArray(64, 'F')),
        };
        QTemporaryDir dir;
        const QString path = dir.filePath("session.jsonl");
        QVERIFY(writeFile(path, logText(entries)));
        const QString replayLog = dir.filePath("replayed.jsonl");
        // Restarted together, because atMs of one controller is compared with atMs of the other
        // below.
        first.clock.restart();
        second.clock.restart();
        const SenderRun result = runSender({"--log", replayLog, "replay", path});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err, QByteArray());

        QVERIFY(first.waitForBytes(entries[0].line.size() + entries[2].line.size() +
                                   entries[3].line.size()));
        // One connection to a peer for the whole replay, though first's lines are more than a
        // second apart and one for second goes in between.
        QCOMPARE(first.connections, 1);
        QCOMPARE(second.connections, 1);
        QCOMPARE(first.chunks.size(), 3);
        QCOMPARE(second.chunks.size(), 1);
        QCOMPARE(first.chunks[0].bytes, entries[0].line);
        QCOMPARE(second.chunks[0].bytes, entries[1].line);
        QCOMPARE(first.chunks[1].bytes, entries[2].line);
        QCOMPARE(first.chunks[2].bytes, entries[3].line);
        // Times count from the first arrival, which leaves the time the program takes to start out
        // of the sums.
        const qint64 start = first.chunks[0].atMs;
        const QList<qint64> arrived{0, second.chunks[0].atMs - start, first.chunks[1].atMs - start,
                                    first.chunks[2].atMs - start};
        // 200, then 200 + 1000 = 1200 with the 3 s gap cut to 1 s, then 1200 + 400 = 1600.
        const QList<qint64> planned{0, 200, 1200, 1600};
        for (int i = 1; i < 4; ++i) {
            QVERIFY2(qAbs(arrived[i] - planned[i]) <= 50,
                     qPrintable(QString("line %1 at %2 ms, not %3")
                                    .arg(i + 1)
                                    .arg(arrived[i])
                                    .arg(planned[i])));
        }

        // The replay logs what it sent, as any send does.
        const LogReadResult again = parseTrafficLog(readAll(replayLog));
        // Four entries from two peers in one log, with lines, commands and ports as in the session
        // replayed. The times are not compared, since they are those of the new send.
        QVERIFY(again.ok());
        QCOMPARE(again.entries.size(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(again.entries[i].line, entries[i].line);
            QCOMPARE(again.entries[i].command, entries[i].command);
            QCOMPARE(again.entries[i].port, entries[i].port);
        }
    }

    // --host and --port take the place of the peers in the log, so lines recorded for two peers go
    // down a single connection in their logged order.
    void replayToAnotherPeerUsesOneConnection()
    {
        FakeController controller;
        const QList<LogEntry> entries{
            logged(0, "no-such-host.invalid", 5001, Command::SetMode, "RE1-01J1L2"),
            logged(10, "other-host.invalid", 5002, Command::ShowMessage,
                   "RE1-01J1HHi" + PadLong.left(62)),
            logged(20, "no-such-host.invalid", 5001, Command::SetMode, "RE1-01J1L0"),
        };
        QTemporaryDir dir;
        const QString path = dir.filePath("session.jsonl");
        QVERIFY(writeFile(path, logText(entries)));
        const SenderRun result = runSender(
            {"--host", "127.0.0.1", "--port", QString::number(controller.port()), "replay", path});
        QCOMPARE(result.exitCode, 0);
        const QByteArray all = entries[0].line + entries[1].line + entries[2].line;
        QVERIFY(controller.waitForBytes(all.size()));
        QCOMPARE(controller.received, all);
        QCOMPARE(controller.connections, 1);
    }

    // Prints the schedule instead of keeping it: offset, peer, command and escaped line, with no
    // connection made.
    void replayDryRunPrintsWhatWouldGo()
    {
        FakeController controller;
        const QList<LogEntry> entries{
            logged(0, "127.0.0.1", controller.port(), Command::SetTitle,
                   "RE1-01J1L1A\\B" + QByteArray(13, '\x7f')),
            logged(5000, "127.0.0.1", controller.port(), Command::SetMode, "RE1-01J1L1"),
        };
        QTemporaryDir dir;
        const QString path = dir.filePath("session.jsonl");
        QVERIFY(writeFile(path, logText(entries)));
        const SenderRun result = runSender({"--dry-run", "replay", path});
        QCOMPARE(result.exitCode, 0);
        const QByteArray peer = "127.0.0.1:" + QByteArray::number(controller.port());
        // The backslash comes out as \x5C, so it cannot be mistaken for the start of an escape.
        // The second line stands at 1000, not 5000, because the cap on gaps applies to a dry run
        // too.
        QCOMPARE(result.out, "+0 ms " + peer + " title RE1-01J1L1A\\x5CB" +
                                 QByteArray("\\x7F").repeated(13) + "\n+1000 ms " + peer +
                                 " mode RE1-01J1L1\n");
        QVERIFY(untouched(controller));
    }

    void malformedLogSendsNothing_data()
    {
        QTest::addColumn<QByteArray>("badLine");
        QTest::addColumn<QByteArray>("reason");
        const LogEntry good = logged(0, "127.0.0.1", 1, Command::SetMode, "RE1-01J1L2");
        // Takes off the newline, since the test adds its own after the bad line.
        const QByteArray text = logLineText(good).chopped(1);
        // Breaks one thing in an otherwise good record. It works on a copy, so the rows do not
        // affect one another, and the text to replace must be spelled as logLineText() writes it.
        auto with = [&](const QByteArray &from, const QByteArray &to) {
            QByteArray line = text;
            return line.replace(from, to);
        };
        QTest::newRow("not JSON") << QByteArray("RE1-01J1L2") << QByteArray("not JSON");
        // Stops inside the record, as a log does whose writer was cut off.
        QTest::newRow("cut short") << text.left(40) << QByteArray("not JSON");
        QTest::newRow("missing field")
            << with(R"("reader":"1",)", "") << QByteArray(R"(missing field "reader")");
        // The doubled backslash is JSON's spelling of one, so the field reads RE1-01J1L\x3. Nine
        // characters come before the escape, which puts it at character 10, and one hex digit is
        // missing.
        QTest::newRow("bad escape") << with("RE1-01J1L2", R"(RE1-01J1L\\x3)")
                                    << QByteArray(R"(bad escape in "line" at character 10)");
        // The highest port is 65535. A value cut down to 16 bits would be 4464 and look valid.
        QTest::newRow("bad port") << with(R"("port":1,)", R"("port":70000,)")
                                  << QByteArray("bad port 70000");
        QTest::newRow("port as text")
            << with(R"("port":1,)", R"("port":"5001",)") << QByteArray(R"(bad port "5001")");
        QTest::newRow("bad time") << with(R"("time":")", R"("time":"x)") << QByteArray("bad time");
        QTest::newRow("unknown command")
            << with(R"("mode")", R"("blink")") << QByteArray(R"(unknown command "blink")");
        QTest::newRow("empty line") << QByteArray() << QByteArray("empty line");
        // A record whose line is not the line its fields make
        QTest::newRow("show carrying Set Mode to 77/8")
            << with(R"("mode")", R"("show")").replace("RE1-01J1L2", "RE1-77J8L2")
            << QByteArray(R"("line" is a mode line, not show)");
        // Two lines that are each valid alone, in one record. Sent as they are they would arrive
        // without a pause between them.
        QTest::newRow("two lines in one") << with("RE1-01J1L2", "RE1-01J1L2RE1-01J1L0")
                                          << QByteArray(R"("line" is not one whole command line)");
        // The escape itself is well formed; what it stands for, a newline, is the fault.
        QTest::newRow("line break")
            << with("RE1-01J1L2", R"(RE1-01J1L2\\x0A)") << QByteArray(R"(a line break in "line")");
        // The filler alone is 4096 bytes, so the record with its other fields is over the limit.
        // The added field leaves the rest of the record as it was.
        QTest::newRow("record too long")
            << with(R"({"time")", R"({"note":")" + QByteArray(4096, 'n') + R"(","time")")
            << QByteArray("longer than 4096 bytes");
    }

    // The bad line stands third, behind two good ones. That they are not sent shows that the whole
    // file is checked before the replay begins.
    void malformedLogSendsNothing()
    {
        QFETCH(QByteArray, badLine);
        QFETCH(QByteArray, reason);
        FakeController controller;
        // Two good lines to the controller, then the bad one, then another good one.
        const LogEntry good =
            logged(0, "127.0.0.1", controller.port(), Command::SetMode, "RE1-01J1L2");
        QTemporaryDir dir;
        const QString path = dir.filePath("session.jsonl");
        QVERIFY(writeFile(path, logLineText(good) + logLineText(good) + badLine + '\n' +
                                    logLineText(good)));
        const SenderRun result = runSender({"replay", path});
        QCOMPARE(result.exitCode, 2);
        // The line number counts from 1, so the user can go straight to the record named.
        const QByteArray expected = "lanvorw6ctl: " + path.toUtf8() + ", line 3: " + reason;
        QVERIFY2(result.err.startsWith(expected), result.err.constData());
        // Exactly one line of error text, ended by its newline.
        QVERIFY(result.err.endsWith('\n') && result.err.count('\n') == 1);
        QCOMPARE(result.out, QByteArray());
        QVERIFY(untouched(controller));
    }

    void replayFailures_data()
    {
        // Words beginning with @ stand for paths and a port that exist only once the test runs; it
        // puts them in before it starts the program.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("no file") << QStringList{"replay"} << 2
                                 << QByteArray("lanvorw6ctl: 'replay' needs one argument\n");
        QTest::newRow("two files") << QStringList{"replay", "@log", "@log"} << 2
                                   << QByteArray("lanvorw6ctl: 'replay' needs one argument\n");
        QTest::newRow("missing file")
            << QStringList{"replay", "/nonexistent/session.jsonl"} << 2
            << QByteArray("lanvorw6ctl: cannot read '/nonexistent/session.jsonl': ");
        // Opening a FIFO to read waits until somebody writes to it, so the program has to see what
        // it is and refuse instead of hanging.
        QTest::newRow("a FIFO") << QStringList{"replay", "@fifo"} << 2
                                << QByteArray("lanvorw6ctl: cannot read '@fifo': it is a FIFO\n");
        QTest::newRow("reader option") << QStringList{"--reader", "2", "replay", "@log"} << 2
                                       << QByteArray("lanvorw6ctl: 'replay' takes no --reader\n");
        // Ends with 1, unlike the other refused command lines here, which end with 2.
        QTest::newRow("bad port option")
            << QStringList{"--port", "abc", "replay", "@log"} << 1
            << QByteArray("lanvorw6ctl: 'abc' is not a valid integer value (the port must be a "
                          "whole number, such as 5001)\n");
        // The log itself is good; the failure comes from connecting, so the message names the
        // logged peer and the code is 1.
        QTest::newRow("logged peer refuses")
            << QStringList{"replay", "@closed"} << 1
            << QByteArray("lanvorw6ctl: 127.0.0.1:@port: Asynchronous socket error 10061 (the "
                          "connection was refused)\n");
    }

    void replayFailures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, error);
        FakeController controller;
        QTemporaryDir dir;
        const QString toController = dir.filePath("controller.jsonl");
        QVERIFY(writeFile(toController, logLineText(logged(0, "127.0.0.1", controller.port(),
                                                           Command::SetMode, "RE1-01J1L2"))));
        const QString toClosed = dir.filePath("closed.jsonl");
        // For the row in which the peer refuses. Its number goes into both the log and the
        // expected message.
        const quint16 closedPort = FakeController::closedPort();
        QVERIFY(writeFile(toClosed, logLineText(logged(0, "127.0.0.1", closedPort, Command::SetMode,
                                                       "RE1-01J1L2"))));
        const QString fifo = dir.filePath("fifo.jsonl");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The same path goes into the expected text and the arguments, or the message could not
        // match.
        error.replace("@fifo", fifo.toUtf8());
        arguments.replaceInStrings("@fifo", fifo);
        error.replace("@port", QByteArray::number(closedPort));
        arguments.replaceInStrings("@log", toController);
        arguments.replaceInStrings("@closed", toClosed);
        const SenderRun result = runSender(arguments);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(result.err.startsWith(error), result.err.constData());
        // Holds for each row: the logs named by @log point at this controller, so a replay that
        // began in spite of the error would be noticed.
        QVERIFY(untouched(controller));
    }

    // An empty file is a valid log with no entries, so it is a success with nothing said, not an
    // error.
    void emptyLogReplaysNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("empty.jsonl");
        QVERIFY(writeFile(path, {}));
        const SenderRun result = runSender({"replay", path});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err, QByteArray());
    }

    // A controller that stops taking bytes: the replay hands every line over, then waits until
    // the last byte has left before it may end with success.
    void replayEndsOnlyOnceEveryByteHasLeft()
    {
        FakeController controller;
        controller.narrowWindow();
        controller.pause();
        QList<LogEntry> entries;
        QByteArray all;
        // The entries share one time, so no gap holds them back and they are handed over as fast
        // as the program can.
        for (int i = 0; i < 2000; ++i) {
            entries.append(logged(0, "127.0.0.1", controller.port(), Command::ClearMessage,
                                  "RE1-01J1L4" + PadLong));
            all += entries.last().line;
        }
        QTemporaryDir dir;
        const QString path = dir.filePath("session.jsonl");
        QVERIFY(writeFile(path, logText(entries)));
        // Run by hand, because its standard error has to be read and the controller resumed while
        // it is still going.
        QProcess process;
        prepareSender(process);
        process.setArguments({"-v", "replay", path});
        process.start();
        // -v shows each line as it is handed over.
        QByteArray shown;
        // Output comes in pieces and is collected on each turn. The wait also stops when the
        // program ends early, so a failure shows at once and not after 20 seconds.
        QVERIFY(QTest::qWaitFor(
            [&] {
                shown += process.readAllStandardError();
                return shown.count('\n') >= entries.size() ||
                       process.state() == QProcess::NotRunning;
            },
            20000));
        // One line of -v for each entry: all 2000 were handed over while the controller took
        // nothing. The program must still be there at this point.
        QCOMPARE(shown.count('\n'), entries.size());
        QVERIFY2(process.state() == QProcess::Running, "ended with bytes still queued");
        controller.resume();
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000));
        // Checked before the code, since an exit code means nothing if the program crashed.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        // The program's end does not mean the test has read what is still in its own socket, so it
        // waits again before comparing.
        QVERIFY(controller.waitForBytes(all.size(), 20000));
        QVERIFY(controller.received == all);
    }

    // Closes the connection between two lines. The replay must then fail and not report success
    // for a line that did not arrive.
    void peerClosingMidReplayFails()
    {
        FakeController controller;
        QTemporaryDir dir;
        const QString path = dir.filePath("session.jsonl");
        // The gap of 900 ms is under the 1 s cap, so it is kept in full and leaves time to close
        // the connection before the second line is due.
        QVERIFY(writeFile(path, logText({logged(0, "127.0.0.1", controller.port(), Command::SetMode,
                                                "RE1-01J1L2"),
                                         logged(900, "127.0.0.1", controller.port(),
                                                Command::SetMode, "RE1-01J1L0")})));
        QProcess process;
        prepareSender(process);
        process.setArguments({"replay", path});
        process.start();
        // RE1-01J1L2 is 10 bytes, so this is the moment the first line is complete.
        QVERIFY(controller.waitForBytes(10));
        controller.closePeer();
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains("(10054), on API 'send'"));
        // The first line and nothing after it: the second did not get through on this connection
        // or a new one.
        QCOMPARE(controller.received, QByteArray("RE1-01J1L2"));
    }
};

// Gives the tests an application object and event loop without a GUI, so they run where there is
// no display.
QTEST_GUILESS_MAIN(TestCliTraffic)
#include "tst_clitraffic.moc"
