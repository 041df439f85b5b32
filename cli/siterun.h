#pragma once

// lanvorw6ctl on a whole site: the options that name many readers, and the run that sets them
// all through the site scheduler, with a progress line, a summary and a report.

#include "siteoptions.h"

#include "dispatch/sitescheduler.h"
#include "dispatch/sitetargets.h"

#include <QCommandLineOption>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QCommandLineParser;

namespace lanvor {

class SiteRecordWriter;
class TrafficOutput;

struct SiteRequest
{
    QString command;  // "title", "icon", ...
    QString argument; // the text or the icon file; empty for commands without one
    QByteArray text;  // argument in the wire's code page
    int mode = 0;
    QString defaultPortText;          // --port, else the remembered port
    bool singleReaderOptions = false; // --host, --controller or --reader was given
    bool dryRun = false;
    const char *usage = "";
    TrafficOutput *traffic = nullptr; // --log and -v; opened before any line goes
    int connectTimeoutMs = 0;
    QString redoReport; // --redo: the readers of this report that were not set
};

// What a run needs once its readers are known: the jobs and where the report goes.
struct SiteRun
{
    QList<BusJob> jobs;
    int parallel = DefaultParallelBuses;
    int retries = 0;
    int connectTimeoutMs = 0; // 0: the system's own wait
    QString command;
    QString reportPath;
    TrafficOutput *traffic = nullptr;
    // A site file's door names, per bus and reader, for the report, the log and the summary.
    QList<QStringList> doors;
    // Before a reader's first line: a text stops the run, that reader unsent (its record could
    // not be made).
    std::function<QString(int bus, int reader)> readerStarting;
    // Before the report has it: a text (its record could not be made) stops the run, exit 1.
    std::function<QString(const ReaderOutcome &)> readerFinished;
    std::function<void(int bus, int reader, int line)> lineSent;
    // Where a site file's doors are recorded, ahead of their lines and after their ends; a
    // record that cannot be written stops the run, exit 1. Its records are all written (or
    // failed) when runSiteJobs() returns.
    SiteRecordWriter *records = nullptr;

    // What the counts count when it is not doors or readers: a takeover's doors that go in two
    // parts are counted part by part.
    QString unitName;

    QString unit() const
    {
        if (!unitName.isEmpty())
            return unitName;
        return doors.isEmpty() ? QStringLiteral("readers") : QStringLiteral("doors");
    }
};

// The targets of a --targets file, read whole: nullopt, with why, when it cannot be read, is
// larger than the targets limit, has a bad line or names no readers.
std::optional<QList<SiteTarget>> readTargetsFile(const QString &fileName, QString *why);

// The addresses of host names (lower case), each looked up once, a few at a time; a name not
// found is left out.
QHash<QString, quint32> lookUpHostNames(const QStringList &names);

// Runs the jobs with a progress line on a terminal, a summary and a report; the exit status as
// runSite() gives it.
int runSiteJobs(const SiteRun &run);
// What --dry-run prints of a site file's run: "DOOR HOST:PORT LINE" for every line, in order.
QByteArray dryRunText(const SiteRun &run);
// --parallel and --retry into run: 0, or the exit status of a usage error already printed.
int readBusOptions(const QCommandLineParser &parser,
                   const SiteOptions &options,
                   SiteRun &run,
                   const char *usage);

// Runs the command on every target and returns the exit status: 0 every reader set, 1 any not
// set or the traffic log failed, 2 bad usage (nothing sent), 128 + the signal's number when
// stopped by SIGINT (130), SIGTERM (143) or SIGHUP (129).
int runSite(const QCommandLineParser &parser,
            const SiteOptions &options,
            const SiteRequest &request);

} // namespace lanvor
