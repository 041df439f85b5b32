// SIGTERM ends the real program in every state within a second: no box, nothing saved. The test
// runs this same executable as the program (with "--child"), drives it into each state, and
// sends it the signal.

#include "app/desktopservices.h"
#include "app/mainwindow.h"
#include "app/termination.h"
#include "link/controllerlink.h"
#include "protocol/titleicon.h"

#include "../common/fakecontroller.h"
#include "../common/recordingtone.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace lanvor;

namespace {

// The real boxes, and a line on standard output for every error the window reports.
class ReportingErrors : public MessageBoxErrorDisplay
{
public:
    ReportingErrors()
        : MessageBoxErrorDisplay(nullptr)
    {}
    void showError(const QString &message, const QString &detail) override
    {
        // Goes out before the box opens and is flushed at once, because standard output into a
        // pipe is held in a buffer. The parent checks what comes after READY, so a line stuck in
        // the buffer would hide a box.
        std::printf("BOX %s\n", qPrintable(message));
        std::fflush(stdout);
        MessageBoxErrorDisplay::showError(message, detail);
    }
};

// Answers with the path from the command line as soon as it is asked, so the upload needs no
// operator. An empty path would still count as a choice, not as a cancel.
class FixedDialog : public IconFileDialog
{
public:
    std::optional<QString> chooseIconFile(QWidget *, const QString &) override { return path; }
    QString path;
};

// The program, driven into one state; prints READY there and runs until it is ended.
int runChild(int argc, char *argv[])
{
    // Arguments are read by position: 1 is --child, 2 the scenario, 3 the port, 4 the settings
    // path and 5 the icon path. The services are declared before the window that is given pointers
    // to them, so they are destroyed after it.
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const QString scenario = args.value(2);
    const QString port = args.value(3);
    ReportingErrors errors;
    RecordingTone tone(true);
    FixedDialog dialog;
    dialog.path = args.value(5);
    WindowServices services;
    services.errors = &errors;
    services.tone = &tone;
    services.iconDialog = &dialog;
    services.settingsPath = args.value(4);
    services.codePage = QStringLiteral("CP1252");
    TfrmMain window(services);
    endOnTerminationSignal(window);
    window.show();

    window.edIP->setText(QStringLiteral("127.0.0.1"));
    window.edPort->setText(port);
    window.btnConnect->click();
    auto ready = [] {
        std::printf("READY\n");
        std::fflush(stdout);
    };
    // Timers also fire inside the event loop of an open modal box, so the poll can see that box.
    // The last step of a scenario stops the timer, so READY is printed once.
    QTimer poll;
    bool started = false;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        if (scenario == QLatin1String("pending")) {
            if (window.ClientSocket1->state() == ControllerLink::State::Connecting) {
                poll.stop();
                QTimer::singleShot(300, &window, ready);
            }
        } else if (scenario == QLatin1String("box")) {
            if (qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                poll.stop();
                ready();
            }
        } else if (!started && window.btnMode->isEnabled()) {
            // Reached by the title and upload scenarios. An enabled btnMode is taken to mean that
            // the connection is up, and the flag keeps later ticks from clicking again.
            started = true;
            (scenario == QLatin1String("title") ? window.btnTitle : window.btnIcon)->click();
        } else if (started && scenario == QLatin1String("title")) {
            poll.stop();
            QTimer::singleShot(200, &window, ready); // inside the title's one-second pause
        } else if (started && window.lblStatus->text().contains(QLatin1String("segment 2"))) {
            // No delay here: the signal has to arrive while segments are still going out.
            poll.stop();
            ready();
        }
    });
    poll.start(10);
    app.exec();
    return 0;
}

// A listener whose queue is full: a connect to it gets no answer and stays pending.
class SilentListener
{
public:
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 in the zeroed address lets the system pick a free port. getsockname then writes
        // that port back into the same address, which the fillers connect to.
        socklen_t length = sizeof address;
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length);
        ::listen(m_fd, 0);
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        for (int &filler : m_fillers) {
            // Nothing ever accepts, so the fillers keep their places in the queue. They are
            // non-blocking because a blocking connect to the full queue would hang the
            // constructor.
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address);
        }
        // Gives the fillers time to take their places before the program connects.
        QTest::qWait(100);
    }
    ~SilentListener()
    {
        for (int filler : m_fillers)
            ::close(filler);
        ::close(m_fd);
    }
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    int m_fillers[2] = {-1, -1};
    quint16 m_port = 0;
};

} // namespace

class TestTermination : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sigtermEndsTheProgramQuietly_data()
    {
        // The scenario names are read in two places: the test picks the port by them and runChild
        // the state. "upload" is named in neither and takes the fall-through path in both.
        QTest::addColumn<QString>("scenario");
        QTest::newRow("during Set Title") << "title";
        QTest::newRow("during an icon upload") << "upload";
        QTest::newRow("with an error box open") << "box";
        QTest::newRow("with a connect pending") << "pending";
    }

    void sigtermEndsTheProgramQuietly()
    {
        QFETCH(QString, scenario);
        FakeController controller;
        SilentListener silent;
        // A closed port refuses the connect and so brings up the error box, the silent port leaves
        // it pending, and the other two scenarios talk to the fake controller.
        const quint16 port = scenario == "box"       ? FakeController::closedPort()
                             : scenario == "pending" ? silent.port()
                                                     : controller.port();
        QTemporaryDir folder;
        const QString settings = folder.filePath("LanvorW6Utility.json");
        const QByteArray stored = R"({"Title": "Lobby", "MDNo": 3})";
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(stored);
        file.close();
        const QString icon = folder.filePath("title.ico");
        QFile iconFile(icon);
        QVERIFY(iconFile.open(QIODevice::WriteOnly));
        iconFile.write(lanvor::titleIconFile(lanvor::TitleIcon()));
        iconFile.close();

        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({"--child", scenario, QString::number(port), settings, icon});
        child.start();
        QVERIFY(child.waitForStarted());
        QByteArray out;
        // Also ends when the child exits early, so a crash at startup fails at once with its
        // output, not after 15 seconds.
        QVERIFY(QTest::qWaitFor(
            [&] {
                out += child.readAllStandardOutput();
                return out.contains("READY\n") || child.state() == QProcess::NotRunning;
            },
            15000));
        QVERIFY2(out.contains("READY\n"), out.constData());
        // READY and its newline are 6 bytes. In the box scenario a BOX line comes before this
        // point, and the later comparison leaves it out.
        const qsizetype ready = out.indexOf("READY\n") + 6;

        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(child.processId()), SIGTERM);
        // Waits up to 5 seconds although the limit is one, so that a slow end is reported with its
        // measured time.
        QVERIFY(QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 5000));
        const qint64 tookMs = clock.elapsed();
        QVERIFY2(tookMs < 1000, qPrintable(QString("ended after %1 ms").arg(tookMs)));
        // A process killed by the signal's default action would count as a CrashExit, so this
        // needs a program that catches SIGTERM and returns.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        out += child.readAllStandardOutput();
        QCOMPARE(out.mid(ready), QByteArray()); // no box after the signal
        QFile after(settings);
        QVERIFY(after.open(QIODevice::ReadOnly));
        // Nothing saved: the operator's edits are dropped. Only the icon folder, saved when the
        // file was chosen before the signal, may have joined the values.
        QJsonObject values = QJsonDocument::fromJson(after.readAll()).object();
        values.remove("IconFolder");
        // Compared as parsed objects, so spacing and key order do not count, but an added or
        // changed value does.
        QCOMPARE(values, QJsonDocument::fromJson(stored).object());
    }
};

int main(int argc, char *argv[])
{
    // Checked before QTest sees the arguments, as it would reject --child as an unknown option.
    // runChild also makes its own QApplication, and a process may have just one at a time.
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QApplication app(argc, argv);
    TestTermination test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_termination.moc"
