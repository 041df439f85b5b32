#pragma once

// lanvorw6ctl on a site file: plan, apply, state and check. The reading, planning and the state
// live in the core; this only takes the options and prints.

#include "siteoptions.h"

#include "dispatch/doorwants.h"
#include "dispatch/sitestate.h"
#include "dispatch/sitetakeover.h"
#include "protocol/sitefile.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>

class QCommandLineParser;

namespace lanvor {

class SiteScheduleAt;
class TrafficOutput;
struct SiteRun;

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

bool isSiteFileCommand(const QString &name);

struct SiteFileRequest
{
    // restore: the takeovers it ends, which no longer count for what the doors want
    QStringList takeoversEnding;
    QString codePage;        // of the wire
    std::optional<int> mode; // --mode
    QString portText;        // --port; empty: 5001
    bool replace = false;
    bool dryRun = false;
    const char *usage = "";
    TrafficOutput *traffic = nullptr;
};

// Everything a site command needs from the file, read and checked whole; with the state, each
// door as it wants to be now (see doorWantsAt()).
struct LoadedSite
{
    SiteFile file;
    SiteState state;
    QString statePath;
    int status = 0; // non-zero: the command ends with it, its errors already printed
    // The state is new, and another beside it knows this site's readers (see sitehistory.h).
    QString historyElsewhere;
    QList<SiteTakeover> takeovers; // in force at now, less those the request ends
    // Those ended by the request or past their end: their doors get back what they showed before.
    QList<SiteTakeover> takeoversEnded;
    QDateTime now;                            // --at, else now
    std::shared_ptr<SiteScheduleAt> schedule; // the site's schedule at now, when it has one
    QString schedulePath;
    // Per door of file.doors, what governs each field, when a schedule or takeover is in force.
    QList<FieldGovernors> governors;
};

using TakeDoor = std::function<void(SiteDoor &&door, const SiteState &state)>;

QString statePathFor(const QCommandLineParser &parser,
                     const SiteFileOptions &options,
                     const QString &sitePath);

// Reads the state (withState) and then the site file, checked whole; takeDoor as in
// SiteReadOptions, with the state beside each door. With StateRecords::OnLookup, only the
// records of the site's doors are read (and checked), once the file is.
LoadedSite loadSite(const QCommandLineParser &parser,
                    const SiteFileOptions &options,
                    const QString &path,
                    const SiteFileRequest &request,
                    bool withState,
                    SiteReadOptions::WireText wireText,
                    const TakeDoor &takeDoor = {},
                    StateRecords records = StateRecords::All);

// "10.0.0.5:5001 01/1"
QString readerText(const SiteDoor &door);

// A site file's run before its jobs: its command, --report, --connect-timeout, --parallel and
// --retry; 0, or the exit status of the usage error already printed.
int readSiteRunOptions(const QCommandLineParser &parser,
                       const SiteOptions &siteOptions,
                       const SiteFileOptions &options,
                       const SiteFileRequest &request,
                       const QString &command,
                       SiteRun &run);
// Before a site file's run sends: the state can take its records and --log is open; 0, or the
// exit status of the error already printed.
int readySiteRun(const QCommandLineParser &parser,
                 const SiteFileRequest &request,
                 const QString &statePath,
                 SiteRun &run);

// Runs plan, apply, state or check and returns the exit status.
int runSiteFileCommand(const QCommandLineParser &parser,
                       const SiteOptions &siteOptions,
                       const SiteFileOptions &options,
                       const QStringList &positional,
                       const SiteFileRequest &request);

} // namespace lanvor
