#pragma once

// The options of lanvorw6ctl's site commands and the readers of their values, shared by the runs
// on targets and the commands on a site file.

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QCommandLineParser;

namespace lanvor {

struct SiteOptions
{
    QCommandLineOption to{"to",
                          "Readers to set: HOST[:PORT]/CONTROLLERS/READERS, controllers 0-99 and "
                          "readers 0-8 as lists and ranges, e.g. 10.0.0.5/01-08/0,2 (repeatable).",
                          "TARGET"};
    QCommandLineOption targets{"targets", "A file of targets, one per line.", "FILE"};
    QCommandLineOption parallel{"parallel", "Buses at once with targets, 1-256 (default 16).", "N"};
    QCommandLineOption retry{"retry", "Reconnects of a failed bus, 0-100 (default 0).", "N"};
    QCommandLineOption report{"report", "Write one JSON object per reader to FILE.", "FILE"};

    QList<QCommandLineOption> all() const { return {to, targets, parallel, retry, report}; }
    bool anySet(const QCommandLineParser &parser) const;
};

struct SiteFileOptions
{
    QCommandLineOption state{"state", "Site commands: the state file (default SITE.state.json).",
                             "FILE"};
    QCommandLineOption siteEncoding{
        "site-encoding",
        "Site commands: the site file's code page when it has no BOM and is not UTF-8 "
        "(default: detected from its bytes, said on standard error).",
        "NAME"};
    QCommandLineOption all{"all", "apply: send every managed field, whatever the state says."};
    QCommandLineOption only{
        "only",
        "plan, apply: only the doors whose names match PATTERN (shell wildcards), the doors of "
        "group @GROUP (its name, case aside), or 'failed' for those whose last attempt failed or "
        "was interrupted (repeatable).",
        "PATTERN"};
    QCommandLineOption json{"json", "plan, state: one JSON object per door instead of text."};
    QCommandLineOption connectTimeout{
        "connect-timeout",
        "Give up a connection attempt after SECONDS (default 10 for site runs, apply and check; "
        "the system's own wait for a single reader).",
        "SECONDS"};
    QCommandLineOption redo{
        "redo", "Site runs: only the readers whose objects in REPORT are not ok.", "REPORT"};

    QCommandLineOption wait{
        "wait", "apply, takeover, restore: wait for another run of the site to end instead of "
                "refusing to start."};
    QCommandLineOption iconsAnywhere{
        "icons-anywhere",
        "Site commands: icon cells may name files outside the site file's folder."};

    QCommandLineOption csv{
        "csv",
        "state: write the site as built to FILE ('-': standard output), a sheet that reads back "
        "as a site file.",
        "FILE"};
    QCommandLineOption lang{
        "lang",
        "site-template, state --csv: the language of the sheet's header: en, zh_CN or zh_TW "
        "(default: the locale's).",
        "LANGUAGE"};
    QCommandLineOption newState{
        "new-state",
        "plan, apply: start SITE.state.json afresh although a state file beside it knows this "
        "site's readers."};

    QList<QCommandLineOption> list() const
    {
        return {state, siteEncoding, all,           only, json, connectTimeout,
                redo,  wait,         iconsAnywhere, csv,  lang, newState};
    }
};

// takeover and restore: what goes on the chosen doors for a while, and which takeover ends.
struct TakeoverOptions
{
    QCommandLineOption message{"message", "takeover: the message to show ('-' clears it).", "TEXT"};
    QCommandLineOption title{"title", "takeover: the title to show ('-' clears it).", "TEXT"};
    QCommandLineOption install{"install", "takeover: the install text ('-' clears it).", "TEXT"};
    QCommandLineOption icon{"icon", "takeover: the title icon to show.", "FILE"};
    QCommandLineOption forTime{
        "for", "takeover: end it after DURATION: 90s, 30m, 2h (default: until restored).",
        "DURATION"};
    QCommandLineOption until{
        "until", "takeover: end it at TIME: HH:MM (today), or YYYY-MM-DD HH:MM, local time.",
        "TIME"};
    QCommandLineOption name{
        "name", "takeover, restore: the takeover's name (default 'takeover'; restore: all).",
        "NAME"};

    QList<QCommandLineOption> list() const
    {
        return {message, title, install, icon, forTime, until, name};
    }
};

// The schedule beside a site: the moment plan, apply and state look at, and the schedule
// command's own.
struct ScheduleOptions
{
    QCommandLineOption at{"at",
                          "plan, apply, state: as at TIME: YYYY-MM-DD HH:MM, or HH:MM today, "
                          "local time (default: now).",
                          "TIME"};
    QCommandLineOption schedule{
        "schedule",
        "Site commands: the schedule file (default: the site's name with its extension replaced "
        "by .schedule.csv, when there is one).",
        "FILE"};
    QCommandLineOption days{"days", "schedule: the days of coming changes to list (default 7).",
                            "N"};
    // "schedule SITE --install": takeover's --install takes a text, so the schedule command's
    // switch goes by this name within (see parseArguments()).
    QCommandLineOption install{
        "install-timer", "schedule --install: install the timer that applies the site at each "
                         "change."};
    QCommandLineOption uninstall{"uninstall", "schedule: remove the site's timer."};
    QCommandLineOption user{"user", "schedule: the timer goes to the user's manager (default: the "
                                    "system's when run as root, else the user's)."};

    ScheduleOptions() { install.setFlags(QCommandLineOption::HiddenFromHelp); }

    QList<QCommandLineOption> list() const
    {
        return {at, schedule, days, install, uninstall, user};
    }
};

inline constexpr int DefaultSiteConnectTimeoutMs = 10000;

// nullopt when text is not a number of seconds from 0.001 to 3600.
std::optional<int> connectTimeoutMs(const QString &text);

// The readers of a report whose objects are not ok, as "HOST:PORT/CC/R" targets; an error text
// in *why when the report cannot be read. doors, when given, gets each one's door name beside it
// (empty for a report of targets).
std::optional<QStringList>
readersToRedo(const QString &reportPath, QString *why, QStringList *doors = nullptr);

} // namespace lanvor
