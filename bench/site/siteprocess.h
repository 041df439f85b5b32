#pragma once

// What the site benchmarks share: running lanvorw6ctl to its end as a script would, timed and
// with its peak memory, and a simulator with one listener per bus.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace sitebench {

struct Outcome
{
    int exitCode = -1;
    double ms = 0;
    long peakKb = 0;
};

// The programs a site benchmark runs: lanvorw6ctl and lanvorw6-sim beside it, unless --ctl or
// --sim name others.
struct Programs
{
    QString ctl;
    QString sim;
};

// The value after name among arguments, else fallback.
inline QString
argumentValue(const QStringList &arguments, const char *name, const QString &fallback)
{
    const qsizetype at = arguments.indexOf(QLatin1String(name));
    return at >= 0 ? arguments.value(at + 1) : fallback;
}

inline Programs programs(const QStringList &arguments, const QString &folder)
{
    return {argumentValue(arguments, "--ctl", folder + QStringLiteral("/lanvorw6ctl")),
            argumentValue(arguments, "--sim", folder + QStringLiteral("/lanvorw6-sim"))};
}

// What every site benchmark starts from: the programs it runs, a folder of its own and the file
// that takes lanvorw6ctl's errors.
struct BenchSetup
{
    explicit BenchSetup(const QStringList &arguments)
        : programs(sitebench::programs(arguments, QCoreApplication::applicationDirPath()))
        , err(work.filePath(QStringLiteral("ctl.err")))
    {
        // --keep leaves the inputs behind, to time or profile one command by hand.
        work.setAutoRemove(!arguments.contains(QLatin1String("--keep")));
    }

    Programs programs;
    QTemporaryDir work;
    QString err;
};

inline QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Runs a program to its end with its output to outPath (thrown away unless named) and stderr
// to errPath; the peak resident memory is the kernel's own account of the child.
inline Outcome runProgram(const QStringList &command,
                          const QString &errPath,
                          const QString &outPath = QStringLiteral("/dev/null"))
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
    const QByteArray out = outPath.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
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
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            std::chrono::duration<double, std::milli>(end - start).count(), usage.ru_maxrss};
}

// The fastest of runs, which is the least disturbed by the rest of the machine; prepare, when
// set, puts back before each run what the one before changed (a state file), untimed.
inline Outcome best(const QStringList &command,
                    const QString &errPath,
                    int runs = 5,
                    const std::function<bool()> &prepare = {})
{
    Outcome fastest;
    for (int i = 0; i < runs; ++i) {
        if (prepare && !prepare())
            return {};
        const Outcome outcome = runProgram(command, errPath);
        if (outcome.exitCode != 0)
            return outcome;
        if (i == 0 || outcome.ms < fastest.ms)
            fastest = outcome;
    }
    return fastest;
}

inline bool check(const Outcome &outcome, const char *what, const QString &errPath)
{
    if (outcome.exitCode == 0)
        return true;
    std::fprintf(stderr, "%s failed (exit %d): %s\n", what, outcome.exitCode,
                 fileText(errPath).constData());
    return false;
}

inline QByteArray ms(double value)
{
    return QByteArray::number(value, 'f', 0) + " ms";
}

inline QByteArray mb(long kb)
{
    return QByteArray::number(kb / 1024.0, 'f', 1) + " MB";
}

// The simulator with one listener per bus; its JSON lines and its log go to files in folder.
class Simulator
{
public:
    Simulator(const QString &program, int buses, const QString &folder)
        : m_buses(buses)
        , m_out(folder + QStringLiteral("/sim-%1.jsonl").arg(buses))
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
    ~Simulator()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    // Whether every listener is up; says so when not.
    bool ready() const
    {
        if (ports.size() == m_buses)
            return true;
        std::fprintf(stderr, "the simulator did not start its %d listeners\n", m_buses);
        return false;
    }

    qsizetype linesSoFar() const { return fileText(m_out).count('\n'); }
    // Waits until the simulator has decoded count more lines than before, and no more.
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
    int m_buses;
    QProcess m_process;
    QString m_out;
    QString m_err;
};

} // namespace sitebench
