// The window program from outside: what it answers without a display, and where its start-up
// errors go with and without a terminal.

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// The other end of a terminal for a child's standard error, as when started from a shell.
class Terminal
{
public:
    // Each step runs only if the one before it succeeded. After a failure m_slave stays -1, so
    // isOpen() is false and the test can skip, while the destructor still closes a master that was
    // opened.
    Terminal()
    {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process.
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        m_slave = ::open(ptsname(m_master), O_RDWR | O_NOCTTY);
    }
    ~Terminal()
    {
        closeSlave();
        if (m_master >= 0)
            ::close(m_master);
    }
    bool isOpen() const { return m_slave >= 0; }
    // Call this before the process starts, with the slave open. The modifier runs in the child
    // once QProcess has set up its own channels, so the terminal replaces the standard error pipe.
    // The descriptor number is captured by value, so a later closeSlave() in the parent does not
    // alter it.
    void attachAsStandardError(QProcess &process)
    {
        const int slave = m_slave;
        process.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    }
    // Setting -1 makes a second call harmless: the destructor calls this again after a test has
    // already done so.
    void closeSlave()
    {
        if (m_slave >= 0)
            ::close(m_slave);
        m_slave = -1;
    }
    // What the child wrote, once it has ended.
    QByteArray readAll()
    {
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        QByteArray all;
        char buffer[4096];
        ssize_t got;
        // With the master non-blocking, the loop ends on any result of 0 or below, whether the
        // slave side is closed or merely has nothing more to read, so a descriptor left open
        // somewhere cannot hang the test.
        while ((got = ::read(m_master, buffer, sizeof buffer)) > 0)
            all.append(buffer, got);
        return all;
    }

private:
    int m_master = -1;
    int m_slave = -1;
};

// Anything that shapes the child, such as attachAsStandardError(), has to be done before this
// call, because it starts the process. The settings file lies in the test's temporary folder, so
// runs do not share one.
void startWindow(QProcess &program, const QTemporaryDir &dir, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QT_LOGGING_RULES", "lanvorw6.startup.info=true");
    program.setProcessEnvironment(environment);
    program.start(qEnvironmentVariable("LANVORW6_BIN") + "/lanvorw6",
                  QStringList{"--settings", dir.filePath("settings.json")} + arguments);
}

} // namespace

class TestWindowProgram : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void helpAndVersionNeedNoDisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("says");
        // Only the major version is compared, so "lanvorw6 1.4" would pass as well as "lanvorw6
        // 1.0".
        QTest::newRow("--help") << "--help" << QByteArray("--codepage <NAME>");
        QTest::newRow("-h") << "-h" << QByteArray("--settings <FILE>");
        QTest::newRow("--version") << "--version" << QByteArray("lanvorw6 1.");
    }

    void helpAndVersionNeedNoDisplay()
    {
        QFETCH(QString, option);
        QFETCH(QByteArray, says);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // QT_QPA_PLATFORM goes too: an inherited "offscreen" would let the program start its user
        // interface without a display and hide the failure this test looks for.
        for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(variable);
        program.setProcessEnvironment(environment);
        program.start(qEnvironmentVariable("LANVORW6_BIN") + "/lanvorw6", {option});
        QVERIFY(program.waitForFinished(10000));
        // The exit code means something only after a normal exit, so the status is compared first.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(program.readAllStandardOutput().contains(says), qPrintable(option));
    }

    // Started from the desktop menu, standard error goes to no terminal: the error is written
    // there and shown in a box as well.
    void startupErrorsWithoutTerminal_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        // The expected text stops at the opening quote because the path after it differs with each
        // temporary folder.
        QTest::newRow("log file cannot be opened")
            << QStringList{"--log", "missing/traffic.jsonl"} << "cannot open log file '";
        QTest::newRow("unknown code page")
            << QStringList{"--codepage", "NOPE"} << "Unknown code page 'NOPE'; using the locale's.";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << "Unknown option 'bogus'.";
    }

    void startupErrorsWithoutTerminal()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QTemporaryDir dir;
        // The table is built before the temporary folder exists, so the relative path is completed
        // here. Nothing creates the "missing" folder inside it, so the log file cannot be opened.
        if (arguments.constFirst() == "--log")
            arguments[1] = dir.filePath(arguments[1]);
        QProcess program;
        startWindow(program, dir, arguments);
        QVERIFY(program.waitForStarted());
        QByteArray said;
        // Each read empties the channel and the message may arrive in pieces, so the pieces are
        // gathered and the whole text is searched each time.
        const bool boxShown = QTest::qWaitFor(
            [&] {
                said += program.readAllStandardError();
                return said.contains("shown in a box: " + error.toUtf8());
            },
            20000);
        program.kill(); // the box waits for an operator
        program.waitForFinished();
        QVERIFY2(boxShown, said.constData());
        QVERIFY2(said.contains("lanvorw6: " + error.toUtf8()), said.constData());
    }

    // Started from a shell, the terminal is where the operator looks: no box, the program ends.
    void startupErrorsOnTerminal_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("log file cannot be opened")
            << QStringList{"--log", "missing/traffic.jsonl"} << "cannot open log file '" << 2;
        QTest::newRow("unknown option") << QStringList{"--bogus"} << "Unknown option 'bogus'." << 1;
    }

    void startupErrorsOnTerminal()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QFETCH(int, exitCode);
        Terminal terminal;
        if (!terminal.isOpen())
            QSKIP("no pseudo-terminal to start the program on");
        QTemporaryDir dir;
        if (arguments.constFirst() == "--log")
            arguments[1] = dir.filePath(arguments[1]);
        QProcess program;
        terminal.attachAsStandardError(program);
        startWindow(program, dir, arguments);
        QVERIFY(program.waitForStarted());
        // The child holds its own copy by now. While the parent kept the slave open, the terminal
        // would not count as closed after the child ended.
        terminal.closeSlave();
        // Nothing reads the terminal during this wait, so the child's output has to fit the
        // terminal's buffer; a child blocked on writing would run into the timeout.
        const bool ended = program.waitForFinished(20000);
        if (!ended)
            program.kill();
        // Read before the checks, so that even a program that had to be killed has its output in
        // the failure message.
        const QByteArray said = terminal.readAll();
        QVERIFY2(ended, said.constData());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        QVERIFY2(said.contains("lanvorw6: " + error.toUtf8()), said.constData());
        QVERIFY2(!said.contains("shown in a box"), said.constData());
    }
};

// The test itself needs no GUI application, only the programs it starts do, so it runs without a
// display.
QTEST_GUILESS_MAIN(TestWindowProgram)
#include "tst_windowprogram.moc"
