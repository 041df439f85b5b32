#pragma once

// lanvorw6ctl on a site file: plan, apply, state and check. The reading, planning and the state
// live in the core; this only takes the options and prints.

#include "siteoptions.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QCommandLineParser;

namespace lanvor {

class TrafficOutput;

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

} // namespace lanvor
