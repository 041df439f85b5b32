// The window's start-up to first paint and peak memory against a minimal Qt Widgets window (and
// the designed controls alone in plain Qt, the floor under the window's start), and an icon upload
// against a receiver on another thread: the worst event-loop stall and the pacing error of the nine
// lines.
//
//   bench_window [--runs N]    (40 start-ups of each by default: single runs vary by a third
//                               on a loaded machine)

#include "firstpaint.h"

#include "../loopback.h"
#include "../report.h"

#include "app/mainwindow.h"
#include "dispatch/actionrunner.h"
#include "link/controllerlink.h"
#include "protocol/titleicon.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace lanvor;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct StartUp
{
    double ms = 0;
    double kb = 0;
};

StartUp runStartUp(const QString &program)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LANVORW6_SETTINGS", "/nonexistent/settings.json");
    process.setProcessEnvironment(environment);
    const double started = monotonicMs();
    process.start(program);
    process.waitForFinished(30000);
    const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
    // From the start asked for to the paint, on one clock: the process's own age is known only
    // to the clock tick.
    return {fields.value(2).toDouble() - started, fields.value(1).toDouble()};
}

// Takes the lines of one connection, noting when each arrives.
class Receiver
{
public:
    Receiver()
    {
        m_listen = listenOnLoopback(1, &port);
        m_thread = std::thread([this] {
            const int peer = ::accept(m_listen, nullptr, nullptr);
            char buffer[4096];
            for (;;) {
                const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                std::lock_guard lock(mutex);
                arrivals.push_back(std::chrono::steady_clock::now());
            }
            ::close(peer);
        });
    }
    ~Receiver()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }

    quint16 port = 0;
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> arrivals;

private:
    int m_listen = -1;
    std::thread m_thread;
};

class SilentTone : public Tone
{
public:
    void play(int, int durationMs, std::function<void()> finished) override
    {
        QTimer::singleShot(durationMs, &m_context, std::move(finished));
    }
    QObject m_context;
};

class NoErrors : public ErrorDisplay
{
public:
    void showError(const QString &message, const QString &) override
    {
        qWarning("%s", qPrintable(message));
    }
};

class FixedDialog : public IconFileDialog
{
public:
    std::optional<QString> chooseIconFile(QWidget *, const QString &) override { return path; }
    QString path;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = args.contains("--runs") ? args.value(args.indexOf("--runs") + 1).toInt() : 40;
    const QString dir = QCoreApplication::applicationDirPath();

    std::vector<double> windowMs, windowKb, minimalMs, minimalKb, floorMs;
    for (int i = 0; i < runs; ++i) {
        const StartUp window = runStartUp(dir + "/bench_startup_window");
        const StartUp minimal = runStartUp(dir + "/bench_startup_minimal");
        const StartUp floor = runStartUp(dir + "/bench_startup_floor");
        windowMs.push_back(window.ms);
        windowKb.push_back(window.kb);
        minimalMs.push_back(minimal.ms);
        minimalKb.push_back(minimal.kb);
        floorMs.push_back(floor.ms);
    }
    auto text = [](double value, const char *unit) {
        return QByteArray::number(value, 'f', 1) + unit;
    };
    reportRow("window start-up to first paint (vs minimal window)",
              text(median(windowMs), " ms").constData(), text(median(minimalMs), " ms").constData(),
              median(windowMs) / median(minimalMs), "< 1.15x");
    // The designed controls, fonts and texts alone in plain Qt: the part of the start that is the
    // design's, under whatever the program adds.
    reportRow("the design's controls alone in plain Qt, to first paint (vs minimal window)",
              text(median(floorMs), " ms").constData(), text(median(minimalMs), " ms").constData(),
              median(floorMs) / median(minimalMs), "the floor under the window");
    reportRow("window peak memory (vs minimal window)",
              text(median(windowKb) / 1024, " MB").constData(),
              text(median(minimalKb) / 1024, " MB").constData(),
              median(windowKb) / median(minimalKb), "< 1.3x");

    // An icon upload as the operator makes it, against a controller on another thread.
    QTemporaryDir temporary;
    const QString iconPath = temporary.filePath("stripes.ico");
    QFile file(iconPath);
    file.open(QIODevice::WriteOnly);
    // A whole one-bit icon, as the upload takes nothing less.
    IconPixelMatrix stripes{};
    for (int row = 0; row < IconHeight; ++row) {
        for (int column = 0; column < IconWidth; ++column)
            stripes[row][column] = (row + column) % 2;
    }
    file.write(titleIconFile(titleIconFromPixels(stripes)));
    file.close();

    Receiver receiver;
    SilentTone tone;
    NoErrors errors;
    FixedDialog dialog;
    dialog.path = iconPath;
    WindowServices services;
    services.tone = &tone;
    services.errors = &errors;
    services.iconDialog = &dialog;
    services.settingsPath = temporary.filePath("settings.json");
    TfrmMain window(services);
    window.show();
    window.edPort->setText(QString::number(receiver.port));
    window.btnConnect->click();
    if (!QTest::qWaitFor([&] { return window.btnIcon->isEnabled(); }, 5000)) {
        std::fprintf(stderr, "the window did not connect\n");
        return 1;
    }

    QElapsedTimer sinceTick;
    qint64 worstStallMs = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, &ticker,
                     [&] { worstStallMs = std::max(worstStallMs, sinceTick.restart()); });
    sinceTick.start();
    ticker.start();
    window.btnIcon->click();
    if (!QTest::qWaitFor([&] { return !window.isActionRunning(); }, 20000)) {
        std::fprintf(stderr, "the upload did not end\n");
        return 1;
    }
    ticker.stop();

    double worstPacingMs = 0;
    {
        std::lock_guard lock(receiver.mutex);
        if (receiver.arrivals.size() != 9) {
            std::fprintf(stderr, "expected 9 lines, received %zu bursts\n",
                         receiver.arrivals.size());
            return 1;
        }
        for (std::size_t i = 1; i < receiver.arrivals.size(); ++i) {
            const double offset = std::chrono::duration<double, std::milli>(receiver.arrivals[i] -
                                                                            receiver.arrivals[0])
                                      .count();
            worstPacingMs = std::max(worstPacingMs, std::abs(offset - 1000.0 * double(i)));
        }
    }
    reportRow("worst event-loop stall in an icon upload (vs 9000 ms frozen)",
              text(double(worstStallMs), " ms").constData(), "9000.0 ms", worstStallMs / 9000.0,
              "< 50 ms");
    reportRow("icon upload pacing error (max deviation, 9 lines)",
              text(worstPacingMs, " ms").constData(), "0 ms nominal", worstPacingMs / 1000.0,
              "< 20 ms");
    window.ClientSocket1->close();
    return 0;
}
