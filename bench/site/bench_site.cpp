// A whole site from one lanvorw6ctl run, against one simulator playing every bus:
//  - title on 20 buses x 8 readers, against the pacing floor of one bus (8 x 1000 ms + 7 x 300 ms);
//  - message on the same 160 readers, against its pacing floor (7 x 300 ms), and beside a shell
//    loop running lanvorw6ctl once per reader without the gaps between readers;
//  - the sender's peak memory on 100 buses x 9 readers, against its peak for a single reader.
//
//   bench_site [--ctl PATH] [--sim PATH]

#include "../report.h"

#include "dispatch/sitescheduler.h"
#include "protocol/actions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

using namespace lanvor;

namespace {

struct Outcome
{
    int exitCode = -1;
    double ms = 0;
    long peakKb = 0;
};

// Runs a program to its end, as a script would; stderr goes to errPath. The peak resident
// memory is the kernel's own account of the child.
Outcome runProgram(const QStringList &command, const QString &errPath)
{
    QList<QByteArray> arguments;
    for (const QString &argument : command)
        arguments.append(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const QByteArray err = errPath.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {};
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return {};
    const auto end = std::chrono::steady_clock::now();
    Outcome outcome;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.ms = std::chrono::duration<double, std::milli>(end - start).count();
    outcome.peakKb = usage.ru_maxrss;
    return outcome;
}

QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The simulator with one listener per bus; its JSON lines and its log go to files.
class Site
{
public:
    Site(const QString &program, int buses, const QString &folder)
        : m_out(folder + QStringLiteral("/sim-%1.jsonl").arg(buses))
        , m_err(folder + QStringLiteral("/sim-%1.log").arg(buses))
    {
        QStringList arguments{"--headless"};
        for (int i = 0; i < buses; ++i)
            arguments += QStringList{"--listen", "127.0.0.1:0"};
        m_process.setStandardOutputFile(m_out);
        m_process.setStandardErrorFile(m_err);
        m_process.start(program, arguments);
        m_process.waitForStarted();
        const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        QElapsedTimer clock;
        clock.start();
        while (ports.size() < buses && clock.elapsed() < 10000) {
            QThread::msleep(20);
            ports.clear();
            auto matches = listening.globalMatch(QString::fromUtf8(fileText(m_err)));
            while (matches.hasNext())
                ports.append(matches.next().captured(1));
        }
    }
    ~Site()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    qsizetype linesSoFar() const { return fileText(m_out).count('\n'); }
    // Waits until the simulator has decoded `count` more lines than `before`.
    bool waitForLines(qsizetype before, qsizetype count) const
    {
        QElapsedTimer clock;
        clock.start();
        while (linesSoFar() < before + count) {
            if (clock.elapsed() > 10000)
                return false;
            QThread::msleep(50);
        }
        return linesSoFar() == before + count;
    }

    QStringList ports;

private:
    QProcess m_process;
    QString m_out;
    QString m_err;
};

QStringList siteTargets(const QStringList &ports, const QString &readers)
{
    QStringList arguments;
    for (const QString &port : ports)
        arguments += QStringList{"--to", QStringLiteral("127.0.0.1:%1/01/%2").arg(port, readers)};
    return arguments;
}

QByteArray ms(double value)
{
    return QByteArray::number(value, 'f', 0) + " ms";
}

QByteArray mb(long kb)
{
    return QByteArray::number(kb / 1024.0, 'f', 1) + " MB";
}

bool check(const Outcome &outcome, const char *what, const QString &errPath)
{
    if (outcome.exitCode == 0)
        return true;
    std::fprintf(stderr, "%s failed (exit %d): %s\n", what, outcome.exitCode,
                 fileText(errPath).constData());
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&args](const char *name, const QString &fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at >= 0 ? args.value(at + 1) : fallback;
    };
    const QString dir = QCoreApplication::applicationDirPath();
    const QString ctl = option("--ctl", dir + "/lanvorw6ctl");
    const QString sim = option("--sim", dir + "/lanvorw6-sim");
    QTemporaryDir work;
    const QString err = work.filePath("ctl.err");

    constexpr int Buses = 20;
    constexpr int Readers = 8;
    {
        Site site(sim, Buses, work.path());
        if (site.ports.size() != Buses) {
            std::fprintf(stderr, "the simulator did not start its %d listeners\n", Buses);
            return 1;
        }
        const QStringList targets = siteTargets(site.ports, "1-8");
        const QStringList parallel{"--parallel", QString::number(Buses)};

        // Title: two lines a second apart per reader, readers a tone apart on each bus.
        qsizetype before = site.linesSoFar();
        const Outcome title =
            runProgram(QStringList{ctl} + parallel + targets + QStringList{"title", "ORVEN"}, err);
        if (!check(title, "title on the site", err) ||
            !site.waitForLines(before, 2 * Buses * Readers))
            return 1;
        const int floorMs = Readers * TitlePauseMs + (Readers - 1) * ReaderGapMs;
        reportRow("site title, 20 buses x 8 readers (vs pacing floor)", ms(title.ms).constData(),
                  ms(floorMs).constData(), title.ms / floorMs, "<= 1.05x");

        // Message: one line per reader; the floor is the gaps alone, so start-up shows.
        before = site.linesSoFar();
        const Outcome message = runProgram(
            QStringList{ctl} + parallel + targets + QStringList{"message", "Welcome"}, err);
        if (!check(message, "message on the site", err) ||
            !site.waitForLines(before, Buses * Readers))
            return 1;
        before = site.linesSoFar();
        const QStringList shellLoop{
            "/bin/sh", "-c",
            "ctl=$1; shift; for port in \"$@\"; do for reader in 1 2 3 4 5 6 7 8; do "
            "\"$ctl\" --host 127.0.0.1 --port \"$port\" --controller 01 --reader \"$reader\" "
            "message Welcome || exit 1; done; done",
            "sh", ctl};
        const Outcome loop = runProgram(shellLoop + site.ports, err);
        if (!check(loop, "the shell loop", err) || !site.waitForLines(before, Buses * Readers))
            return 1;
        // The site run keeps the gap between readers of a bus; the shell loop keeps none, so once
        // one sender start is shorter than a gap the loop wins on time alone. The bound that
        // counts is the pacing floor, as for the title.
        const int messageFloorMs = (Readers - 1) * ReaderGapMs;
        reportRow("site message, 20 buses x 8 readers (vs pacing floor)",
                  ms(message.ms).constData(), ms(messageFloorMs).constData(),
                  message.ms / messageFloorMs, "<= 1.05x");
        reportRow("site message, 160 readers (vs shell loop of lanvorw6ctl, no gaps)",
                  ms(message.ms).constData(), ms(loop.ms).constData(), message.ms / loop.ms, "-");
    }

    {
        constexpr int BigBuses = 100;
        Site site(sim, BigBuses, work.path());
        if (site.ports.size() != BigBuses) {
            std::fprintf(stderr, "the simulator did not start its %d listeners\n", BigBuses);
            return 1;
        }
        qsizetype before = site.linesSoFar();
        const Outcome one =
            runProgram({ctl, "--to", QStringLiteral("127.0.0.1:%1/01/1").arg(site.ports.first()),
                        "message", "Welcome"},
                       err);
        if (!check(one, "one reader", err) || !site.waitForLines(before, 1))
            return 1;
        // Every bus connected at once: the most the sender ever holds.
        before = site.linesSoFar();
        const Outcome all =
            runProgram(QStringList{ctl, "--parallel", QString::number(BigBuses)} +
                           siteTargets(site.ports, "0-8") + QStringList{"message", "Welcome"},
                       err);
        if (!check(all, "100 buses", err) || !site.waitForLines(before, BigBuses * 9))
            return 1;
        reportRow("site sender peak memory, 100 buses x 9 readers (vs one reader)",
                  mb(all.peakKb).constData(), mb(one.peakKb).constData(),
                  double(all.peakKb) / double(one.peakKb), "< 64 MB");
    }
    return 0;
}
