// The Site window applying a 450-door site (50 controllers of 9 readers, every door's title and
// message changed) to controllers on another thread: the worst event-loop stall against the
// apply's whole length, which is how long a window that sends as it waits would stay frozen.
// An idle event loop on another thread, measured over the same time, tells what the machine's
// load alone does, and the main thread's CPU time between two ticks what the window itself did,
// so a busy machine's pauses are not taken for the window's.
//
//   bench_sitewindow [--doors-per-bus N] [--buses N]

#include "../loopback.h"
#include "../report.h"

#include "app/site/sitewindow.h"
#include "dispatch/trafficrecorder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

using namespace lanvor;

namespace {

// Listens on one port per controller and drains every connection, on a thread of its own.
class Controllers
{
public:
    explicit Controllers(int count)
    {
        for (int i = 0; i < count; ++i) {
            quint16 port = 0;
            m_listeners.push_back(listenOnLoopback(4, &port));
            ports.push_back(port);
        }
        m_thread = std::thread([this] { run(); });
    }
    ~Controllers()
    {
        m_stop = true;
        m_thread.join();
        for (int fd : m_listeners)
            ::close(fd);
    }

    std::vector<quint16> ports;
    std::atomic<qint64> bytes{0};

private:
    void run()
    {
        std::vector<int> peers;
        char buffer[65536];
        while (!m_stop) {
            std::vector<pollfd> fds;
            for (int fd : m_listeners)
                fds.push_back({fd, POLLIN, 0});
            for (int fd : peers)
                fds.push_back({fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                if (i < m_listeners.size()) {
                    const int peer = ::accept(fds[i].fd, nullptr, nullptr);
                    if (peer >= 0)
                        peers.push_back(peer);
                    continue;
                }
                const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                if (n > 0) {
                    bytes += n;
                } else {
                    ::close(fds[i].fd);
                    std::erase(peers, fds[i].fd);
                }
            }
        }
        for (int fd : peers)
            ::close(fd);
    }

    std::vector<int> m_listeners;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A thread doing nothing but its own 1 ms ticks: its worst stall is what the loaded machine
// alone does to an event loop in the same run.
class IdleLoop
{
public:
    IdleLoop()
    {
        m_thread.start();
        m_ticker.moveToThread(&m_thread);
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, &m_ticker, [this] {
            const qint64 stall = m_sinceTick.restart();
            if (m_measuring)
                m_worstMs = std::max<qint64>(m_worstMs, stall);
        });
        QMetaObject::invokeMethod(&m_ticker, [this] {
            m_sinceTick.start();
            m_ticker.start();
        });
    }
    ~IdleLoop()
    {
        QMetaObject::invokeMethod(
            &m_ticker, [this] { m_ticker.stop(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    void measure(bool on) { m_measuring = on; }
    qint64 worstMs() const { return m_worstMs; }

private:
    QThread m_thread;
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    std::atomic<bool> m_measuring{false};
    std::atomic<qint64> m_worstMs{0};
};

qint64 threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int option(const QStringList &args, const QString &name, int fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 ? args.value(at + 1).toInt() : fallback;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int buses = option(args, "--buses", 50);
    const int doorsPerBus = option(args, "--doors-per-bus", 9);

    Controllers controllers(buses);
    QTemporaryDir dir;
    const QString sitePath = dir.filePath("site.csv");
    {
        QByteArray csv = "door,host,port,controller,reader,mode,title,message\n";
        for (int bus = 0; bus < buses; ++bus) {
            for (int reader = 0; reader < doorsPerBus; ++reader) {
                const QByteArray name = "Door " + QByteArray::number(bus * doorsPerBus + reader);
                csv += name + ",127.0.0.1," + QByteArray::number(controllers.ports[bus]) + ',' +
                       QByteArray::number(bus % 100) + ',' + QByteArray::number(reader % 9) +
                       ",1," + name + ",Welcome to " + name + '\n';
            }
        }
        QFile file(sitePath);
        if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size())
            return 1;
    }

    TrafficRecorder traffic;
    SiteWindow window(&traffic, [] {
        SiteOpenOptions options;
        options.wireCodePage = QStringLiteral("CP1252");
        return options;
    });
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) || !window.openSite(sitePath)) {
        std::fprintf(stderr, "the site did not open\n");
        return 1;
    }
    const int doors = buses * doorsPerBus;

    IdleLoop idle;
    QElapsedTimer sinceTick;
    qint64 worstStallMs = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QElapsedTimer applyClock;
    qint64 worstAtMs = 0;
    // The main thread's own CPU time over the worst stall: near the stall's length means the
    // window was busy; far less means the thread waited (the machine ran something else).
    qint64 cpuAtTick = threadCpuMs();
    qint64 worstCpuMs = 0;
    qint64 worstBusyMs = 0; // the most CPU time between two ticks: the window's own work
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        const qint64 stall = sinceTick.restart();
        const qint64 cpu = threadCpuMs();
        worstBusyMs = std::max(worstBusyMs, cpu - cpuAtTick);
        if (stall > worstStallMs) {
            worstStallMs = stall;
            worstAtMs = applyClock.elapsed();
            worstCpuMs = cpu - cpuAtTick;
        }
        cpuAtTick = cpu;
    });
    sinceTick.start();
    ticker.start();
    applyClock.start();
    idle.measure(true);
    // As the operator starts it: the click's handler plans every door before the first line.
    window.applyChangedButton()->click();
    // The event loop as the program runs it, not a test's polling.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!window.isApplying())
            loop.quit();
    });
    poll.start(100);
    loop.exec();
    const qint64 applyMs = applyClock.elapsed();
    idle.measure(false);
    if (qEnvironmentVariableIsSet("LANVORW6_BENCH_VERBOSE"))
        std::fprintf(stderr, "worst stall %lld ms at %lld ms, %lld ms of it on the CPU\n",
                     qint64(worstStallMs), worstAtMs, worstCpuMs);
    ticker.stop();
    // Each door: its title, the mode line that follows a title, its message.
    if (traffic.rowCount() != 3 * doors) {
        std::fprintf(stderr, "expected %d lines, the traffic holds %d\n", 3 * doors,
                     traffic.rowCount());
        return 1;
    }

    auto text = [](double value, const char *unit) {
        return QByteArray::number(value, 'f', 1) + unit;
    };
    const QByteArray name = "worst event-loop stall applying " + QByteArray::number(doors) +
                            " doors in the Site window (vs the apply frozen)";
    reportRow(name.constData(), text(double(worstStallMs), " ms").constData(),
              text(double(applyMs), " ms").constData(), double(worstStallMs) / double(applyMs),
              "<= 50 ms");
    reportRow("longest the Site window kept its event loop busy (CPU time between ticks)",
              text(double(worstBusyMs), " ms").constData(),
              text(double(applyMs), " ms").constData(), double(worstBusyMs) / double(applyMs),
              "<= 50 ms");
    reportRow("worst stall of an idle event loop in the same run (the machine's own)",
              text(double(idle.worstMs()), " ms").constData(),
              text(double(applyMs), " ms").constData(), double(idle.worstMs()) / double(applyMs),
              "(context)");
    return 0;
}
