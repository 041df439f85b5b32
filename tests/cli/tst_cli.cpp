// Drives the lanvorw6ctl program as a script would, against a controller played by the test.

#include "../common/fakecontroller.h"
#include "../common/picturefixtures.h"
#include "../common/senderprocess.h"

#include "link/socketerrors.h"
#include "protocol/picture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <grp.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The fill byte 0x7F pads a text to the fixed width of its field, and a cleared field is nothing
// but fill: 16 bytes for the install text and the title, 128 for the message. The rows below use
// these two constants for the clear commands.
const QByteArray Fill16(16, '\x7f');
const QByteArray Fill128(128, '\x7f');

// The segment lines of a dry run, the mode line left out.
QList<QByteArray> segmentLines(const SenderRun &run)
{
    // A good dry run of an icon prints ten pieces when split: the mode line, eight segments and
    // the empty piece after the last newline. mid(1, 8) keeps the segments. With another count the
    // whole output comes back uncut, so that a failed comparison shows what was printed.
    QList<QByteArray> lines = run.out.split('\n');
    return lines.size() == 10 ? lines.mid(1, 8) : lines;
}

// Builds the lines a dry run should print for an icon, to compare with the overload above. The
// header is that of controller 00 and reader 1, so it fits only runs that leave both at their
// defaults. A segment is 32 bytes, printed as 64 upper-case hex digits after a 10-character
// header.
QList<QByteArray> segmentLines(const lanvor::TitleIcon &icon)
{
    QList<QByteArray> lines;
    for (int s = 0; s < 8; ++s)
        lines << "RE1-00J1M" + QByteArray::number(s) +
                     icon.segment(s).toByteArray().toHex().toUpper();
    return lines;
}

// The child process modifiers further down repeat this number as a literal. All of them must name
// the same user, or the check made by unprivilegedCannotRun would speak for a different one than
// the sender runs as.
constexpr uid_t Nobody = 65534;

// Why the unprivileged operator, uid and gid 65534, cannot run the sender on readable, or
// nullopt when it can; empty when this process may not act as another user. A build under a
// folder only its owner may enter would otherwise fail to start as that user.
std::optional<QString> unprivilegedCannotRun(const QString &readable)
{
    // Both names are encoded before the fork, so that the child has nothing left to do but plain
    // system calls.
    const QByteArray program = QFile::encodeName(senderProgram());
    const QByteArray file = QFile::encodeName(readable);
    // Giving up root cannot be undone within a process, so a forked child does it and reports
    // through its exit status. It leaves with _exit, which skips the destructors and buffered
    // output it shares with the test.
    const pid_t child = ::fork();
    if (child == 0) {
        // The order matters: setgroups and setgid need the privilege that setuid gives away, so
        // the user id goes last. setuid called by root changes the real id too, and that is the id
        // access() judges by.
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
            ::_exit(99);
        ::_exit(::access(program.constData(), X_OK) != 0 ? 1
                : ::access(file.constData(), R_OK) != 0  ? 2
                                                         : 0);
    }
    int status = 0;
    // A fork that failed, a lost child or one ended by a signal says nothing about the files. It
    // yields an optional holding an empty string, which is not nullopt: callers still skip their
    // test, with a general reason.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return QString();
    // Status 0 means both files were accessible, 1 that the program could not be run and 2 that
    // the file could not be read. The program is tested first, so 2 implies it was reachable.
    // Status 99, a refused change of user, falls to the default and gives the empty string.
    switch (WEXITSTATUS(status)) {
    case 0:
        return std::nullopt;
    case 1:
        return QStringLiteral("user %1 cannot reach %2").arg(Nobody).arg(senderProgram());
    case 2:
        return QStringLiteral("user %1 cannot read %2").arg(Nobody).arg(readable);
    default:
        return QString();
    }
}

} // namespace

// Qt Test runs the private slots as test functions and pairs a function with its table purely by
// name: X_data fills the rows that X fetches. Rename both together. A pair need not stand side by
// side, as defaultsComeFromTheRememberedSettings shows.
class TestCli : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // An expected line starts with RE1-, the controller in two digits, J, the reader digit and the
    // command's code; texts follow, filled to their width. Without options the controller is 00,
    // the reader 1 and the mode 0, as the first row shows.
    void sendsTheLinesOfEachCommand_data()
    {
        // The arguments are added after the host and port that the test supplies. The second
        // column holds the lines in sending order, one entry for each separate arrival at the
        // controller.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QList<QByteArray>>("lines");

        QTest::newRow("mode defaults") << QStringList{"mode"} << QList<QByteArray>{"RE1-00J1L0"};
        QTest::newRow("message") << QStringList{"--controller", "1", "message", "Welcome"}
                                 << QList<QByteArray>{"RE1-01J1L4Welcome" +
                                                      QByteArray(121, '\x7f')};
        // The shown text has a field of 64 bytes: 5 for Hello and 59 of fill. Reader 0 is a valid
        // choice and must appear as a digit, not be taken for an unset option.
        QTest::newRow("show on reader 0 of 42")
            << QStringList{"--controller", "42", "--reader", "0", "show", "Hello"}
            << QList<QByteArray>{"RE1-42J0HHello" + QByteArray(59, '\x7f')};
        // Nineteen letters go into a field of 16: A to P are sent, QRS are dropped without an
        // error, and no room is left for fill.
        QTest::newRow("install cut") << QStringList{"install", "ABCDEFGHIJKLMNOPQRS"}
                                     << QList<QByteArray>{"RE1-00J1L3ABCDEFGHIJKLMNOP"};
        QTest::newRow("clear install")
            << QStringList{"clear-install"} << QList<QByteArray>{"RE1-00J1L3" + Fill16};
        QTest::newRow("clear message")
            << QStringList{"clear-message"} << QList<QByteArray>{"RE1-00J1L4" + Fill128};
        // The width counts encoded bytes, not characters: two characters take two bytes each in
        // GBK, so 4 bytes of text and 12 of fill make 16. A title is followed by a mode line,
        // which here carries the 2 from --mode.
        QTest::newRow("gbk title")
            << QStringList{"--codepage", "GBK", "--mode", "2", "title", QString::fromUtf8("门禁")}
            << QList<QByteArray>{"RE1-00J1L1\xc3\xc5\xbd\xfb" + QByteArray(12, '\x7f'),
                                 "RE1-00J1L2"};
        // Mode -1 goes out as written, sign included, so this mode line is 11 bytes long where the
        // others have 10.
        QTest::newRow("clear title, mode -1")
            << QStringList{"--mode", "-1", "clear-title"}
            << QList<QByteArray>{"RE1-00J1L1" + Fill16, "RE1-00J1L-1"};
    }

    void sendsTheLinesOfEachCommand()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QList<QByteArray>, lines);
        FakeController controller;
        const SenderRun result = runSender(
            QStringList{"--host", "127.0.0.1", "--port", QString::number(controller.port())} +
            arguments);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err, QByteArray());
        QByteArray expected;
        for (const QByteArray &line : lines)
            expected += line;
        QVERIFY(controller.waitForBytes(expected.size()));
        // waitForBytes is satisfied once the expected number has arrived. The extra 50 ms give
        // surplus bytes the time to show up, so that the exact comparison below can catch them.
        QTest::qWait(50);
        QCOMPARE(controller.received.toHex(' '), expected.toHex(' '));
        // Lines apart by a pause arrive apart.
        QCOMPARE(controller.chunks.size(), lines.size());
    }

    void iconUploadsModeAndSegmentsAtTheirPace()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("left.ico"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Draws one line down the left edge: each of the 16 rows is 16 bytes with only its first
        // bit clear. Since the rows are all alike, the order in which the file stores them plays
        // no part. Together they make the 256 picture bytes that start at offset 70.
        QByteArray bitmap;
        for (int row = 0; row < 16; ++row)
            bitmap += "\x7f" + QByteArray(15, '\xff');
        file.write(lanvor::titleIconFile(lanvor::TitleIcon{}).replace(70, 256, bitmap));
        file.close();

        FakeController controller;
        const SenderRun result =
            runSender({"--port", QString::number(controller.port()), "--controller", "01", "--mode",
                       "2", "icon", file.fileName()});
        QCOMPARE(result.exitCode, 0);
        // One mode line and eight segments, each arriving as a chunk of its own.
        QCOMPARE(controller.chunks.size(), 9);
        QCOMPARE(controller.chunks[0].bytes, QByteArray("RE1-01J1L2"));
        // A clear bit in the file becomes a set bit on the wire. The leftmost column has 16 such
        // bits, which fill bytes 0 and 16 of segment 0 with FF; the other 30 bytes, and the seven
        // segments after it, stay zero.
        QCOMPARE(controller.chunks[1].bytes,
                 "RE1-01J1M0FF" + QByteArray(30, '0') + "FF" + QByteArray(30, '0'));
        for (int s = 1; s < 8; ++s)
            QCOMPARE(controller.chunks[s + 1].bytes,
                     "RE1-01J1M" + QByteArray::number(s) + QByteArray(64, '0'));
        // Each line keeps to the schedule set by the first: one late arrival on a loaded
        // machine is not carried into the lines after it.
        for (int i = 1; i < 9; ++i) {
            const qint64 offset = controller.chunks[i].atMs - controller.chunks[0].atMs;
            QVERIFY2(qAbs(offset - 1000 * i) <= 50,
                     qPrintable(QString("line %1 at %2 ms").arg(i).arg(offset)));
        }
    }

    void failures_data()
    {
        // The expected error is only the beginning of what goes to standard error, so a row may
        // leave out any text that follows it.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("error");

        // The link's failures (exit 1) are in linkFailuresSayWhereAndWhat.
        // Bad usage: exit 2
        QTest::newRow("no command")
            << QStringList{} << 2 << QByteArray("lanvorw6ctl: no command given\n");
        QTest::newRow("unknown command")
            << QStringList{"blink"} << 2 << QByteArray("lanvorw6ctl: unknown command 'blink'\n");
        QTest::newRow("missing text")
            << QStringList{"title"} << 2 << QByteArray("lanvorw6ctl: 'title' needs one argument\n");
        QTest::newRow("extra argument") << QStringList{"mode", "2"} << 2
                                        << QByteArray("lanvorw6ctl: 'mode' takes no argument\n");
        // This row and the two after it take the first value above each range: 100, 9 and 3. The
        // command is a plain mode, so the options are checked even when nothing else about the
        // call is wrong.
        QTest::newRow("controller 100") << QStringList{"--controller", "100", "mode"} << 2
                                        << QByteArray("lanvorw6ctl: --controller takes 0 to 99\n");
        QTest::newRow("reader 9") << QStringList{"--reader", "9", "mode"} << 2
                                  << QByteArray("lanvorw6ctl: --reader takes 0 to 8\n");
        QTest::newRow("mode 3") << QStringList{"--mode", "3", "mode"} << 2
                                << QByteArray("lanvorw6ctl: --mode takes -1 to 2\n");
        QTest::newRow("unknown option") << QStringList{"--colour", "mode"} << 2
                                        << QByteArray("lanvorw6ctl: Unknown option 'colour'.\n");
        // The mode command sends no text, yet the code page name is checked all the same.
        QTest::newRow("bad code page") << QStringList{"--codepage", "NOPE", "mode"} << 2
                                       << QByteArray("lanvorw6ctl: unknown code page 'NOPE'\n");
        // The threshold is judged before the file: /dev/null is no icon either, but the message is
        // about the option. The next row shows the same with names of pictures that the test never
        // creates.
        QTest::newRow("threshold 256")
            << QStringList{"--threshold", "256", "icon", "/dev/null"} << 2
            << QByteArray("lanvorw6ctl: --threshold takes 0 to 255\n");
        QTest::newRow("threshold not a number")
            << QStringList{"--threshold", "dark", "make-icon", "a.png", "b.ico"} << 2
            << QByteArray("lanvorw6ctl: --threshold takes 0 to 255\n");
        QTest::newRow("make-icon without its output")
            << QStringList{"make-icon", "a.png"} << 2
            << QByteArray("lanvorw6ctl: 'make-icon' needs two arguments: IN OUT.ico\n");
    }

    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, error);
        arguments.replaceInStrings("@closed", QString::number(FakeController::closedPort()));
        const SenderRun result = runSender(arguments);
        QCOMPARE(result.exitCode, exitCode);
        // On a mismatch QVERIFY2 prints the whole error text; a bare check of the prefix would
        // show only that it failed.
        QVERIFY2(result.err.startsWith(error), result.err.constData());
        QCOMPARE(result.out, QByteArray());
    }

    // Every link failure exits 1 with the window's text, where it happened and, beside a bare
    // number, what it means.
    void linkFailuresSayWhereAndWhat_data()
    {
        // Ports are known only at run time, so rows write @closed for a port nobody listens on and
        // @port for the controller's own. The test replaces both, in the arguments and in the
        // expected error alike.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("peer"); // what the controller does after the first line
        QTest::addColumn<QByteArray>("error");

        QTest::newRow("refused")
            << QStringList{"--port", "@closed", "mode"} << QString()
            << QByteArray("lanvorw6ctl: 127.0.0.1:@closed: Asynchronous socket error 10061 (the "
                          "connection was refused)\n");
        // The top-level domain .test is reserved and has no public names, so the lookup fails on
        // any ordinary network. A failed lookup is reported with the host alone, since no port was
        // tried yet.
        QTest::newRow("host not found")
            << QStringList{"--host", "no-such-host.test", "mode"} << QString()
            << QByteArray("lanvorw6ctl: no-such-host.test: Windows socket error: No such host is "
                          "known (11001), on API 'ASync Lookup'\n");
        // The sender looks for IPv4 addresses only, so ::1 counts as a host not found. The report
        // puts an IPv6 address in brackets.
        QTest::newRow("IPv6 address: no IPv4 host")
            << QStringList{"--host", "::1", "mode"} << QString()
            << QByteArray("lanvorw6ctl: [::1]: Windows socket error: No such host is known "
                          "(11001), on API 'ASync Lookup'\n");
        QTest::newRow("no address") << QStringList{"--host", "", "mode"} << QString()
                                    << QByteArray("lanvorw6ctl: No address specified (no "
                                                  "controller host given)\n");
        // Mistakes in the port or a missing host are found before there is an address to talk to,
        // so these messages carry no host prefix. They still exit with 1, as link failures, and
        // not with 2 as bad usage.
        QTest::newRow("bad port")
            << QStringList{"--port", "abc", "mode"} << QString()
            << QByteArray("lanvorw6ctl: 'abc' is not a valid integer value (the port must be a "
                          "whole number, such as 5001)\n");
        QTest::newRow("empty port")
            << QStringList{"--port", "", "mode"} << QString()
            << QByteArray("lanvorw6ctl: '' is not a valid integer value (the port must be a "
                          "whole number, such as 5001)\n");
        // The title's two lines are a second apart: the controller acts between them.
        QTest::newRow("reset by peer")
            << QStringList{"--port", "@port", "title", "Lobby"} << QString("reset")
            << QByteArray("lanvorw6ctl: 127.0.0.1:@port: Asynchronous socket error 10054 (the "
                          "controller closed or reset the connection)\n");
        // An orderly close, unlike a reset, raises no error by itself: the sender fails when it
        // comes to send the second line. Hence the same number 10054 with other words, naming the
        // call 'send'.
        QTest::newRow("connection closed")
            << QStringList{"--port", "@port", "title", "Lobby"} << QString("close")
            << QByteArray("lanvorw6ctl: 127.0.0.1:@port: Windows socket error: An existing "
                          "connection was forcibly closed by the remote host (10054), on API "
                          "'send'\n");
        // The name does resolve here, while aHostsFileThatIsAFifo puts another file behind
        // LANVORW6_HOSTS and expects the lookup to fail. The report keeps the name as it was typed
        // instead of the address found for it.
        QTest::newRow("named host refused")
            << QStringList{"--host", "controller.test", "--port", "@closed", "mode"} << QString()
            << QByteArray("lanvorw6ctl: controller.test:@closed: Asynchronous socket error 10061 "
                          "(the connection was refused)\n");
    }

    void linkFailuresSayWhereAndWhat()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, peer);
        QFETCH(QByteArray, error);
        FakeController controller;
        // Asked for once the controller has its own port. A port picked as closed beforehand could
        // be the very one the system then hands to the controller.
        const QString closed = QString::number(FakeController::closedPort());
        const QString port = QString::number(controller.port());
        arguments.replaceInStrings("@closed", closed);
        arguments.replaceInStrings("@port", port);
        error.replace("@closed", closed.toUtf8()).replace("@port", port.toUtf8());

        // The process is started by hand instead of through runSender, because the test has to act
        // on the connection while the sender is still running.
        QProcess process;
        prepareSender(process);
        process.setArguments(arguments);
        process.start();
        if (!peer.isEmpty()) {
            // A title line is 26 bytes: 10 of header and 16 of text and fill. Acting only after it
            // has arrived puts the reset or close between the title and the mode line due a second
            // later.
            QVERIFY(controller.waitForBytes(26, 10000)); // the title line
            if (peer == "reset")
                controller.resetPeer();
            else
                controller.closePeer();
        }
        // qWaitFor keeps the event loop of this process turning, so the controller played here
        // goes on serving. QProcess::waitForFinished would block it. The 20 seconds are a ceiling,
        // not a delay.
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000));
        QCOMPARE(process.exitCode(), 1);
        QCOMPARE(process.readAllStandardError(), error);
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
    }

    // A hosts file is opened for a name only, and a FIFO in its place lists nothing rather than
    // holding the lookup until something writes to it.
    void aHostsFileThatIsAFifo_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("error");
        // The command succeeds although the hosts file is a FIFO, which shows that an address in
        // digits goes past the file altogether.
        QTest::newRow("dotted address: not read") << "127.0.0.1" << 0 << QByteArray();
        QTest::newRow("a name: not found")
            << "controller.test" << 1
            << QByteArray("lanvorw6ctl: controller.test: Windows socket error: No such host is "
                          "known (11001), on API 'ASync Lookup'\n");
    }

    void aHostsFileThatIsAFifo()
    {
        QFETCH(QString, host);
        FakeController controller;
        QTemporaryDir dir;
        const QString fifo = dir.filePath("hosts");
        // Nothing ever opens the other end of this FIFO, so a sender that opened it for plain
        // blocking reading would hang there.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QProcess process;
        prepareSender(process);
        // processEnvironment returns a copy, so the change takes effect only through
        // setProcessEnvironment. It comes after prepareSender, so that this file takes the place
        // of one set there.
        QProcessEnvironment environment = process.processEnvironment();
        environment.insert("LANVORW6_HOSTS", fifo);
        process.setProcessEnvironment(environment);
        process.setArguments(
            {"--host", host, "--port", QString::number(controller.port()), "mode"});
        process.start();
        // A sender stuck on the FIFO fails the test here after 20 seconds instead of hanging the
        // whole run.
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000));
        QTEST(process.exitCode(), "exitCode");
        QTEST(process.readAllStandardError(), "error");
    }

    // What loopback cannot show: a connect that gets no answer, a host that cannot be reached.
    void linkErrorReports_data()
    {
        // These rows call the report function directly, always with port 5001. A bare number gets
        // an explanation in parentheses when one is known, and the host with its port goes in
        // front, unless the failure was in looking up the name.
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("report");
        QTest::newRow("timed out")
            << "Asynchronous socket error 10060"
            << "10.0.0.5"
            << "10.0.0.5:5001: Asynchronous socket error 10060 (the controller did not answer)";
        QTest::newRow("host unreachable")
            << "Asynchronous socket error 10065"
            << "10.0.0.5"
            << "10.0.0.5:5001: Asynchronous socket error 10065 (the host cannot be reached)";
        // This text already explains itself, so nothing is added in parentheses; only the address
        // is put in front.
        QTest::newRow("network unreachable at once: the system's words suffice")
            << "Windows socket error: A socket operation was attempted to an unreachable network "
               "(10051), on API 'connect'"
            << "10.0.0.5"
            << "10.0.0.5:5001: Windows socket error: A socket operation was attempted to an "
               "unreachable network (10051), on API 'connect'";
        // The expected text is built with the same function as the input, so the row tests what is
        // added around the words and not the words themselves.
        QTest::newRow("name service down: the host alone")
            << lanvor::windowsSocketErrorText(lanvor::SocketError::TryAgain, "ASync Lookup")
            << "door.site"
            << "door.site: " +
                   lanvor::windowsSocketErrorText(lanvor::SocketError::TryAgain, "ASync Lookup");
        // For a number without a known meaning the parentheses are left out altogether, but host
        // and port still appear.
        QTest::newRow("a number without words")
            << "Asynchronous socket error 10099"
            << "door.site"
            << "door.site:5001: Asynchronous socket error 10099";
    }

    void linkErrorReports()
    {
        QFETCH(QString, errorText);
        QFETCH(QString, host);
        QFETCH(QString, report);
        QCOMPARE(lanvor::linkErrorReport(errorText, host, 5001), report);
    }

    // A path that does not exist is noticed only after the connection is made and the mode line,
    // 10 bytes, has gone out. Files that exist but hold no usable icon are turned down before
    // connecting, as filesThatAreNotIconsSendNothing and badPictureSendsNothing check.
    void missingIconFileSendsTheModeThenFails()
    {
        FakeController controller;
        const SenderRun result =
            runSender({"--port", QString::number(controller.port()), "icon", "/nonexistent/x.ico"});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(
            result.err,
            QByteArray("lanvorw6ctl: cannot open icon file '/nonexistent/x.ico': no such file.\n"));
        QVERIFY(controller.waitForBytes(10));
        QCOMPARE(controller.received, QByteArray("RE1-00J1L0"));
    }

    void peerClosingMidUploadFails()
    {
        FakeController controller;
        QProcess process;
        prepareSender(process);
        QTemporaryDir folder;
        const QString emptyIcon = folder.filePath("empty.ico");
        QFile blank(emptyIcon);
        QVERIFY(blank.open(QIODevice::WriteOnly));
        blank.write(lanvor::titleIconFile(lanvor::TitleIcon{}));
        blank.close();
        process.setArguments({"--port", QString::number(controller.port()), "icon", emptyIcon});
        process.start();
        // A segment line is 10 bytes of header and 64 hex digits, so mode and first segment make
        // 84 bytes. Seven segments are still to come when the controller closes, and a later send
        // meets the closed connection.
        QVERIFY(controller.waitForBytes(10 + 74, 10000)); // mode and the first segment
        controller.closePeer();
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains("(10054), on API 'send'"));
    }

    // Each row gives a store, the arguments and the one line expected. A store that is a JSON
    // object gets the controller's address added by the test, so it must have at least one member
    // of its own: the added text ends in a comma, and an empty object would no longer parse.
    void defaultsComeFromTheRememberedSettings_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("positions and mode") << QByteArray(R"({"IDNo": 5, "MDNo": 3, "ModeNo": 2})")
                                            << QStringList{"mode"} << QByteArray("RE1-05J3L2");
        // Options replace the stored values one by one: controller and mode come from the command
        // line, while reader 3, which no option names, still comes from the store.
        QTest::newRow("options win over settings")
            << QByteArray(R"({"IDNo": 5, "MDNo": 3, "ModeNo": 2})")
            << QStringList{"--controller", "9", "--mode", "0", "mode"} << QByteArray("RE1-09J3L0");
        // Values out of range are not all treated alike: controller 100 becomes 00, reader 9
        // leaves the place after J empty, and mode 3 becomes -1.
        QTest::newRow("positions outside the lists")
            << QByteArray(R"({"IDNo": 100, "MDNo": 9, "ModeNo": 3})") << QStringList{"mode"}
            << QByteArray("RE1-00JL-1");
        // The wrong type in IDNo also keeps MDNo and ModeNo from being used, so the line shows
        // reader 1 and mode 0 instead of 3 and 2. The stored host and port still count, for the
        // line reaches the controller without a --port option.
        QTest::newRow("IDNo as a string stops the load")
            << QByteArray(R"({"IDNo": "5", "MDNo": 3, "ModeNo": 2})") << QStringList{"mode"}
            << QByteArray("RE1-00J1L0");
        // A file that cannot be parsed is no error to the sender: it goes on with its defaults and
        // exits with 0.
        QTest::newRow("not a store")
            << QByteArray("garbage") << QStringList{"mode"} << QByteArray("RE1-00J1L0");
        // The wire code page as the window would choose it.
        QTest::newRow("Simplified Chinese captions: GBK")
            << QByteArray(R"({"LanguageFlag": "ChineseGB"})")
            << QStringList{"show", QString::fromUtf8("门")}
            << "RE1-00J0H\xc3\xc5" + QByteArray(62, '\x7f');
        // A stored CodePage goes before the one that the caption language would suggest: the
        // character is sent as AA F9 from code page 950, not in GBK. None of the three code page
        // rows stores a reader or gives one, and their lines carry reader 0, whereas the rows with
        // an unusable store carry 1.
        QTest::newRow("a chosen code page")
            << QByteArray(R"({"LanguageFlag": "ChineseGB", "CodePage": "CP950"})")
            << QStringList{"show", QString::fromUtf8("門")}
            << "RE1-00J0H\xaa\xf9" + QByteArray(62, '\x7f');
        QTest::newRow("--codepage wins")
            << QByteArray(R"({"CodePage": "CP950"})")
            << QStringList{"--codepage", "CP936", "show", QString::fromUtf8("门")}
            << "RE1-00J0H\xc3\xc5" + QByteArray(62, '\x7f');
    }

    // An operator who cannot write the per-machine store has settings of their own, and the
    // sender reads them as the window does.
    void readsTheOperatorsOwnStore()
    {
        // The operator's own store is consulted only when the per-machine one cannot be written. A
        // user other than root who may write /etc/xdg would get the other store, and the test
        // would prove nothing.
        if (::geteuid() != 0 && QFileInfo(QStringLiteral("/etc/xdg")).isWritable())
            QSKIP("this user may write the per-machine store");
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(".config/ORVEN"));
        // QFileDevice::Permissions holds one hex digit each for owner, user, group and others, so
        // 0x7777 grants everything to everyone. A QTemporaryDir is private to its owner, and the
        // folders below it need opening too, or the unprivileged sender could not get to the
        // store.
        for (const char *folder : {"", "/.config", "/.config/ORVEN"})
            QFile::setPermissions(home.path() + folder, QFileDevice::Permissions(0x7777));
        QFile store(home.filePath(".config/ORVEN/LanvorW6Utility.json"));
        QVERIFY(store.open(QIODevice::WriteOnly));
        store.write(R"({"IDNo": 42, "MDNo": 6, "ModeNo": 1})");
        store.close();
        store.setPermissions(QFileDevice::Permissions(0x6666));

        QProcess process;
        prepareSender(process);
        QProcessEnvironment environment = process.processEnvironment();
        // This variable names a store outright, so it has to go for the search through
        // XDG_CONFIG_HOME to take place.
        environment.remove("LANVORW6_SETTINGS");
        environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        process.setProcessEnvironment(environment);
        if (::geteuid() == 0) {
            // The optional is true whenever there is a reason to skip, even an empty one. nullopt
            // means that the program and the store are within the unprivileged user's reach.
            if (const auto why = unprivilegedCannotRun(store.fileName()))
                QSKIP(why->isEmpty() ? "running as root without the right to act as another user"
                                     : qPrintable(*why));
            // As root every store is writable: run the sender as an unprivileged operator.
            process.setChildProcessModifier([] {
                // This runs in the child between fork and exec, where only plain system calls are
                // in order. The user id is given up last, because the two calls before it need
                // root. The exit status 99 tells the test that the change was refused.
                if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(99);
            });
        }
        process.setArguments({"--dry-run", "mode"});
        process.start();
        QVERIFY(process.waitForFinished(20000));
        // Looked at before the other results: a refused change of user is a matter of the
        // surroundings and skips the test, where the comparisons below would report it as a
        // failure.
        if (process.exitCode() == 99)
            QSKIP("running as root without the right to act as another user");
        QCOMPARE(process.readAllStandardError(), QByteArray());
        QCOMPARE(process.exitCode(), 0);
        // Controller 42, reader 6 and mode 1 are all different from the defaults 00, 1 and 0, so
        // this line can only come from the store written above.
        QCOMPARE(process.readAllStandardOutput(), QByteArray("RE1-42J6L1\n"));
    }

    // A store the sender may read is read, whether or not it could be written: the sender never
    // writes one, and the defaults would address another controller.
    void readsAStoreItCannotWrite_data()
    {
        QTest::addColumn<bool>("byOption");
        QTest::newRow("--settings") << true;
        QTest::newRow("LANVORW6_SETTINGS") << false;
    }

    void readsAStoreItCannotWrite()
    {
        QFETCH(bool, byOption);
        QTemporaryDir folder;
        // Others may enter and read the folder but not write in it, so the unprivileged sender can
        // neither change the store nor put a new one beside it.
        QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::Permissions(0x7755)));
        const QString path = folder.filePath("LanvorW6Utility.json");
        QFile store(path);
        QVERIFY(store.open(QIODevice::WriteOnly));
        store.write(R"({"IDNo": 42, "MDNo": 6, "ModeNo": 1})");
        store.close();
        // Root's 0644 store as another user sees it; for anyone else, a file read-only to all.
        QVERIFY(store.setPermissions(::geteuid() == 0 ? QFileDevice::Permissions(0x6444)
                                                      : QFileDevice::Permissions(0x4444)));

        QProcess process;
        prepareSender(process);
        QProcessEnvironment environment = process.processEnvironment();
        // Removed in both cases, so that in the --settings row the option is the only thing that
        // names the store.
        environment.remove("LANVORW6_SETTINGS");
        if (!byOption)
            environment.insert("LANVORW6_SETTINGS", path);
        process.setProcessEnvironment(environment);
        if (::geteuid() == 0) {
            if (const auto why = unprivilegedCannotRun(path))
                QSKIP(why->isEmpty() ? "running as root without the right to act as another user"
                                     : qPrintable(*why));
            process.setChildProcessModifier([] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(99);
            });
        }
        QStringList arguments{"--dry-run", "mode"};
        if (byOption)
            arguments = QStringList{"--settings", path} + arguments;
        process.setArguments(arguments);
        process.start();
        QVERIFY(process.waitForFinished(20000));
        if (process.exitCode() == 99)
            QSKIP("running as root without the right to act as another user");
        // The store's being read-only must not draw a warning either: standard error stays empty
        // and the exit code is 0.
        QCOMPARE(process.readAllStandardError(), QByteArray());
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput(), QByteArray("RE1-42J6L1\n"));
    }

    // The error quotes just the characters that the code page lacks, without the Hi before them.
    // With --replace each becomes one question mark, which takes one byte, so the text is 5 bytes
    // long and fill follows at once, printed as \x7F.
    void unencodableTextIsRefusedUnlessReplaced()
    {
        const QStringList text{"message", QString::fromUtf8("Hi 门禁")};
        const SenderRun refused =
            runSender(QStringList{"--dry-run", "--codepage", "CP1252"} + text);
        QCOMPARE(refused.exitCode, 1);
        QCOMPARE(refused.out, QByteArray());
        QCOMPARE(refused.err, QString::fromUtf8("lanvorw6ctl: \"门禁\" cannot be sent in "
                                                "windows-1252; --replace sends them as ?.\n")
                                  .toUtf8());
        const SenderRun replaced =
            runSender(QStringList{"--dry-run", "--codepage", "CP1252", "--replace"} + text);
        QCOMPARE(replaced.exitCode, 0);
        QVERIFY(replaced.out.startsWith("RE1-00J1L4Hi ??\\x7F"));
    }

    // A control character would end or shift the fixed-width line, DEL reads as the fill byte:
    // the text is refused, dry run or not, and nothing is sent.
    void controlCharactersAreRefused_data()
    {
        // In the expected error the offending character is spelled out as U+ and four hex digits,
        // both by itself and within the quoted text, so that no raw control character reaches the
        // terminal.
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("error");
        QTest::newRow("title, U+0001") << QStringList{"title", "T\x01itle"}
                                       << "title: a control character (U+0001) in \"TU+0001itle\"";
        QTest::newRow("install, DEL, the fill byte")
            << QStringList{"install", "Gate\x7F"}
            << "install: a control character (U+007F) in \"GateU+007F\"";
        QTest::newRow("message, tab") << QStringList{"message", "a\tb"}
                                      << "message: a control character (U+0009) in \"aU+0009b\"";
        QTest::newRow("show, escape") << QStringList{"show", "\x1B[2J"}
                                      << "show: a control character (U+001B) in \"U+001B[2J\"";
        QTest::newRow("message, C1 next line")
            << QStringList{"message", QString::fromUtf8("a\u0085b")}
            << "message: a control character (U+0085) in \"aU+0085b\"";
    }

    void controlCharactersAreRefused()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, error);
        FakeController controller;
        // The same command runs as a dry run and against a live port, since the refusal has to
        // come before the two ways part. It counts as bad usage, exit 2, whereas text that the
        // code page lacks exits with 1.
        for (const QStringList &how : {QStringList{"--dry-run"},
                                       QStringList{"--port", QString::number(controller.port())}}) {
            const SenderRun result = runSender(QStringList{"--codepage", "CP1252"} + how + command);
            QCOMPARE(result.exitCode, 2);
            QCOMPARE(result.out, QByteArray());
            QCOMPARE(QString::fromUtf8(result.err),
                     "lanvorw6ctl: " + error + "; texts take printable characters only\n");
        }
        // A connection attempt would still be waiting in the event queue. Handling the queue first
        // gives the count below a chance to see it.
        QCoreApplication::processEvents();
        QCOMPARE(controller.connections, 0);
    }

    void defaultsComeFromTheRememberedSettings()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, line);
        FakeController controller;
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.json");
        QByteArray contents = stored;
        // The controller's port changes from run to run, so it is written into the store right
        // after the opening brace, as a string. The sender then has to find the controller through
        // the store, which tests those two settings as well.
        if (contents.startsWith('{')) {
            contents.insert(1, QStringLiteral(R"("RemoteHost": "127.0.0.1", "RemotePort": "%1", )")
                                   .arg(controller.port())
                                   .toUtf8());
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        // Contents that are not JSON have no place for the port, so it goes in as an option.
        if (!contents.startsWith('{'))
            arguments = QStringList{"--port", QString::number(controller.port())} + arguments;
        const SenderRun result = runSender(QStringList{"--settings", path} + arguments);
        QCOMPARE(result.exitCode, 0);
        QVERIFY(controller.waitForBytes(line.size()));
        QCOMPARE(controller.received, line);
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("options");
        const QStringList plain;
        // Pictures, converted by the helper
        QTest::newRow("128 x 16 PNG") << "pattern-128x16.png" << plain;
        QTest::newRow("128 x 16 BMP") << "pattern-128x16.bmp" << plain;
        QTest::newRow("2x PNG") << "pattern-256x32.png" << plain;
        QTest::newRow("4x PNG, inverted") << "pattern-512x64.png" << QStringList{"--invert"};
        QTest::newRow("wide logo") << "wide-logo.png" << plain;
        QTest::newRow("wide logo, dithered") << "wide-logo.png" << QStringList{"--dither"};
        QTest::newRow("wide logo, threshold 200, dithered, inverted")
            << "wide-logo.png" << QStringList{"--threshold", "200", "--dither", "--invert"};
        QTest::newRow("transparent half") << "transparent-half.png" << plain;
        // The two ends of the allowed range, 0 and 255; the values just outside it are refused as
        // bad usage.
        QTest::newRow("grey ramp, threshold 0")
            << "grey-ramp.png" << QStringList{"--threshold", "0"};
        QTest::newRow("grey ramp, threshold 255")
            << "grey-ramp.png" << QStringList{"--threshold", "255"};
        QTest::newRow("grey ramp, dithered") << "grey-ramp.png" << QStringList{"--dither"};
        // An .ico file in colour takes the same way as any picture and is converted; only a
        // one-bit icon is taken as it is.
        QTest::newRow("32 x 32 colour icon") << "colour-32.ico" << plain;
        // Read as it always was
        QTest::newRow("one-bit icon file") << "one-bit.ico" << plain;
    }

    // The picture's lines are what the conversion makes of it, and make-icon writes an icon file
    // that puts exactly the same lines on the wire.
    void pictures()
    {
        QFETCH(QString, fixture);
        QFETCH(QStringList, options);
        QTemporaryDir dir;
        const QString in = fixtures::write(dir, fixture);
        const QString out = dir.filePath("made.ico");

        // Three runs are compared: the picture sent directly, the picture made into an icon file,
        // and that file sent. The direct run is then also checked against the conversion done in
        // this process.
        const SenderRun direct = runSender(options + QStringList{"--dry-run", "icon", in});
        QCOMPARE(direct.exitCode, 0);
        const SenderRun made = runSender(options + QStringList{"make-icon", in, out});
        QCOMPARE(made.exitCode, 0);
        QCOMPARE(made.out, QByteArray());
        QCOMPARE(QFileInfo(out).size(), lanvor::TitleIconFileSize);
        // No picture options here: they are already worked into the file, and threshold or
        // inversion have no business with it a second time. Its error output stays empty even
        // where the icon is blank, so the warning belongs to the conversion of a picture.
        const SenderRun viaFile = runSender({"--dry-run", "icon", out});
        QCOMPARE(viaFile.exitCode, 0);
        QCOMPARE(viaFile.err, QByteArray());
        QCOMPARE(viaFile.out, direct.out);

        lanvor::PictureOptions wanted;
        // Repeats the program's reading of the options: the threshold is the word after
        // --threshold or else the library's default, the other two are simple switches. A new
        // option in the table must be added here, or the expected icon would ignore it.
        wanted.threshold = options.contains("--threshold")
                               ? options[options.indexOf("--threshold") + 1].toInt()
                               : lanvor::DefaultPictureThreshold;
        wanted.dither = options.contains("--dither");
        wanted.invert = options.contains("--invert");
        const lanvor::IconInput input = lanvor::readIconInput(in, wanted);
        // Must come before the comparison below, which dereferences the icon.
        QVERIFY(input.icon);
        QCOMPARE(segmentLines(direct), segmentLines(*input.icon));

        // Threshold 0 leaves the ramp all white.
        const QByteArray blank =
            lanvor::isBlankTitleIcon(*input.icon)
                ? "lanvorw6ctl: warning: the icon is blank: try Invert or another threshold\n"
                : "";
        // The warning goes to standard error and leaves the exit code at 0, both for sending and
        // for make-icon.
        QCOMPARE(direct.err, blank);
        QCOMPARE(made.err, blank);
    }

    // A file that is neither a whole one-bit icon nor a picture is refused before anything is
    // sent: its bytes from offset 70 would be a made-up picture.
    void filesThatAreNotIconsSendNothing_data()
    {
        QTest::addColumn<QByteArray>("contents");
        const QByteArray icon = fixtures::contents("one-bit.ico");
        QTest::newRow("text file") << fixtures::contents("notes.txt");
        // A whole file of this kind has 582 bytes: 62 of headers, 8 of palette, 256 of picture and
        // 256 of mask. The cuts fall before the palette, 30 bytes into the picture, 8 bytes before
        // its end, and one byte before the end of the mask.
        QTest::newRow("icon cut at 62 bytes") << icon.left(62);
        QTest::newRow("icon cut at 100 bytes") << icon.left(100);
        QTest::newRow("icon cut at 318 bytes") << icon.left(318);
        QTest::newRow("icon without the end of its mask") << icon.left(581);
        QByteArray promisesMore = icon;
        // Bytes 14 to 17 of an icon file give the size of its first image, lowest byte first: 00
        // 10 00 00 is 4096, far beyond what the file holds. The length 4 has to be given, because
        // a QByteArray made from the bare literal would end at its first zero byte.
        promisesMore.replace(14, 4, QByteArray("\x00\x10\x00\x00", 4));
        QTest::newRow("icon whose directory promises more than the file holds") << promisesMore;
    }

    void filesThatAreNotIconsSendNothing()
    {
        QFETCH(QByteArray, contents);
        QTemporaryDir dir;
        const QString in = dir.filePath("chosen.ico");
        QFile file(in);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        const QByteArray refusal = "lanvorw6ctl: '" + in.toUtf8() +
                                   "' is neither a whole one-bit icon file nor a picture\n";

        FakeController controller;
        const SenderRun sent = runSender(
            {"--host", "127.0.0.1", "--port", QString::number(controller.port()), "icon", in});
        QCOMPARE(sent.err, refusal);
        QCOMPARE(sent.exitCode, 2);
        // Lets a connection that is still queued be counted before the test claims there was none.
        QCoreApplication::processEvents();
        QCOMPARE(controller.connections, 0);
        QCOMPARE(controller.received, QByteArray());

        // make-icon must refuse the same file in the same words and leave no output file behind.
        const SenderRun made = runSender({"make-icon", in, dir.filePath("made.ico")});
        QCOMPARE(made.err, refusal);
        QCOMPARE(made.exitCode, 2);
        QVERIFY(!QFile::exists(dir.filePath("made.ico")));
    }

    void svgPicturesAreDrawnWithTheirText()
    {
        QTemporaryDir dir;
        const QString in = fixtures::write(dir, "logo.svg");
        const SenderRun run = runSender({"--dry-run", "icon", in});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        // The white word cut out of the grey bar leaves white columns inside it: with the text
        // missing the bar would be black from end to end.
        const QList<QByteArray> lines = segmentLines(run);
        // Guards the indexing below, as segmentLines hands back the uncut output when the line
        // count is not the expected one.
        QCOMPARE(lines.size(), 8);
        const QByteArray withoutText =
            runSender({"--dry-run", "icon", fixtures::write(dir, "wide-logo.png")}).out;
        QVERIFY(run.out != withoutText);
        // mid(10) drops the header. It contains the segment number, so whole lines would differ
        // even if their pictures were the same.
        QVERIFY(lines[0].mid(10) != QByteArray(64, '0'));
        QVERIFY(lines[3].mid(10) != lines[7].mid(10));
    }

    void badPictureSendsNothing()
    {
        QTemporaryDir dir;
        const QString in = fixtures::write(dir, "truncated.png");
        FakeController controller;
        const SenderRun run = runSender({"--port", QString::number(controller.port()), "icon", in});
        // A file recognised as a picture that cannot be decoded exits with 1; one that is no
        // picture at all exits with 2. The text compared below includes the image library's own
        // words, so a change in its wording shows up here.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, "lanvorw6ctl: cannot read picture '" + in.toUtf8() +
                              "': Unable to read image data (libpng error: Read Error)\n");
        QTest::qWait(100);
        QCOMPARE(controller.connections, 0);
        QCOMPARE(controller.received, QByteArray());

        const QString out = dir.filePath("made.ico");
        const SenderRun made = runSender({"make-icon", in, out});
        QCOMPARE(made.exitCode, 1);
        QVERIFY(made.err.startsWith("lanvorw6ctl: cannot read picture '"));
        QVERIFY(!QFile::exists(out));
    }

    // A missing source gives the same message as the icon command does. In the second case the
    // source is good and only the output folder is missing; the reason after the path is left
    // open, so just the beginning is compared.
    void makeIconFailures()
    {
        QTemporaryDir dir;
        const SenderRun missing =
            runSender({"make-icon", dir.filePath("none.png"), dir.filePath("out.ico")});
        QCOMPARE(missing.exitCode, 1);
        QCOMPARE(missing.err, "lanvorw6ctl: cannot open icon file '" +
                                  dir.filePath("none.png").toUtf8() + "': no such file.\n");
        const QString in = fixtures::write(dir, "wide-logo.png");
        const SenderRun unwritable = runSender({"make-icon", in, dir.filePath("no/such/out.ico")});
        QCOMPARE(unwritable.exitCode, 1);
        QVERIFY2(unwritable.err.startsWith("lanvorw6ctl: cannot write icon file '" +
                                           dir.filePath("no/such/out.ico").toUtf8() + "': "),
                 unwritable.err.constData());
    }

    void interruptStopsTheUploadAfterTheLineInFlight()
    {
        QTemporaryDir dir;
        const QString in = fixtures::write(dir, "one-bit.ico");
        FakeController controller;
        QProcess process;
        prepareSender(process);
        process.setArguments({"--port", QString::number(controller.port()), "icon", in});
        process.start();
        // The mode line and two segments, a second apart; the third is due a second later.
        QVERIFY(controller.waitForBytes(10 + 2 * 74, 10000));
        ::kill(pid_t(process.processId()), SIGINT);
        // Five seconds are less than the six segments left would take at one a second, so a sender
        // that ignored the signal and finished the upload would not pass.
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 5000));
        // A process killed by the signal itself would count as a crash exit. The normal exit shows
        // that the sender caught SIGINT and ended on its own, with 130, the customary 128 plus
        // signal number 2.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 130);
        QCOMPARE(process.readAllStandardError(),
                 QByteArray("lanvorw6ctl: Icon upload cancelled after segment 2 of 8\n"));
        // Longer than the one-second pace, so a third segment, had it been sent, would have
        // arrived by now.
        QTest::qWait(1500);
        QCOMPARE(controller.received.size(), 10 + 2 * 74);
        QCOMPARE(controller.chunks.size(), 3);
    }

    // The source text "A\\b" is three characters: A, a backslash and b. The backslash is itself
    // printed as \x5C, so a \x in the output always starts an escape. Three bytes of text and 13
    // of fill make the 16 of a title, and each line ends in a newline.
    void dryRunPrintsEscapedLines()
    {
        const SenderRun result =
            runSender({"--dry-run", "--controller", "7", "--reader", "3", "title", "A\\b"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out,
                 "RE1-07J3L1A\\x5Cb" + QByteArray("\\x7F").repeated(13) + "\nRE1-07J3L0\n");
    }
};

// The guiless main creates a QCoreApplication, so the test program needs no display. The class is
// defined in this source file, which is why the generated moc code is included below it.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
