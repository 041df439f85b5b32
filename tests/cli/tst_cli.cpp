// Drives the lanvorw6ctl program as a script would, against a controller played by the test.

#include "../common/fakecontroller.h"
#include "../common/senderprocess.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray Fill16(16, '\x7f');
const QByteArray Fill128(128, '\x7f');

} // namespace

class TestCli : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sendsTheLinesOfEachCommand_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QList<QByteArray>>("lines");

        QTest::newRow("mode defaults") << QStringList{"mode"} << QList<QByteArray>{"RE1-00J1L0"};
        QTest::newRow("message") << QStringList{"--controller", "1", "message", "Welcome"}
                                 << QList<QByteArray>{"RE1-01J1L4Welcome" +
                                                      QByteArray(121, '\x7f')};
        QTest::newRow("show on reader 0 of 42")
            << QStringList{"--controller", "42", "--reader", "0", "show", "Hello"}
            << QList<QByteArray>{"RE1-42J0HHello" + QByteArray(59, '\x7f')};
        QTest::newRow("install cut") << QStringList{"install", "ABCDEFGHIJKLMNOPQRS"}
                                     << QList<QByteArray>{"RE1-00J1L3ABCDEFGHIJKLMNOP"};
        QTest::newRow("clear install")
            << QStringList{"clear-install"} << QList<QByteArray>{"RE1-00J1L3" + Fill16};
        QTest::newRow("clear message")
            << QStringList{"clear-message"} << QList<QByteArray>{"RE1-00J1L4" + Fill128};
        QTest::newRow("gbk title")
            << QStringList{"--codepage", "GBK", "--mode", "2", "title", QString::fromUtf8("门禁")}
            << QList<QByteArray>{"RE1-00J1L1\xc3\xc5\xbd\xfb" + QByteArray(12, '\x7f'),
                                 "RE1-00J1L2"};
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
        QByteArray bitmap;
        for (int row = 0; row < 16; ++row)
            bitmap += "\x7f" + QByteArray(15, '\xff');
        file.write(QByteArray(70, '\0') + bitmap + QByteArray(256, '\0'));
        file.close();

        FakeController controller;
        const SenderRun result =
            runSender({"--port", QString::number(controller.port()), "--controller", "01", "--mode",
                       "2", "icon", file.fileName()});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(controller.chunks.size(), 9);
        QCOMPARE(controller.chunks[0].bytes, QByteArray("RE1-01J1L2"));
        QCOMPARE(controller.chunks[1].bytes,
                 "RE1-01J1M0FF" + QByteArray(30, '0') + "FF" + QByteArray(30, '0'));
        for (int s = 1; s < 8; ++s)
            QCOMPARE(controller.chunks[s + 1].bytes,
                     "RE1-01J1M" + QByteArray::number(s) + QByteArray(64, '0'));
        for (int i = 1; i < 9; ++i) {
            const qint64 gap = controller.chunks[i].atMs - controller.chunks[i - 1].atMs;
            QVERIFY2(qAbs(gap - 1000) <= 50, qPrintable(QString("gap %1: %2 ms").arg(i).arg(gap)));
        }
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("error");

        // The link fails: exit 1 with the window's text
        QTest::newRow("refused") << QStringList{"--port", "@closed", "mode"} << 1
                                 << QByteArray("lanvorw6ctl: Asynchronous socket error 10061.\n");
        QTest::newRow("unresolvable")
            << QStringList{"--host", "no-such-host.invalid", "mode"} << 1
            << QByteArray(
                   "lanvorw6ctl: Windows socket error: No such host is known (11001), on API "
                   "'ASync Lookup'\n");
        QTest::newRow("bad port") << QStringList{"--port", "abc", "mode"} << 1
                                  << QByteArray(
                                         "lanvorw6ctl: 'abc' is not a valid integer value.\n");
        QTest::newRow("empty port")
            << QStringList{"--port", "", "mode"} << 1
            << QByteArray("lanvorw6ctl: '' is not a valid integer value.\n");
        QTest::newRow("empty host") << QStringList{"--host", "", "mode"} << 1
                                    << QByteArray("lanvorw6ctl: No address specified.\n");
        // Bad usage: exit 2
        QTest::newRow("no command")
            << QStringList{} << 2 << QByteArray("lanvorw6ctl: no command given\n");
        QTest::newRow("unknown command")
            << QStringList{"blink"} << 2 << QByteArray("lanvorw6ctl: unknown command 'blink'\n");
        QTest::newRow("missing text")
            << QStringList{"title"} << 2 << QByteArray("lanvorw6ctl: 'title' needs one argument\n");
        QTest::newRow("extra argument") << QStringList{"mode", "2"} << 2
                                        << QByteArray("lanvorw6ctl: 'mode' takes no argument\n");
        QTest::newRow("controller 100") << QStringList{"--controller", "100", "mode"} << 2
                                        << QByteArray("lanvorw6ctl: --controller takes 0 to 99\n");
        QTest::newRow("reader 9") << QStringList{"--reader", "9", "mode"} << 2
                                  << QByteArray("lanvorw6ctl: --reader takes 0 to 8\n");
        QTest::newRow("mode 3") << QStringList{"--mode", "3", "mode"} << 2
                                << QByteArray("lanvorw6ctl: --mode takes -1 to 2\n");
        QTest::newRow("unknown option") << QStringList{"--colour", "mode"} << 2
                                        << QByteArray("lanvorw6ctl: Unknown option 'colour'.\n");
        QTest::newRow("bad code page") << QStringList{"--codepage", "NOPE", "mode"} << 2
                                       << QByteArray("lanvorw6ctl: unknown code page 'NOPE'\n");
    }

    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, error);
        arguments.replaceInStrings("@closed", QString::number(FakeController::closedPort()));
        const SenderRun result = runSender(arguments);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(result.err.startsWith(error), result.err.constData());
        QCOMPARE(result.out, QByteArray());
    }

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
        QFile(emptyIcon).open(QIODevice::WriteOnly);
        process.setArguments({"--port", QString::number(controller.port()), "icon", emptyIcon});
        process.start();
        QVERIFY(controller.waitForBytes(10 + 74, 10000)); // mode and the first segment
        controller.closePeer();
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains("(10054), on API 'send'"));
    }

    void defaultsComeFromTheRememberedSettings_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("positions and mode") << QByteArray(R"({"IDNo": 5, "MDNo": 3, "ModeNo": 2})")
                                            << QStringList{"mode"} << QByteArray("RE1-05J3L2");
        QTest::newRow("options win over settings")
            << QByteArray(R"({"IDNo": 5, "MDNo": 3, "ModeNo": 2})")
            << QStringList{"--controller", "9", "--mode", "0", "mode"} << QByteArray("RE1-09J3L0");
        QTest::newRow("positions outside the lists")
            << QByteArray(R"({"IDNo": 100, "MDNo": 9, "ModeNo": 3})") << QStringList{"mode"}
            << QByteArray("RE1-00JL-1");
        QTest::newRow("IDNo as a string stops the load")
            << QByteArray(R"({"IDNo": "5", "MDNo": 3, "ModeNo": 2})") << QStringList{"mode"}
            << QByteArray("RE1-00J1L0");
        QTest::newRow("not a store")
            << QByteArray("garbage") << QStringList{"mode"} << QByteArray("RE1-00J1L0");
        // The wire code page as the window would choose it.
        QTest::newRow("Simplified Chinese captions: GBK")
            << QByteArray(R"({"LanguageFlag": "ChineseGB"})")
            << QStringList{"show", QString::fromUtf8("门")}
            << "RE1-00J0H\xc3\xc5" + QByteArray(62, '\x7f');
        QTest::newRow("a chosen code page")
            << QByteArray(R"({"LanguageFlag": "ChineseGB", "CodePage": "CP950"})")
            << QStringList{"show", QString::fromUtf8("門")}
            << "RE1-00J0H\xaa\xf9" + QByteArray(62, '\x7f');
        QTest::newRow("--codepage wins")
            << QByteArray(R"({"CodePage": "CP950"})")
            << QStringList{"--codepage", "CP936", "show", QString::fromUtf8("门")}
            << "RE1-00J0H\xc3\xc5" + QByteArray(62, '\x7f');
    }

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

    void defaultsComeFromTheRememberedSettings()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, line);
        FakeController controller;
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.json");
        QByteArray contents = stored;
        if (contents.startsWith('{')) {
            contents.insert(1, QStringLiteral(R"("RemoteHost": "127.0.0.1", "RemotePort": "%1", )")
                                   .arg(controller.port())
                                   .toUtf8());
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        if (!contents.startsWith('{'))
            arguments = QStringList{"--port", QString::number(controller.port())} + arguments;
        const SenderRun result = runSender(QStringList{"--settings", path} + arguments);
        QCOMPARE(result.exitCode, 0);
        QVERIFY(controller.waitForBytes(line.size()));
        QCOMPARE(controller.received, line);
    }

    void dryRunPrintsEscapedLines()
    {
        const SenderRun result =
            runSender({"--dry-run", "--controller", "7", "--reader", "3", "title", "A\\b"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out,
                 "RE1-07J3L1A\\x5Cb" + QByteArray("\\x7F").repeated(13) + "\nRE1-07J3L0\n");
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
