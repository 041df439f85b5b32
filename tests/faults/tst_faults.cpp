// Faults at the edges: peers that misbehave, and bad port, host and icon-file input, each met
// by the window and by the command-line sender.

#include "link/controllerlink.h"

#include "../app/windowfixture.h"
#include "../common/fakecontroller.h"
#include "../common/senderprocess.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace lanvor;

namespace {

// The icon files an operator might pick by mistake, written into dir.
QString writeIconCase(const QTemporaryDir &dir, const QString &name)
{
    // A name that no branch below knows, such as empty.ico, ends as a file of zero bytes. The
    // folder, the missing file and the FIFO return early, before the common write at the end.
    const QString path = dir.filePath(name);
    QByteArray contents;
    if (name == "folder.ico") {
        QDir(dir.path()).mkdir(name);
        return path;
    }
    if (name == "missing.ico")
        return path;
    // Must return before the write below: opening a FIFO for writing blocks until some process
    // opens it for reading.
    if (name == "fifo.ico") {
        ::mkfifo(QFile::encodeName(path).constData(), 0600);
        return path;
    }
    if (name == "one-byte.ico")
        contents = QByteArray(1, '\0');
    else if (name == "short-325.ico")
        contents = QByteArray(325, '\0');
    else if (name == "ten-megabytes.ico")
        contents = QByteArray(10 * 1024 * 1024, '\0');
    else if (name == "picture.png") {
        // At 128 x 16 the picture covers the whole icon, eight segments of 16 columns, so each
        // segment comes out filled.
        QImage image(128, 16, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer buffer(&contents);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    } else if (name == "colour-32.ico") {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        QBuffer buffer(&contents);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "ICO");
    } else if (name == "truncated.png") {
        // The first half keeps the PNG signature and header but loses image data. The file is
        // therefore still recognised as a picture and fails while being read, unlike the
        // zero-filled files, which are refused as no picture at all.
        QImage image(128, 16, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer buffer(&contents);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        contents.truncate(contents.size() / 2);
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(contents);
    return path;
}

// Whether a process has a handler of its own for a signal (Linux: SigCgt in its status).
bool catchesSignal(qint64 pid, int number)
{
    // A process that has gone has no status file, which counts as not catching the signal; a
    // caller that polls just tries again.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            // The mask is hexadecimal with signal n at bit n - 1: SIGTERM is 15, so its bit is 14,
            // or 0x4000. The label SigCgt: takes the seven characters skipped here.
            const quint64 mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask >> (number - 1)) & 1;
        }
    }
    return false;
}

} // namespace

// Each test builds its own window, controller, folder or process, so none depends on what another
// left behind.
class TestFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void slowPeerGetsEveryByteOnceInOrder()
    {
        // A peer on its own thread that takes five bytes at a time, slowly.
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero, which lets the kernel pick a free one; getsockname() below reads
        // back which it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        QCOMPARE(::listen(listener, 1), 0);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
        // Each line is 10 characters of command plus 128 of payload, 138 in all and 138000 for the
        // thousand. The line's number stands at the end of its payload, so a lost, repeated or
        // swapped line changes the bytes.
        QByteArray expected;
        for (int i = 0; i < 1000; ++i)
            expected += "RE1-01J1L4" + QByteArray::number(i).rightJustified(128, '.');
        QByteArray received;
        std::atomic<bool> done{false};
        // The thread alone touches received until it is joined; done is atomic because the main
        // thread polls it meanwhile.
        std::thread peer([&] {
            const int connection = ::accept(listener, nullptr, nullptr);
            char buffer[5];
            while (received.size() < expected.size()) {
                const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
                // An error or a closed connection ends the loop early, so done is still set and
                // the size comparison reports the shortfall.
                if (n <= 0)
                    break;
                received.append(buffer, n);
                // A step of at most five bytes can't jump over the five sizes from each multiple
                // of 4000, so the peer pauses at least 34 times over the 138000 bytes.
                if (received.size() % 4000 < 5)
                    ::usleep(2000);
            }
            ::close(connection);
            done = true;
        });

        ControllerLink link;
        QSignalSpy connected(&link, &ControllerLink::connected);
        QSignalSpy failed(&link, &ControllerLink::failed);
        link.open("127.0.0.1", ntohs(address.sin_port));
        QVERIFY(connected.wait(5000));
        for (int i = 0; i < 1000; ++i)
            link.send(expected.mid(i * 138, 138));
        // Waiting this way keeps this thread's event loop running, which the link needs to go on
        // writing while the peer reads.
        const bool finished = QTest::qWaitFor([&] { return done.load(); }, 60000);
        // Joining first makes the thread's appends visible here, so received can be compared
        // below.
        peer.join();
        ::close(listener);
        QVERIFY(finished);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(received.size(), expected.size());
        QVERIFY(received == expected);
    }

    // Clicks Connect twice with the port changed in between. The window must end up linked to the
    // second controller, with no error from the attempt it gave up.
    void secondConnectWhileTheFirstIsPending()
    {
        FakeController first;
        FakeController second;
        WindowFixture f;
        TfrmMain &w = *f.window;
        w.edIP->setText("127.0.0.1");
        w.edPort->setText(QString::number(first.port()));
        QTest::mouseClick(w.btnConnect, Qt::LeftButton);
        w.edPort->setText(QString::number(second.port()));
        QTest::mouseClick(w.btnConnect, Qt::LeftButton);
        QTRY_VERIFY(w.btnMode->isEnabled());
        QVERIFY(second.waitForPeer());
        // That something doesn't happen can't be waited for, so a stray connection or a late error
        // gets 200 ms to turn up.
        QTest::qWait(200);
        QCOMPARE(first.connections, 0);
        QCOMPARE(f.errors.shown, QStringList());
        QTest::mouseClick(w.btnMode, Qt::LeftButton);
        // An enabled button doesn't tell which peer it is linked to; the ten bytes of the mode
        // line arriving at the second controller do.
        QVERIFY(second.waitForBytes(10));
    }

    // A row has either an error or a port; the 0 beside an error is a filler that portTexts()
    // doesn't read.
    void portTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("port");
        QTest::newRow("empty") << ""
                               << "'' is not a valid integer value." << 0;
        QTest::newRow("abc") << "abc"
                             << "'abc' is not a valid integer value." << 0;
        QTest::newRow("leading blank") << " 12" << QString() << 12;
        QTest::newRow("dollar hex") << "$FFFF" << QString() << 65535;
        QTest::newRow("0x hex") << "0x10" << QString() << 16;
        // Accepted numbers are cut to their low 16 bits, so -1 becomes 65535.
        QTest::newRow("minus one") << "-1" << QString() << 65535;
        // 99999 - 65536 = 34463.
        QTest::newRow("five digits") << "99999" << QString() << 34463;
        // This is 2 to the power of 32, the first number too wide for 32 bits. It is an error,
        // although its low 16 bits would give port 0.
        QTest::newRow("beyond 32 bits") << "4294967296"
                                        << "'4294967296' is not a valid integer value." << 0;
    }

    void portTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QFETCH(int, port);
        WindowFixture f;
        TfrmMain &w = *f.window;
        w.edIP->setText("127.0.0.1");
        w.edPort->setMaxLength(32); // as a remembered text would be loaded
        w.edPort->setText(text);
        // Watching from before the click shows whether an attempt began: a rejected text must
        // cause no state change at all.
        QSignalSpy states(w.ClientSocket1, &ControllerLink::stateChanged);
        QTest::mouseClick(w.btnConnect, Qt::LeftButton);
        if (!error.isEmpty()) {
            QCOMPARE(f.errors.shown, QStringList{error});
            QCOMPARE(states.size(), 0);
            QCOMPARE(f.tone.played.size(), 0);
        } else {
            QCOMPARE(f.errors.shown, QStringList());
            // The port is read straight after the click, so the test needs no listener on the
            // ports named in the rows.
            QCOMPARE(int(w.ClientSocket1->port()), port);
            QCOMPARE(f.tone.played.size(), 1);
        }
        // Ends the attempt an accepted text has started; for a rejected one there is nothing to
        // end.
        w.ClientSocket1->close();
    }

    // The sender keeps the window's text and adds where it happened and what it means.
    void hostTexts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("senderError");
        const QString notFound =
            "Windows socket error: No such host is known (11001), on API 'ASync Lookup'";
        const QString noAddress = "No address specified (no controller host given)";
        QTest::newRow("empty") << ""
                               << "No address specified." << noAddress;
        QTest::newRow("only blanks: no address") << "   "
                                                 << "No address specified." << noAddress;
        // A host name can have at most 255 characters, so this one can't be resolved.
        QTest::newRow("300 characters") << QString(300, QLatin1Char('a')) << notFound
                                        << QString(300, QLatin1Char('a')) + ": " + notFound;
        // 256 doesn't fit in one part of a dotted address, so the text isn't an address and is
        // reported like an unknown name.
        QTest::newRow("256.1.1.1") << "256.1.1.1" << notFound << "256.1.1.1: " + notFound;
    }

    // Gives the same host to the window and to the sender, and compares both messages in full.
    void hostTexts()
    {
        QFETCH(QString, host);
        QFETCH(QString, error);
        QFETCH(QString, senderError);
        WindowFixture f;
        TfrmMain &w = *f.window;
        w.edIP->setMaxLength(300); // as a remembered text would be loaded
        w.edIP->setText(host);
        QTest::mouseClick(w.btnConnect, Qt::LeftButton);
        // A lookup answers some time after the click, so the error is polled for rather than read
        // at once.
        QTRY_COMPARE(f.errors.shown, QStringList{error});
        // After the failure the operator can try again, while the commands that need a link stay
        // disabled.
        QVERIFY(w.btnConnect->isEnabled());
        QVERIFY(!w.btnMode->isEnabled());

        const SenderRun run = runSender({"--host", host, "mode"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, "lanvorw6ctl: " + senderError.toUtf8() + "\n");
    }

    void iconFiles_data()
    {
        // The value of takenAs picks the checks made in iconFiles(): cannot open, refused, picture
        // or bad picture. Just the picture rows have segments, eight of them.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("takenAs");
        QTest::addColumn<QList<QByteArray>>("segments"); // the 64 digits of each

        // 64 hexadecimal digits are 32 bytes, one bit for each of a segment's 16 x 16 pixels; a
        // set bit is a dark one.
        const QByteArray white(64, '0');
        const QByteArray black(64, 'F');
        const QList<QByteArray> none;
        QTest::newRow("missing") << "missing.ico"
                                 << "cannot open" << none;
        QTest::newRow("a folder") << "folder.ico"
                                  << "cannot open" << none;
        QTest::newRow("a FIFO, never read") << "fifo.ico"
                                            << "cannot open" << none;
        // Neither icon files nor pictures: refused before anything goes.
        QTest::newRow("empty") << "empty.ico"
                               << "refused" << none;
        QTest::newRow("1 byte") << "one-byte.ico"
                                << "refused" << none;
        QTest::newRow("325 bytes") << "short-325.ico"
                                   << "refused" << none;
        QTest::newRow("10 MB") << "ten-megabytes.ico"
                               << "refused" << none;
        // Pictures, converted: red is dark; the 32 x 32 icon becomes a 16 x 16 square in the
        // middle, columns 56 to 71, across segments 3 and 4.
        QTest::newRow("a PNG") << "picture.png"
                               << "picture" << QList<QByteArray>(8, black);
        QList<QByteArray> square(8, white);
        // A byte holds eight rows of one column, so 16 bytes make the upper half of a segment and
        // the next 16 the lower. Segment 3 covers columns 48 to 63 and the square starts at 56, so
        // its first eight columns are blank and the other eight dark. Segment 4 starts at column
        // 64 and is the mirror image.
        const QByteArray left = QByteArray("00").repeated(8) + QByteArray("FF").repeated(8);
        const QByteArray right = QByteArray("FF").repeated(8) + QByteArray("00").repeated(8);
        square[3] = left + left;
        square[4] = right + right;
        QTest::newRow("32 x 32 colour icon") << "colour-32.ico"
                                             << "picture" << square;
        QTest::newRow("a truncated PNG") << "truncated.png"
                                         << "bad picture" << none;
    }

    void iconFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, takenAs);
        QFETCH(QList<QByteArray>, segments);
        QTemporaryDir dir;
        const QString path = writeIconCase(dir, name);

        // A dry run prints the lines to standard output, so no controller is needed to see what
        // would be sent.
        const SenderRun run = runSender({"--dry-run", "icon", path});
        if (takenAs == "bad picture") {
            // Read before anything goes: not even the mode line.
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(run.out, QByteArray());
            QVERIFY2(run.err.startsWith("lanvorw6ctl: cannot read picture '" + path.toUtf8() +
                                        "': Unable to read image data"),
                     run.err.constData());
            return;
        }
        if (takenAs == "refused") {
            // Exit code 2 stands for a file of the wrong kind, 1 for one that can't be opened or
            // read.
            QCOMPARE(run.exitCode, 2);
            QCOMPARE(run.out, QByteArray());
            QCOMPARE(run.err, "lanvorw6ctl: '" + path.toUtf8() +
                                  "' is neither a whole one-bit icon file nor a picture\n");
            return;
        }
        // The mode line is printed before the icon file is opened, so it is there even when the
        // opening fails.
        const QList<QByteArray> lines = run.out.split('\n');
        QCOMPARE(lines.first(), QByteArray("RE1-00J1L0"));
        if (takenAs == "cannot open") {
            QCOMPARE(run.exitCode, 1);
            QVERIFY(
                run.err.startsWith("lanvorw6ctl: cannot open icon file '" + path.toUtf8() + "'"));
            QCOMPARE(lines.size(), 2); // the mode line and the final newline
            return;
        }
        QCOMPARE(run.exitCode, 0);
        // The red picture is black from end to end: sent, with the blank icon's warning.
        QCOMPARE(run.err, name == "picture.png"
                              ? QByteArray("lanvorw6ctl: warning: the icon is blank: try Invert or "
                                           "another threshold\n")
                              : QByteArray());
        // One mode line, eight segment lines and the empty part after the last newline.
        QCOMPARE(lines.size(), 10);
        for (int s = 0; s < 8; ++s)
            QCOMPARE(lines[s + 1], "RE1-00J1M" + QByteArray::number(s) + segments[s]);
    }

    // The window's side of the truncated picture: the error is shown, nothing is sent, and the
    // window is ready for use again.
    void badPictureInTheWindowSendsNothing()
    {
        QTemporaryDir dir;
        FakeController controller;
        WindowFixture f;
        TfrmMain &w = *f.window;
        QVERIFY(connectWindow(f, controller));
        // Connecting has its own effect on the tone, so the list is emptied to count from the icon
        // click on.
        f.tone.played.clear();
        f.dialog.answer = writeIconCase(dir, "truncated.png");
        QTest::mouseClick(w.btnIcon, Qt::LeftButton);
        QCOMPARE(f.errors.shown,
                 QStringList{"Cannot read the picture \"truncated.png\": Unable to read image "
                             "data."});
        // Nothing is waited for between the click and these checks, so the action, the disabled
        // design area and the busy cursor must all be undone by the time the click returns.
        QVERIFY(!w.isActionRunning());
        QVERIFY(w.designArea()->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        // Leaves time for bytes that were sent after all to reach the controller.
        QTest::qWait(200);
        QCOMPARE(controller.received, QByteArray());
        QCOMPARE(f.tone.played.size(), 0);
        QVERIFY(w.previewPicture().isNull());
    }

    // Runs the sender under strace and searches the recorded network calls. The message alone
    // couldn't show a needless lookup or a second attempt.
    void dottedAddressAsksNoNameServerAndConnectsOnce()
    {
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty())
            QSKIP("strace is not installed");
        QTemporaryDir dir;
        const QString trace = dir.filePath("trace");
        // With no listener on the port the connection is refused, which ends the sender quickly
        // with error 10061.
        const quint16 closed = FakeController::closedPort();
        QProcess process;
        prepareSender(process);
        QProcessEnvironment environment = process.processEnvironment();
        environment.remove("LANVORW6_HOSTS"); // the system's own name service, were it asked
        // The leak checker cannot run under a tracer; the sanitizer build traces without it.
        environment.insert("ASAN_OPTIONS",
                           environment.value("ASAN_OPTIONS") + QStringLiteral(":detect_leaks=0"));
        process.setProcessEnvironment(environment);
        process.setProgram(strace);
        // -f also follows threads and child processes, so a lookup made outside the main thread is
        // recorded too. -o puts the trace in a file of its own, which keeps the sender's standard
        // error clean for the check below.
        process.setArguments({"-f", "-qq", "-e", "trace=connect,sendto,sendmsg,sendmmsg", "-o",
                              trace, senderProgram(), "--host", "127.0.0.7", "--port",
                              QString::number(closed), "mode"});
        process.start();
        QVERIFY(process.waitForFinished(20000));
        // strace passes on the exit code of the program it ran, so this is the sender's own.
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains("Asynchronous socket error 10061"));
        QFile file(trace);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray calls = file.readAll();
        QVERIFY2(!calls.contains("htons(53)"), calls.constData()); // no DNS query
        QVERIFY2(!calls.contains("nscd"), calls.constData());      // nor the name cache
        // strace prints a port as htons(number), so counting this text counts the calls that name
        // the closed port.
        const QByteArray target = "sin_port=htons(" + QByteArray::number(closed) + ")";
        QCOMPARE(calls.count(target), 1); // exactly one connect attempt
    }

    // Unlike a bad picture, a path that can't be opened comes to light after the mode line has
    // gone. The window then ends the action without an error message and still plays its tone
    // once.
    void iconFolderInTheWindowSendsOnlyTheMode()
    {
        QTemporaryDir dir;
        FakeController controller;
        WindowFixture f;
        TfrmMain &w = *f.window;
        QVERIFY(connectWindow(f, controller));
        QVERIFY(w.btnIcon->isEnabled());
        f.tone.played.clear();
        f.dialog.answer = writeIconCase(dir, "folder.ico");
        QTest::mouseClick(w.btnIcon, Qt::LeftButton);
        // The action outlasts the click here, so its end has to be waited for before the bytes and
        // the tone are counted.
        QVERIFY(QTest::qWaitFor([&] { return !w.isActionRunning(); }, 5000));
        QCOMPARE(controller.received, QByteArray("RE1-00J1L0"));
        QCOMPARE(f.errors.shown, QStringList());
        QCOMPARE(f.tone.played.size(), 1);
        QVERIFY(w.designArea()->isEnabled());
    }

    // Ends the real program with SIGTERM and compares the settings file byte for byte, so even a
    // rewrite with the same values in another layout would fail.
    void terminationEndsCleanlyAndSavesNothing()
    {
        FakeController controller;
        QTemporaryDir dir;
        const QString settings = dir.filePath("settings.json");
        const QByteArray stored =
            QStringLiteral(R"({"RemoteHost": "127.0.0.1", "RemotePort": "%1"})")
                .arg(controller.port())
                .toUtf8();
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(stored);
        // Closing flushes the text to disk before the program starts and reads it.
        file.close();
        QProcess process;
        process.start(qEnvironmentVariable("LANVORW6_BIN") + "/lanvorw6", {"--settings", settings});
        QVERIFY(process.waitForStarted());
        // Up once it takes SIGTERM itself (the handler goes in just before the window shows);
        // earlier, the signal's default action would end it.
        QVERIFY(
            QTest::qWaitFor([&] { return catchesSignal(process.processId(), SIGTERM); }, 20000));
        process.terminate(); // SIGTERM
        // Polling with qWaitFor() keeps events of this thread going, the fake controller's
        // included, which waitForFinished() would not.
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000));
        // A process killed by the signal would be reported as CrashExit, so this shows that the
        // program left by its own handler.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        // Opening by name again also finds a file that was put in place of the old one.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), stored);
    }

    // The reset is timed by bytes, not by a clock: once 26 have arrived, the sender is in its
    // pause and has more to send.
    void senderMeetsAResetDuringTheTitlePause()
    {
        FakeController controller;
        QProcess process;
        prepareSender(process);
        process.setArguments({"--port", QString::number(controller.port()), "title", "Lobby"});
        process.start();
        QVERIFY(controller.waitForBytes(26, 10000));
        controller.resetPeer();
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000));
        QCOMPARE(process.exitCode(), 1);
        // The whole text is compared, so the sender must report the reset once and print nothing
        // else.
        QCOMPARE(process.readAllStandardError(),
                 "lanvorw6ctl: 127.0.0.1:" + QByteArray::number(controller.port()) +
                     ": Asynchronous socket error 10054 (the controller closed or reset the "
                     "connection)\n");
        // Still 26, so nothing more arrived after the reset.
        QCOMPARE(controller.received.size(), 26);
    }
};

// The window fixtures need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
