#pragma once

// A command that runs once at a set time without anything of ours waiting for it: a transient
// timer of the system's service manager (the system's when run as root, else the user's), made
// with systemd-run and stopped with systemctl. Where there is no manager (a container, CI) the
// caller is told so, with the command to run by hand.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

namespace lanvor {

// The first 12 hex digits of the SHA-256 of the site's absolute path: what every unit of the
// site is named by.
QString siteUnitHash(const QString &sitePath);

// "lanvorw6-takeover-HASH-NAME": HASH from the site's absolute path, NAME escaped as
// systemd-escape escapes a string, so that two sites or two takeovers never share a unit.
QString takeoverUnitName(const QString &sitePath, const QString &takeoverName);

// text as systemd-escape makes it fit a unit name: "/" as "-", and every byte that is not an
// ASCII letter, digit, ":", "_" or "." (nor a leading ".") as "\xNN".
QString systemdEscape(const QString &text);

struct TransientTimer
{
    QString unit;        // without ".timer"
    QDateTime when;      // local time, to the second
    QStringList command; // the program and its arguments
    bool userManager = true;

    // systemd-run's arguments: the manager, --on-calendar, --unit and the command.
    QStringList arguments() const;
    // The command as a shell would take it, quoted: what to run by hand.
    QString commandText() const;
};

struct TimerResult
{
    bool ok = false;
    QString message; // what was done, or why not and what to run instead
};

// Starts the timer with systemd-run (found on PATH).
TimerResult startTransientTimer(const TransientTimer &timer);
// Stops UNIT.timer with systemctl; a timer that is not there is no error.
TimerResult stopTransientTimer(const QString &unit, bool userManager);

// The manager a command run by this process goes to: the user's unless it runs as root.
bool useUserManager();

// lanvorw6ctl's apply of the site as the timer runs it: the same code page, file encoding and
// state as the run that arranged it, every path absolute. Empty encoding or state: the defaults.
QStringList siteApplyCommand(const QString &program,
                             const QString &sitePath,
                             const QString &codePage,
                             const QString &siteEncoding,
                             const QString &statePath);

// The end of a takeover comes without us: the manager runs applyCommand then, which no longer
// counts the takeover. A takeover without an end needs nothing (ok, no message).
TimerResult arrangeTakeoverEnd(const QString &sitePath,
                               const QString &takeoverName,
                               const QDateTime &end,
                               const QStringList &applyCommand);
// A takeover ended by hand: its timer is stopped (a takeover without an end had none).
TimerResult
cancelTakeoverEnd(const QString &sitePath, const QString &takeoverName, const QDateTime &end);

struct ManagerCall;

// The same two without waiting, for a window: the manager may take seconds to answer, or not
// answer at all. done() comes once from the event loop; nullptr when nothing needs asking (a
// takeover without an end). Deleting the request stops waiting for the answer.
class ManagerRequest : public QObject
{
    Q_OBJECT
public:
    static ManagerRequest *arrangeTakeoverEnd(const QString &sitePath,
                                              const QString &takeoverName,
                                              const QDateTime &end,
                                              const QStringList &applyCommand,
                                              QObject *parent);
    static ManagerRequest *cancelTakeoverEnd(const QString &sitePath,
                                             const QString &takeoverName,
                                             const QDateTime &end,
                                             QObject *parent);
    ~ManagerRequest() override;

Q_SIGNALS:
    void done(const lanvor::TimerResult &result);

private:
    explicit ManagerRequest(QObject *parent);
    static ManagerRequest *start(const ManagerCall &call, QObject *parent);
    void begin(const ManagerCall &call);
    void finish(const TimerResult &result);

    QProcess *m_process = nullptr;
    bool m_finished = false;
};

} // namespace lanvor
