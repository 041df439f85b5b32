/*
 * Sends the plans of a takeover or a restore through the site scheduler and keeps the state's
 * records. The plans become jobs split into parts, so one door can appear twice; jobs.parts,
 * run.doors, recordDoors and linesSent are all indexed by the same bus and reader. As a door's
 * first part ends, its result becomes the starting record of the last part. Callbacks refer to
 * locals of runOnEveryBus(), which is sound because runSiteJobs() finishes before they go.
 */
#include "takeoverrun.h"

#include "clierrors.h"
#include "siterun.h"
#include "trafficoutput.h"

#include "dispatch/siteplan.h"
#include "dispatch/siterecordwriter.h"
#include "dispatch/sitetakeover.h"
#include "protocol/trafficlog.h"

#include <QCommandLineParser>
#include <QHash>

#include <cstdio>

namespace lanvor {

bool isTakeoverCommand(const QString &name)
{
    return name == QLatin1String("takeover") || name == QLatin1String("restore");
}

int runOnEveryBus(const QCommandLineParser &parser,
                  const SiteOptions &siteOptions,
                  const SiteFileOptions &options,
                  const LoadedSite &site,
                  const QList<SiteDoor> &wanted,
                  const QList<SiteDoorPlan> &plans,
                  const SiteFileRequest &request,
                  const QString &command)
{
    SiteRun run;
    if (const int status = readSiteRunOptions(parser, siteOptions, options, request, command, run))
        return status;

    const MessageFirstJobs jobs = messageFirstJobs(wanted, plans);
    run.jobs = jobs.jobs;
    // Every bus at once: only the descriptors this process may open bound it (runSiteJobs()
    // says so when they do).
    run.parallel = std::max(1, int(run.jobs.size()));
    for (const QList<SiteRunPart> &bus : jobs.parts) {
        QStringList names;
        for (const SiteRunPart &part : bus) {
            names.append(wanted[part.door].name);
            // One split door is enough to change the unit for the whole run: ten doors of which
            // two are split count as 12 door parts.
            if (!part.lastPart)
                run.unitName = QStringLiteral("door parts (messages first)");
        }
        run.doors.append(names);
    }
    // Tested before the dry run, so with nothing to send both kinds of run print the summary to
    // standard error and return 0.
    if (run.jobs.isEmpty()) {
        std::fputs(qUtf8Printable(planSummary(plans, int(site.file.doors.size())) + '\n'), stderr);
        return 0;
    }
    if (request.dryRun) {
        return writeOut(dryRunText(run)) ? 0 : 1;
    }
    if (const int status = readySiteRun(parser, request, site.statePath, run))
        return status;

    // Each part's door, its plan and the record before it; a door's later part starts from
    // what its first made true, handed on as the first ends.
    QList<QList<SiteRecordDoor>> recordDoors;
    QHash<int, std::pair<int, int>> lastPartOf; // door → its last part's bus and reader
    for (int bus = 0; bus < jobs.parts.size(); ++bus) {
        QList<SiteRecordDoor> doors;
        for (int reader = 0; reader < jobs.parts[bus].size(); ++reader) {
            const SiteRunPart &part = jobs.parts[bus][reader];
            const SiteReaderState *known = site.state.reader(wanted[part.door]);
            // A reader with no record yet starts from an empty state.
            doors.append({wanted[part.door], part.plan, known ? *known : SiteReaderState()});
            if (part.lastPart)
                lastPartOf.insert(part.door, {bus, reader});
        }
        recordDoors.append(doors);
    }
    // Shaped like the jobs, one zero for each reader, so that lineSent can index it without a
    // check.
    QList<QList<int>> linesSent;
    for (const BusJob &job : std::as_const(run.jobs))
        linesSent.append(QList<int>(job.readers.size(), 0));
    run.lineSent = [&linesSent](int bus, int reader, int line) {
        // line counts from 0, so index 4 means five lines sent. The maximum keeps the furthest
        // point reached if lines are sent again from an earlier one.
        linesSent[bus][reader] = qMax(linesSent[bus][reader], line + 1);
    };
    SiteRecordWriter records(site.statePath, recordDoors);
    run.records = &records;
    run.readerFinished = [&](const ReaderOutcome &outcome) {
        const SiteRunPart &part = jobs.parts[outcome.bus][outcome.reader];
        // Nothing follows a last part, so there is no record to hand on; the empty text lets the
        // run continue.
        if (part.lastPart)
            return QString();
        const SiteRecordDoor &first = recordDoors[outcome.bus][outcome.reader];
        const auto [bus, reader] = lastPartOf.value(part.door);
        // Built from both the acknowledged and the sent counts, as a part that broke off may have
        // lines that went out without being confirmed.
        records.setBefore(bus, reader,
                          recordAttempt(first.before, first.door, first.plan,
                                        outcome.linesAcknowledged,
                                        linesSent[outcome.bus][outcome.reader],
                                        attemptResult(outcome), outcome.error, outcome.finished));
        return QString();
    };
    int status = runSiteJobs(run);
    // Done after the run, when its records are written. A failure is printed but leaves the exit
    // status alone.
    if (const QString why = foldLargeStateJournal(site.statePath); !why.isEmpty())
        printError(QStringLiteral("the run's records stay in the journal: %1").arg(why));
    // A failed traffic log turns success into 1; a status that is already non-zero, such as 130
    // after SIGINT, is kept.
    if (status == 0 && request.traffic && !request.traffic->error().isEmpty())
        status = 1;
    return status;
}

} // namespace lanvor
