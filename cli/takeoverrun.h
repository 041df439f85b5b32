#pragma once

// The run a takeover and a restore share: the chosen doors' plans on every bus at once, the
// messages first (see messageFirstJobs()), with a progress line, a report and the state's
// records as for apply.

#include "sitecommands.h"

#include <QList>
#include <QString>

class QCommandLineParser;

namespace lanvor {

struct SiteDoorPlan;

// wanted: every door of the site as it is to be (indexed by the plans' doors). The exit status
// as runSiteJobs() gives it; 0 with nothing to send.
int runOnEveryBus(const QCommandLineParser &parser,
                  const SiteOptions &siteOptions,
                  const SiteFileOptions &options,
                  const LoadedSite &site,
                  const QList<SiteDoor> &wanted,
                  const QList<SiteDoorPlan> &plans,
                  const SiteFileRequest &request,
                  const QString &command);

// takeover SITE and restore SITE: see the manual.
int runTakeover(const QCommandLineParser &parser,
                const SiteOptions &siteOptions,
                const SiteFileOptions &options,
                const TakeoverOptions &takeoverOptions,
                const QStringList &positional,
                const SiteFileRequest &request);
int runRestore(const QCommandLineParser &parser,
               const SiteOptions &siteOptions,
               const SiteFileOptions &options,
               const TakeoverOptions &takeoverOptions,
               const QStringList &positional,
               const SiteFileRequest &request);

bool isTakeoverCommand(const QString &name);

} // namespace lanvor
