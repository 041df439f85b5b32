#pragma once

// lanvorw6ctl and a site's schedule: the moment plan, apply and state look at (--at), the
// schedule file they read (--schedule, else the one beside the site), and the schedule command
// (the coming changes; the timer units that apply the site at each).

#include "siteoptions.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QCommandLineParser;

namespace lanvor {

class SiteScheduleAt;
struct SiteFileRequest;
struct SiteReadOptions;

// --at as a moment (YYYY-MM-DD HH:MM[:SS], an ISO date-time with its offset, or HH:MM today,
// local time); now without it. nullopt, the usage error printed, for a text that is not one.
std::optional<QDateTime> siteMoment(const QCommandLineParser &parser, const char *usage);

// The schedule of the site at moment, read as the site is (read: the site's options), its errors
// printed; status non-zero then. No schedule file (and no --schedule): none, status 0.
struct LoadedSchedule
{
    std::shared_ptr<SiteScheduleAt> schedule;
    QString path;
    int status = 0;
};
LoadedSchedule loadSchedule(const QCommandLineParser &parser,
                            const QString &sitePath,
                            const SiteReadOptions &read,
                            const QDateTime &moment);

bool isScheduleCommand(const QString &name);

// parser.parse(arguments), where "schedule ... --install" is the schedule command's switch
// (--install-timer) rather than takeover's --install TEXT.
bool parseArguments(QCommandLineParser &parser, const QStringList &arguments);

// schedule SITE [--days N] | --install [--user] | --uninstall [--user]
int runSchedule(const QCommandLineParser &parser,
                const SiteFileOptions &options,
                const ScheduleOptions &scheduleOptions,
                const QStringList &positional,
                const SiteFileRequest &request);

} // namespace lanvor
