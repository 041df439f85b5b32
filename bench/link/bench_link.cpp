// Link latency against a plain POSIX socket, and the command-line sender against three peers
// doing the same from a fresh process: Debian's python3 with a one-line sender, bash writing to
// /dev/tcp, and a Qt console program that does nothing at all (the floor of any Qt program).
// Prints ratios against baselines measured in the same run, the runs interleaved.
//
//   bench_link [--lines N] [--runs N] [--ctl PATH]

#include "../loopback.h"
#include "../report.h"

#include "link/controllerlink.h"
#include "protocol/commandline.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace lanvor;
using Clock = std::chrono::steady_clock;

namespace {

// Accepts connections one after another and counts what arrives, noting when it arrives.
class Receiver
{
public:
    Receiver()
    {
        // The socket is listening and port is filled in before the thread starts, so a sender may
        // connect as soon as the constructor returns; the backlog holds it until accept().
        m_listen = listenOnLoopback(16, &port);
        m_thread = std::thread([this] { run(); });
    }
    ~Receiver()
    {
        // The flag is set before the listener is shut down, which wakes a blocked accept().
        // Connections already accepted are not affected: join() waits until the current peer
        // closes, so senders must be closed before the receiver goes.
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }

    quint16 port = 0;
    // Total bytes over all connections. It is not reset between measurements, so a waiter adds its
    // line's size to the current value.
    std::atomic<long long> received{0};
    std::atomic<long long> lastArrivalNs{0};

private:
    // Serves one peer at a time and takes the next when the current one closes or fails. A
    // connection left open would hold back the bytes of every later sender.
    void run()
    {
        std::vector<char> buffer(1 << 16);
        while (!m_stop) {
            const int peer = ::accept(m_listen, nullptr, nullptr);
            if (peer < 0)
                return;
            for (;;) {
                const ssize_t n = ::recv(peer, buffer.data(), buffer.size(), 0);
                if (n <= 0)
                    break;
                // The time is stored before the count goes up. A waiter that sees the count reach
                // its target therefore reads the time of the recv() that completed the line, not
                // an older one.
                lastArrivalNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    Clock::now().time_since_epoch())
                                    .count();
                received += n;
            }
            ::close(peer);
        }
    }

    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

struct Stats
{
    double medianUs;
    double p99Us;
};

// Sorts its own copy and picks by index: with 10000 samples the median is element 5000 and p99
// element 9900. There must be at least one sample.
Stats stats(std::vector<long long> ns)
{
    std::sort(ns.begin(), ns.end());
    return {ns[ns.size() / 2] / 1000.0, ns[ns.size() * 99 / 100] / 1000.0};
}

// Hands each line over with send and waits for its last byte at the receiver.
template<typename Send>
std::vector<long long> measure(Receiver &receiver, int lines, const QByteArray &line, Send send)
{
    std::vector<long long> samples;
    samples.reserve(lines);
    for (int i = 0; i < lines; ++i) {
        // The previous line has arrived whole by now, so nothing is in flight and the target
        // belongs to this line alone.
        const long long target = receiver.received + line.size();
        const long long start = nowNs();
        send(line);
        // Spinning avoids the delay of a sleep and wake-up. It also runs no event loop, so send
        // has to get the bytes out itself: one that left them for this thread's loop would keep
        // the wait going forever.
        while (receiver.received < target) {
        }
        samples.push_back(receiver.lastArrivalNs - start);
    }
    return samples;
}

double medianMs(std::vector<double> values)
{
    // An even count gives the upper of the two middle values: of 20 runs, the eleventh smallest.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double runProcessMs(const QString &program, const QStringList &arguments)
{
    QElapsedTimer timer;
    // The clock covers starting the program, its work and its exit, as a user at a shell would
    // wait for them.
    timer.start();
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    const double ms = timer.nsecsElapsed() / 1e6;
    // A crash or a non-zero exit code ends the whole benchmark, since a failed run's time would
    // distort the median.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
        std::exit(1);
    }
    return ms;
}

// A sender counts only if its line arrived whole.
void expectDelivered(Receiver &receiver, long long target, const char *who)
{
    QElapsedTimer waited;
    waited.start();
    // The sender may have exited while its bytes still wait to be read by the receiver's thread,
    // so the count gets up to five seconds to catch up. This wait lies outside the measured time.
    while (receiver.received < target) {
        if (waited.elapsed() > 5000) {
            std::fprintf(stderr, "%s did not deliver its line\n", who);
            std::exit(1);
        }
        std::this_thread::yield();
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int lines =
        args.contains("--lines") ? args.value(args.indexOf("--lines") + 1).toInt() : 10000;
    const int runs = args.contains("--runs") ? args.value(args.indexOf("--runs") + 1).toInt() : 20;
    const QString ctl = args.contains("--ctl")
                            ? args.value(args.indexOf("--ctl") + 1)
                            : QCoreApplication::applicationDirPath() + "/lanvorw6ctl";
    const QByteArray line = setMessageLine({"01", "1"}, "Welcome");

    Receiver receiver;

    // Baseline: a connected POSIX socket with Nagle off, send() per line.
    const int raw = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(raw, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Address and port go in network byte order, hence htonl() and htons().
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(receiver.port);
    ::connect(raw, reinterpret_cast<sockaddr *>(&address), sizeof address);
    const Stats rawStats = stats(measure(receiver, lines, line, [raw](const QByteArray &l) {
        [[maybe_unused]] const auto sent = ::send(raw, l.constData(), l.size(), 0);
    }));
    ::close(raw);

    ControllerLink link;
    // The spy is in place before open(), so a connection made at once is not missed. wait() then
    // runs the event loop until the signal comes or five seconds pass.
    QSignalSpy connected(&link, &ControllerLink::connected);
    link.open("127.0.0.1", receiver.port);
    if (!connected.wait(5000)) {
        std::fprintf(stderr, "link did not connect\n");
        return 1;
    }
    const Stats linkStats =
        stats(measure(receiver, lines, line, [&link](const QByteArray &l) { link.send(l); }));
    // The receiver handles one connection at a time, so the link has to end before the processes
    // below can be heard.
    link.close();

    auto us = [](double value) {
        return QByteArray::number(value, 'f', 1) + " us";
    };
    // The QByteArray temporaries live until the end of the full statement, so their constData()
    // pointers hold during the call.
    reportRow("link latency median (vs POSIX send)", us(linkStats.medianUs).constData(),
              us(rawStats.medianUs).constData(), linkStats.medianUs / rawStats.medianUs, "< 3x");
    reportRow("link latency p99 (vs POSIX send)", us(linkStats.p99Us).constData(),
              us(rawStats.p99Us).constData(), linkStats.p99Us / rawStats.p99Us, "< 3x");

    // A whole process per message. Every baseline sends the same 138 bytes to the same receiver.
    const QString port = QString::number(receiver.port);
    // The text is 17 bytes and the padding 121, which makes the 138. The doubled backslash leaves
    // the \x7f escape for Python to read.
    const QString python =
        QStringLiteral("import socket;s=socket.create_connection(('127.0.0.1',%1));"
                       "s.sendall(b'RE1-00J1L4Welcome'+b'\\x7f'*121);s.close()")
            .arg(port);
    // The first placeholder becomes 121 copies of \177, printf's octal form of byte 0x7f, and the
    // second the port.
    const QString bash = QStringLiteral("printf 'RE1-00J1L4Welcome%1' >/dev/tcp/127.0.0.1/%2")
                             .arg(QStringLiteral("\\177").repeated(121), port);
    // The do-nothing program is looked for in the folder of the sender under test, so --ctl moves
    // both.
    const QString console = QFileInfo(ctl).absolutePath() + "/bench_console_minimal";
    const qsizetype lineBytes = line.size();
    std::vector<double> ctlMs, dryRunMs, pythonMs, bashMs, consoleMs;
    // Each round runs every program once, so a slow spell of the machine falls on all of them
    // rather than on one.
    for (int i = 0; i < runs; ++i) {
        long long target = receiver.received + lineBytes;
        ctlMs.push_back(runProcessMs(ctl, {"--port", port, "message", "Welcome"}));
        expectDelivered(receiver, target, "lanvorw6ctl");
        // Debian's own interpreter, not whatever python3 comes first on PATH (a pyenv shim).
        target = receiver.received + lineBytes;
        pythonMs.push_back(runProcessMs("/usr/bin/python3", {"-c", python}));
        expectDelivered(receiver, target, "python3");
        target = receiver.received + lineBytes;
        bashMs.push_back(runProcessMs("/bin/bash", {"-c", bash}));
        expectDelivered(receiver, target, "bash");
        // Neither this program nor the dry run is followed by a delivery check, as they are timed
        // without a line expected at the receiver.
        consoleMs.push_back(runProcessMs(console, {}));
        dryRunMs.push_back(runProcessMs(ctl, {"--dry-run", "message", "Welcome"}));
    }
    auto ms = [](double value) {
        return QByteArray::number(value, 'f', 1) + " ms";
    };
    const double ctlMedian = medianMs(ctlMs);
    const double consoleMedian = medianMs(consoleMs);
    reportRow("lanvorw6ctl message (vs /usr/bin/python3 sender)", ms(ctlMedian).constData(),
              ms(medianMs(pythonMs)).constData(), ctlMedian / medianMs(pythonMs), "< 1x");
    reportRow("lanvorw6ctl message (vs bash /dev/tcp sender)", ms(ctlMedian).constData(),
              ms(medianMs(bashMs)).constData(), ctlMedian / medianMs(bashMs), "-");
    reportRow("lanvorw6ctl message (vs do-nothing Qt console)", ms(ctlMedian).constData(),
              ms(consoleMedian).constData(), ctlMedian / consoleMedian, "< 1.2x");
    reportRow("lanvorw6ctl --dry-run message (vs do-nothing Qt console)",
              ms(medianMs(dryRunMs)).constData(), ms(consoleMedian).constData(),
              medianMs(dryRunMs) / consoleMedian, "< 1.2x");
    return 0;
}
