#include "dispatch/transienttimer.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace lanvor {

namespace {

// systemd-run asks the manager over its bus: a manager that does not answer is given up on
// well before an operator would.
constexpr int ManagerWaitMs = 30000;

struct Ran
{
    bool started = false;
    int exitCode = -1;
    QString output;
};

Ran run(const QString &program, const QStringList &arguments)
{
    Ran ran;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Never a shell: the site's path and the takeover's name go as arguments of their own.
    process.start(program, arguments);
    if (!process.waitForStarted(ManagerWaitMs))
        return ran;
    ran.started = true;
    if (!process.waitForFinished(ManagerWaitMs)) {
        process.kill();
        process.waitForFinished();
        ran.output = QStringLiteral("no answer within %1 s").arg(ManagerWaitMs / 1000);
        return ran;
    }
    ran.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return ran;
}

QString shellQuoted(const QString &word)
{
    static const QString plain =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./:=@%+,");
    if (!word.isEmpty() &&
        std::all_of(word.begin(), word.end(), [](QChar c) { return plain.contains(c); }))
        return word;
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

QString systemdEscape(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QString escaped;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == ':' || c == '_' || (c == '.' && i > 0);
        if (c == '/')
            escaped += QLatin1Char('-');
        else if (plain)
            escaped += QLatin1Char(c);
        else
            escaped += QStringLiteral("\\x%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
    }
    return escaped;
}

QString siteUnitHash(const QString &sitePath)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(QFileInfo(sitePath).absoluteFilePath().toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(12));
}

QString takeoverUnitName(const QString &sitePath, const QString &takeoverName)
{
    return QStringLiteral("lanvorw6-takeover-%1-%2")
        .arg(siteUnitHash(sitePath), systemdEscape(takeoverName));
}

QStringList TransientTimer::arguments() const
{
    QStringList arguments;
    if (userManager)
        arguments << QStringLiteral("--user");
    arguments << QStringLiteral("--on-calendar=") +
                     when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
              << QStringLiteral("--unit=") + unit
              // The default accuracy of a minute would leave the takeover up that much longer.
              << QStringLiteral("--timer-property=AccuracySec=1s")
              << QStringLiteral("--description=Ends a takeover of the readers' displays")
              << QStringLiteral("--");
    return arguments + command;
}

QString TransientTimer::commandText() const
{
    QStringList words;
    for (const QString &word : command)
        words.append(shellQuoted(word));
    return words.join(QLatin1Char(' '));
}

bool useUserManager()
{
    return ::geteuid() != 0;
}

TimerResult startTransientTimer(const TransientTimer &timer)
{
    const QString at = timer.when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QString byHand = QStringLiteral("at %1, run: %2").arg(at, timer.commandText());
    const QString program = QStandardPaths::findExecutable(QStringLiteral("systemd-run"));
    if (program.isEmpty())
        return {false, QStringLiteral("systemd-run is not on PATH: nothing will end the takeover "
                                      "on time; %1")
                           .arg(byHand)};
    const Ran ran = run(program, timer.arguments());
    if (!ran.started || ran.exitCode != 0) {
        const QString why = ran.output.isEmpty() ? QStringLiteral("it did not run")
                                                 : ran.output.section(QLatin1Char('\n'), 0, 0);
        return {false,
                QStringLiteral("no %1 service manager answered (%2): nothing will end "
                               "the takeover on time; %3")
                    .arg(timer.userManager ? QStringLiteral("user") : QStringLiteral("system"), why,
                         byHand)};
    }
    return {true, QStringLiteral("at %1 the timer %2.timer runs: %3")
                      .arg(at, timer.unit, timer.commandText())};
}

TimerResult stopTransientTimer(const QString &unit, bool userManager)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
    if (program.isEmpty())
        return {false, QStringLiteral("systemctl is not on PATH: the timer %1.timer, if any, is "
                                      "left")
                           .arg(unit)};
    QStringList arguments;
    if (userManager)
        arguments << QStringLiteral("--user");
    arguments << QStringLiteral("stop") << unit + QStringLiteral(".timer");
    const Ran ran = run(program, arguments);
    // A timer that has run is gone: there is nothing left to stop.
    if (ran.started && ran.output.contains(QLatin1String("not loaded")))
        return {true, QStringLiteral("the timer %1.timer has gone").arg(unit)};
    if (!ran.started || ran.exitCode != 0)
        return {false, QStringLiteral("cannot stop the timer %1.timer: %2")
                           .arg(unit, ran.output.isEmpty() ? QStringLiteral("systemctl failed")
                                                           : ran.output.section('\n', 0, 0))};
    return {true, QStringLiteral("stopped the timer %1.timer").arg(unit)};
}

QStringList siteApplyCommand(const QString &program,
                             const QString &sitePath,
                             const QString &codePage,
                             const QString &siteEncoding,
                             const QString &statePath)
{
    QStringList command{program, QStringLiteral("--wait"), QStringLiteral("--codepage"), codePage};
    if (!siteEncoding.isEmpty())
        command << QStringLiteral("--site-encoding") << siteEncoding;
    if (!statePath.isEmpty())
        command << QStringLiteral("--state") << QFileInfo(statePath).absoluteFilePath();
    command << QStringLiteral("apply") << QFileInfo(sitePath).absoluteFilePath();
    return command;
}

TimerResult arrangeTakeoverEnd(const QString &sitePath,
                               const QString &takeoverName,
                               const QDateTime &end,
                               const QStringList &applyCommand)
{
    if (!end.isValid())
        return {true, {}};
    TransientTimer timer;
    timer.unit = takeoverUnitName(sitePath, takeoverName);
    timer.when = end;
    timer.userManager = useUserManager();
    timer.command = applyCommand;
    return startTransientTimer(timer);
}

TimerResult
cancelTakeoverEnd(const QString &sitePath, const QString &takeoverName, const QDateTime &end)
{
    if (!end.isValid())
        return {true, {}};
    return stopTransientTimer(takeoverUnitName(sitePath, takeoverName), useUserManager());
}

} // namespace lanvor
