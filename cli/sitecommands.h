#pragma once

// lanvorw6ctl on a site file: plan, apply, state and check. The reading, planning and the state
// live in the core; this only takes the options and prints.

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QCommandLineParser;

namespace lanvor {

struct SiteOptions;
class TrafficOutput;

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
        "plan, apply: only the doors whose names match PATTERN (shell wildcards), or 'failed' "
        "for those whose last attempt failed or was interrupted (repeatable).",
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
        "wait", "apply: wait for another run of the site to end instead of refusing to start."};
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

// A sheet's language: --lang, else the locale's (0 English, 1 Simplified, 2 Traditional
// Chinese); nullopt, the usage error printed, for a --lang it does not know.
std::optional<int>
sheetLanguage(const QCommandLineParser &parser, const SiteFileOptions &options, const char *usage);

// site-template [--lang L] FILE: a sheet to start a site from; --dry-run prints it.
int runSiteTemplate(const QCommandLineParser &parser,
                    const SiteFileOptions &options,
                    const QStringList &positional,
                    bool dryRun,
                    const char *usage);

inline constexpr int DefaultSiteConnectTimeoutMs = 10000;

// nullopt when text is not a number of seconds from 0.001 to 3600.
std::optional<int> connectTimeoutMs(const QString &text);

bool isSiteFileCommand(const QString &name);

struct SiteFileRequest
{
    QString codePage;        // of the wire
    std::optional<int> mode; // --mode
    QString portText;        // --port; empty: 5001
    bool replace = false;
    bool dryRun = false;
    const char *usage = "";
    TrafficOutput *traffic = nullptr;
};

// Runs plan, apply, state or check and returns the exit status.
int runSiteFileCommand(const QCommandLineParser &parser,
                       const SiteOptions &siteOptions,
                       const SiteFileOptions &options,
                       const QStringList &positional,
                       const SiteFileRequest &request);

// The readers of a report whose objects are not ok, as "HOST:PORT/CC/R" targets; an error text
// in *why when the report cannot be read. doors, when given, gets each one's door name beside it
// (empty for a report of targets).
std::optional<QStringList>
readersToRedo(const QString &reportPath, QString *why, QStringList *doors = nullptr);

} // namespace lanvor
