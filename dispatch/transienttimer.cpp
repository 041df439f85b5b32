/*
 * Sets up and stops one-time systemd timers that run a command when a takeover ends. Each request
 * is first built as a ManagerCall: the program, its arguments and a function that turns the answer
 * into a TimerResult. The free functions pass it to runNow() and block, while ManagerRequest runs
 * the same call from the event loop and emits done(). Starting and stopping must arrive at the
 * same unit name and the same choice of manager, or the stop misses the timer.
 */
#include "dispatch/transienttimer.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <functional>

#include <unistd.h>

namespace lanvor {

// What the service manager's program said.
struct ManagerAnswer
{
    // The defaults describe a program that never started. exitCode also stays -1 after a crash or
    // a timeout, so a check for 0 covers all of these.
    bool started = false;
    int exitCode = -1;
    QString output;
};

// What a call to the service manager runs, and how its answer reads.
struct ManagerCall
{
    QString program; // empty: not on PATH
    QStringList arguments;
    TimerResult missing; // when the program is not on PATH
    // May run long after the call was built, so what it captures has to be held by value.
    std::function<TimerResult(const ManagerAnswer &)> read;
};

namespace {

// systemd-run asks the manager over its bus: a manager that does not answer is given up on
// well before an operator would.
constexpr int ManagerWaitMs = 30000;

// Blocks the calling thread; the start and the end each get the full wait. ManagerRequest::begin()
// is the counterpart that does not block.
ManagerAnswer run(const QString &program, const QStringList &arguments)
{
    ManagerAnswer ran;
    QProcess process;
    // Error messages arrive in the same output, which is where the readers of the answer take
    // their reason from.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Never a shell: the site's path and the takeover's name go as arguments of their own.
    process.start(program, arguments);
    if (!process.waitForStarted(ManagerWaitMs))
        return ran;
    ran.started = true;
    if (!process.waitForFinished(ManagerWaitMs)) {
        // The second wait lets the killed process end before the local QProcess goes out of scope.
        // With started true and exitCode still -1, the answer reads as a failure and the text
        // below is its reason.
        process.kill();
        process.waitForFinished();
        ran.output = QStringLiteral("no answer within %1 s").arg(ManagerWaitMs / 1000);
        return ran;
    }
    // After a crash the exit code means nothing, so it is not passed on.
    ran.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return ran;
}

// With no program found, nothing is started and the prepared result is returned.
TimerResult runNow(const ManagerCall &call)
{
    return call.program.isEmpty() ? call.missing : call.read(run(call.program, call.arguments));
}

// For commands shown to an operator to paste into a shell; processes started here get their
// arguments unquoted. Words made of plain characters stay readable as they are, and an empty word
// becomes ''.
QString shellQuoted(const QString &word)
{
    static const QString plain =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./:=@%+,");
    if (!word.isEmpty() &&
        std::all_of(word.begin(), word.end(), [](QChar c) { return plain.contains(c); }))
        return word;
    QString quoted = word;
    // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
    // added and the quoting opened again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

// Works on UTF-8 bytes, so one character outside ASCII gives several escapes: "ü" becomes
// "\xc3\xbc".
QString systemdEscape(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QString escaped;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // "-" is not plain because it stands for "/": "a-b/c" becomes "a\x2db-c", and the two stay
        // distinct. A dot is escaped only in first place.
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

// Hashing the absolute path gives a relative and a full spelling of one site the same name,
// provided the working directory fits. Symbolic links are not resolved, so a site reached through
// one gets another hash. The 12 hex digits kept are 48 bits of the digest.
QString siteUnitHash(const QString &sitePath)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(QFileInfo(sitePath).absoluteFilePath().toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(12));
}

// Depends on the two names alone, not on the end time, so cancelling can work out the unit without
// anything having been stored.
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
    // The text carries no zone and systemd reads it as local time, hence the conversion.
    arguments << QStringLiteral("--on-calendar=") +
                     when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
              << QStringLiteral("--unit=") + unit
              // The default accuracy of a minute would leave the takeover up that much longer.
              << QStringLiteral("--timer-property=AccuracySec=1s")
              << QStringLiteral("--description=Ends a takeover of the readers' displays")
              << QStringLiteral("--");
    // The "--" just added ends systemd-run's own options, so that words such as the "--wait" from
    // siteApplyCommand() belong to the command.
    return arguments + command;
}

// Text for messages only; arguments() passes the words on unquoted.
QString TransientTimer::commandText() const
{
    QStringList words;
    for (const QString &word : command)
        words.append(shellQuoted(word));
    return words.join(QLatin1Char(' '));
}

// Root talks to the system's manager, anyone else to their own. Starting and cancelling each ask
// anew, so both have to run as the same kind of user to reach the same timer.
bool useUserManager()
{
    return ::geteuid() != 0;
}

namespace {

// Only builds the call; nothing runs until runNow() or ManagerRequest takes it.
ManagerCall startCall(const TransientTimer &timer)
{
    const QString at = timer.when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // Goes into both failure texts, so that an operator can still end the takeover by hand.
    const QString byHand = QStringLiteral("at %1, run: %2").arg(at, timer.commandText());
    ManagerCall call;
    call.program = QStandardPaths::findExecutable(QStringLiteral("systemd-run"));
    call.arguments = timer.arguments();
    call.missing = {false, QStringLiteral("systemd-run is not on PATH: nothing will end the "
                                          "takeover on time; %1")
                               .arg(byHand)};
    // timer is captured as a copy, since with ManagerRequest the caller's object is gone by the
    // time the answer comes.
    call.read = [at, byHand, timer](const ManagerAnswer &ran) -> TimerResult {
        if (!ran.started || ran.exitCode != 0) {
            // Only the first line of the output is quoted, to keep the message short.
            const QString why = ran.output.isEmpty() ? QStringLiteral("it did not run")
                                                     : ran.output.section(QLatin1Char('\n'), 0, 0);
            return {false,
                    QStringLiteral("no %1 service manager answered (%2): nothing will end "
                                   "the takeover on time; %3")
                        .arg(timer.userManager ? QStringLiteral("user") : QStringLiteral("system"),
                             why, byHand)};
        }
        return {true, QStringLiteral("at %1 the timer %2.timer runs: %3")
                          .arg(at, timer.unit, timer.commandText())};
    };
    return call;
}

ManagerCall stopCall(const QString &unit, bool userManager)
{
    ManagerCall call;
    call.program = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
    if (userManager)
        call.arguments << QStringLiteral("--user");
    // Names the timer and not its service, so an apply that is already running is left to finish.
    call.arguments << QStringLiteral("stop") << unit + QStringLiteral(".timer");
    call.missing = {false, QStringLiteral("systemctl is not on PATH: the timer %1.timer, if any, "
                                          "is left")
                               .arg(unit)};
    call.read = [unit](const ManagerAnswer &ran) -> TimerResult {
        // A timer that has run is gone: there is nothing left to stop.
        if (ran.started && ran.output.contains(QLatin1String("not loaded")))
            return {true, QStringLiteral("the timer %1.timer has gone").arg(unit)};
        // Comes after the check for a missing unit, because systemctl also exits with an error for
        // that case, which counts as success here.
        if (!ran.started || ran.exitCode != 0)
            return {false, QStringLiteral("cannot stop the timer %1.timer: %2")
                               .arg(unit, ran.output.isEmpty() ? QStringLiteral("systemctl failed")
                                                               : ran.output.section('\n', 0, 0))};
        return {true, QStringLiteral("stopped the timer %1.timer").arg(unit)};
    };
    return call;
}

// Shared by the blocking and the event loop path, so both set up the same timer.
TransientTimer takeoverEndTimer(const QString &sitePath,
                                const QString &takeoverName,
                                const QDateTime &end,
                                const QStringList &applyCommand)
{
    TransientTimer timer;
    timer.unit = takeoverUnitName(sitePath, takeoverName);
    timer.when = end;
    timer.userManager = useUserManager();
    timer.command = applyCommand;
    return timer;
}

} // namespace

TimerResult startTransientTimer(const TransientTimer &timer)
{
    return runNow(startCall(timer));
}

TimerResult stopTransientTimer(const QString &unit, bool userManager)
{
    return runNow(stopCall(unit, userManager));
}

QStringList siteApplyCommand(const QString &program,
                             const QString &sitePath,
                             const QString &codePage,
                             const QString &siteEncoding,
                             const QString &statePath)
{
    // Options go before the "apply" word and its site. The optional ones are left out when empty
    // rather than passed with an empty value.
    QStringList command{program, QStringLiteral("--wait"), QStringLiteral("--codepage"), codePage};
    if (!siteEncoding.isEmpty())
        command << QStringLiteral("--site-encoding") << siteEncoding;
    // The service manager runs the command later and from another working directory, so the paths
    // must be absolute.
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
    // A takeover without an end needs no timer: that is a success with nothing to report.
    if (!end.isValid())
        return {true, {}};
    return startTransientTimer(takeoverEndTimer(sitePath, takeoverName, end, applyCommand));
}

TimerResult
cancelTakeoverEnd(const QString &sitePath, const QString &takeoverName, const QDateTime &end)
{
    // end only tells whether a timer was set up at all; the timer is found by its name.
    if (!end.isValid())
        return {true, {}};
    return stopTransientTimer(takeoverUnitName(sitePath, takeoverName), useUserManager());
}

ManagerRequest::ManagerRequest(QObject *parent)
    : QObject(parent)
{}

ManagerRequest::~ManagerRequest()
{
    // An answer nobody waits for any more: the manager has the request either way.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // Disconnected first, as the wait below can deliver finished() and would otherwise call
        // into an object being destroyed. The wait is kept to a second to hold up the caller no
        // longer than that.
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

// Returns null when there is no end and so nothing to ask; check for it before connecting to
// done().
ManagerRequest *ManagerRequest::arrangeTakeoverEnd(const QString &sitePath,
                                                   const QString &takeoverName,
                                                   const QDateTime &end,
                                                   const QStringList &applyCommand,
                                                   QObject *parent)
{
    return end.isValid()
               ? start(startCall(takeoverEndTimer(sitePath, takeoverName, end, applyCommand)),
                       parent)
               : nullptr;
}

// Null without a valid end, as in arrangeTakeoverEnd().
ManagerRequest *ManagerRequest::cancelTakeoverEnd(const QString &sitePath,
                                                  const QString &takeoverName,
                                                  const QDateTime &end,
                                                  QObject *parent)
{
    return end.isValid()
               ? start(stopCall(takeoverUnitName(sitePath, takeoverName), useUserManager()), parent)
               : nullptr;
}

// The request belongs to parent and does not delete itself once done; without a parent the caller
// has to delete it.
ManagerRequest *ManagerRequest::start(const ManagerCall &call, QObject *parent)
{
    auto *request = new ManagerRequest(parent);
    request->begin(call);
    return request;
}

void ManagerRequest::begin(const ManagerCall &call)
{
    // Whatever happens, done() comes from the event loop, after the caller connected to it.
    if (call.program.isEmpty()) {
        // The result is copied into the lambda because call may be gone by then. With this as
        // context, the shot is dropped if the request is destroyed first.
        QTimer::singleShot(0, this, [this, result = call.missing] { finish(result); });
        return;
    }
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // A copy for the handlers below, which outlive call.
    const auto read = call.read;
    connect(m_process, &QProcess::errorOccurred, this, [this, read](QProcess::ProcessError error) {
        // After a failed start QProcess sends no finished(), so the answer has to come from here.
        // A crash does send it and is left to the next handler, or it would be answered twice.
        if (error == QProcess::FailedToStart)
            finish(read(ManagerAnswer{}));
    });
    connect(m_process, &QProcess::finished, this, [this, read](int code, QProcess::ExitStatus how) {
        ManagerAnswer ran;
        ran.started = true;
        ran.exitCode = how == QProcess::NormalExit ? code : -1;
        ran.output = QString::fromLocal8Bit(m_process->readAll()).trimmed();
        finish(read(ran));
    });
    // One wait covers both start and end, where run() gives each its own.
    auto *giveUp = new QTimer(this);
    giveUp->setSingleShot(true);
    connect(giveUp, &QTimer::timeout, this, [this, read] {
        // Without this the killed process would still send finished(), and its handler would read
        // output from a request already answered.
        m_process->disconnect(this);
        m_process->kill();
        ManagerAnswer ran;
        // exitCode stays -1, so this reads as a failure with the text below as its reason, as in
        // run().
        ran.started = true;
        ran.output = QStringLiteral("no answer within %1 s").arg(ManagerWaitMs / 1000);
        finish(read(ran));
    });
    giveUp->start(ManagerWaitMs);
    m_process->start(call.program, call.arguments);
}

void ManagerRequest::finish(const TimerResult &result)
{
    // The first answer wins. The give-up timer is not stopped when the process ends, so on a
    // request that is still alive it fires later and its result is dropped here.
    if (m_finished)
        return;
    // Set before the signal, so that a slot running an event loop of its own cannot bring about a
    // second done().
    m_finished = true;
    Q_EMIT done(result);
}

} // namespace lanvor
