#include "siterun.h"

#include "clierrors.h"
#include "iconinput.h"
#include "siteoptions.h"
#include "trafficoutput.h"

#include "sender.h"

#include "dispatch/siterecordwriter.h"
#include "dispatch/sitereport.h"
#include "dispatch/sitescheduler.h"
#include "dispatch/sitetargets.h"
#include "link/hostresolver.h"
#include "link/porttext.h"
#include "link/socketerrors.h"
#include "platform/openfiles.h"
#include "platform/plainfile.h"
#include "platform/unixsignals.h"
#include "protocol/actions.h"
#include "protocol/titleicon.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <unistd.h>

namespace lanvor {

namespace {

constexpr int MaxParallel = 256;
// A bus holds its socket, and an event descriptor while its host name is looked up; a few more
// stay free for the report, the log and the program's own.
constexpr int DescriptorsPerBus = 2;
constexpr int SpareDescriptors = 8;
constexpr int LookupsAtOnce = 16;
constexpr int MaxRetries = 100;
constexpr qint64 MaxTargetsFileBytes = 4 * 1024 * 1024;
constexpr int ExitBySignalBase = 128; // as a shell reports a program ended by the signal
// A first signal ends the run within two seconds, whatever the controllers do.
constexpr int SignalEndLimitMs = 1800;
static_assert(SignalEndLimitMs > StopGraceMs, "the scheduler's own end comes first");

// The same plan builders as a single run, so each reader gets exactly that run's lines.
ActionPlan commandPlan(const SiteRequest &request,
                       const Address &address,
                       const std::optional<TitleIcon> &icon)
{
    const QString &name = request.command;
    if (name == QLatin1String("mode"))
        return setModePlan(address, request.mode);
    if (name == QLatin1String("title"))
        return setTitlePlan(address, request.text, request.mode);
    if (name == QLatin1String("clear-title"))
        return clearTitlePlan(address, request.mode);
    if (name == QLatin1String("install"))
        return setInstallPlan(address, request.text);
    if (name == QLatin1String("clear-install"))
        return clearInstallPlan(address);
    if (name == QLatin1String("message"))
        return setMessagePlan(address, request.text);
    if (name == QLatin1String("clear-message"))
        return clearMessagePlan(address);
    if (name == QLatin1String("show"))
        return showMessagePlan(address, request.text);
    return titleIconPlan(address, request.mode, icon);
}

QString minutes(qint64 ms)
{
    const qint64 seconds = (ms + 500) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString readerName(const ReaderOutcome &outcome)
{
    return QStringLiteral("%1:%2 %3/%4")
        .arg(outcome.host)
        .arg(outcome.port)
        .arg(QString::fromLatin1(outcome.address.controller),
             QString::fromLatin1(outcome.address.reader));
}

QString doorOf(const SiteRun &run, const ReaderOutcome &outcome)
{
    return run.doors.value(outcome.bus).value(outcome.reader);
}

// A site file's door by its name, its reader beside it; a reader alone otherwise.
QString readerName(const SiteRun &run, const ReaderOutcome &outcome)
{
    const QString door = doorOf(run, outcome);
    return door.isEmpty() ? readerName(outcome)
                          : QStringLiteral("%1 (%2)").arg(door, readerName(outcome));
}

class SiteReporter
{
public:
    SiteReporter(const SiteRun &run, QFile *report)
        : m_run(run)
        , m_report(report)
        , m_onTerminal(::isatty(STDERR_FILENO) == 1)
    {
        for (const BusJob &job : run.jobs) {
            m_done.append(QList<bool>(job.readers.size(), false));
            m_total += int(job.readers.size());
            qint64 planned = 0;
            for (const ReaderJob &reader : job.readers)
                planned += reader.plan.durationMs() + ReaderGapMs;
            m_busLeftMs.append(planned);
        }
        m_clock.start();
    }

    bool onTerminal() const { return m_onTerminal; }
    // A signal asked the run to end: no time is left to guess, the counts wind down.
    void stopping()
    {
        m_stopping = true;
        showProgress();
    }

    void add(const ReaderOutcome &outcome)
    {
        m_done[outcome.bus][outcome.reader] = true;
        m_lastOutcomeMs = m_clock.elapsed();
        const ReaderJob &job = m_run.jobs[outcome.bus].readers[outcome.reader];
        m_busLeftMs[outcome.bus] -= job.plan.durationMs() + ReaderGapMs;
        switch (outcome.result) {
        case ReaderOutcome::Result::Set:
            ++m_set;
            break;
        case ReaderOutcome::Result::Failed:
            m_failures.append(outcome);
            m_lastFailedDoor = doorOf(m_run, outcome);
            break;
        case ReaderOutcome::Result::NotStarted:
            ++m_notStarted;
            break;
        }
        if (m_report) {
            const QByteArray line =
                readerReportLine(outcome, m_run.command, doorOf(m_run, outcome));
            if (m_report->write(line) != line.size() || !m_report->flush())
                m_reportError = m_report->errorString();
        }
        showProgress();
    }

    // Readers the scheduler never got to report (a second SIGINT ends the run at once).
    void addMissing()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int bus = 0; bus < m_run.jobs.size(); ++bus) {
            const BusJob &job = m_run.jobs[bus];
            for (int reader = 0; reader < job.readers.size(); ++reader) {
                if (m_done[bus][reader])
                    continue;
                ReaderOutcome outcome;
                outcome.bus = bus;
                outcome.reader = reader;
                outcome.host = job.host;
                outcome.port = job.port;
                outcome.address = job.readers[reader].address;
                outcome.error = QStringLiteral("interrupted");
                outcome.finished = now;
                add(outcome);
            }
        }
    }

    void showProgress()
    {
        if (!m_onTerminal)
            return;
        const qint64 elapsed = m_clock.elapsed();
        // The readers under way have had the time since the last one finished.
        const QString left =
            minutes(qMax<qint64>(0, plannedLeftMs() - (elapsed - m_lastOutcomeMs)));
        // As the summary counts them: a reader a stop never reached is not started, not failed.
        QString line = QStringLiteral("\r\x1b[K%1 of %2 %3 set, %4 failed")
                           .arg(m_set)
                           .arg(m_total)
                           .arg(m_run.unit())
                           .arg(m_failures.size());
        if (m_notStarted > 0 || m_stopping)
            line += QStringLiteral(", %1 not started").arg(m_notStarted);
        line += QStringLiteral(", %1 elapsed").arg(minutes(elapsed));
        line += m_stopping ? QStringLiteral(" (stopping)")
                           : QStringLiteral(", about %1 left").arg(left);
        if (!m_lastFailedDoor.isEmpty())
            line += QStringLiteral(" (last failed: %1)").arg(m_lastFailedDoor);
        std::fputs(qPrintable(line), stderr);
        std::fflush(stderr);
    }

    // The summary on standard error; returns whether every reader was set.
    bool summarise()
    {
        if (m_onTerminal)
            std::fputs("\r\x1b[K", stderr);
        QString text = QStringLiteral("%1 of %2 %4 set; %3 failed")
                           .arg(m_set)
                           .arg(m_total)
                           .arg(m_failures.size())
                           .arg(m_run.unit());
        if (m_notStarted > 0)
            text += QStringLiteral("; %1 not started (interrupted)").arg(m_notStarted);
        text += QLatin1Char('\n');
        std::sort(m_failures.begin(), m_failures.end(), [](const auto &a, const auto &b) {
            return std::pair(a.bus, a.reader) < std::pair(b.bus, b.reader);
        });
        for (const ReaderOutcome &failure : std::as_const(m_failures))
            text += QStringLiteral("  %1: %2\n")
                        .arg(readerName(m_run, failure), siteFailureText(failure.error));
        std::fputs(qPrintable(text), stderr);
        if (!m_reportError.isEmpty()) {
            printError(QStringLiteral("cannot write report '%1': %2")
                           .arg(m_run.reportPath, m_reportError));
        }
        return m_set == m_total && m_reportError.isEmpty();
    }

private:
    // What the pacing alone still needs: the longest bus, or all the work spread over the
    // buses that may run at once, whichever is more.
    qint64 plannedLeftMs() const
    {
        qint64 longest = 0;
        qint64 sum = 0;
        for (qint64 left : m_busLeftMs) {
            const qint64 bus = qMax<qint64>(0, left - ReaderGapMs);
            longest = qMax(longest, bus);
            sum += bus;
        }
        return qMax(longest, sum / m_run.parallel);
    }

    const SiteRun &m_run;
    QFile *m_report;
    bool m_onTerminal;
    QList<QList<bool>> m_done;
    QList<qint64> m_busLeftMs; // planned pauses and gaps of the readers not yet finished
    QList<ReaderOutcome> m_failures;
    QString m_lastFailedDoor;
    QElapsedTimer m_clock;
    qint64 m_lastOutcomeMs = 0;
    QString m_reportError;
    int m_total = 0;
    int m_set = 0;
    int m_notStarted = 0;
    bool m_stopping = false;
};

// No more buses at once than this process has descriptors for, so that a low limit (ulimit -n)
// makes the run slower rather than failing readers with "Can't create new socket".
int parallelForOpenFiles(const SiteRun &run)
{
    const int wanted = int(std::min<qsizetype>(run.parallel, run.jobs.size()));
    const int left = openFilesLeft();
    const int fit = std::max(1, (left - SpareDescriptors) / DescriptorsPerBus);
    if (fit >= wanted)
        return run.parallel;
    printError(QStringLiteral("%1 buses at once, not %2: only %3 more files may be open "
                              "(ulimit -n)")
                   .arg(fit)
                   .arg(wanted)
                   .arg(left));
    return fit;
}

// The addresses of the host names among the targets, looked up before any bus starts so that a
// name and an address of one controller make one bus. A name not found is left out: its bus
// fails with the lookup's error when it connects.
QHash<QString, quint32> lookUpNames(const QList<SiteTarget> &targets)
{
    QStringList names;
    for (const SiteTarget &target : targets) {
        const QString name = target.host.toLower();
        if (!numericIPv4Address(name) && !isAddressLiteral(name) && !names.contains(name))
            names.append(name);
    }
    return lookUpHostNames(names);
}

} // namespace

QHash<QString, quint32> lookUpHostNames(const QStringList &names)
{
    QHash<QString, quint32> addresses;
    if (names.isEmpty())
        return addresses;
    HostResolver *resolver = systemHostResolver();
    QEventLoop loop;
    qsizetype next = 0;
    int pending = 0;
    // A few at a time: each lookup under way holds a descriptor and a thread.
    std::function<void()> startMore = [&] {
        while (pending < LookupsAtOnce && next < names.size()) {
            const QString name = names[next++];
            ++pending;
            resolver->lookup(name, &loop, [&, name](const HostLookupResult &result) {
                if (result.address)
                    addresses.insert(name, *result.address);
                --pending;
                startMore();
                if (pending == 0)
                    loop.quit();
            });
        }
    };
    startMore();
    loop.exec();
    return addresses;
}

int readBusOptions(const QCommandLineParser &parser,
                   const SiteOptions &options,
                   SiteRun &run,
                   const char *usage)
{
    if (parser.isSet(options.parallel)) {
        const auto value = countOption(parser.value(options.parallel), 1, MaxParallel);
        if (!value)
            return usageError(QStringLiteral("--parallel takes 1 to %1").arg(MaxParallel), usage);
        run.parallel = *value;
    }
    if (parser.isSet(options.retry)) {
        const auto value = countOption(parser.value(options.retry), 0, MaxRetries);
        if (!value)
            return usageError(QStringLiteral("--retry takes 0 to %1").arg(MaxRetries), usage);
        run.retries = *value;
    }
    return 0;
}

std::optional<QList<SiteTarget>> readTargetsFile(const QString &fileName, QString *why)
{
    QFile file;
    QString unread;
    if (!openPlainFile(file, fileName, O_RDONLY, &unread)) {
        *why = QStringLiteral("cannot read targets file '%1': %2").arg(fileName, unread);
        return std::nullopt;
    }
    const QByteArray bytes = readAtMost(file, MaxTargetsFileBytes);
    if (bytes.size() > MaxTargetsFileBytes) {
        *why = QStringLiteral("targets file '%1' is larger than %2 bytes")
                   .arg(fileName)
                   .arg(MaxTargetsFileBytes);
        return std::nullopt;
    }
    const SiteTargetFile parsed = parseSiteTargetLines(QString::fromUtf8(bytes), fileName);
    if (!parsed.error.isEmpty()) {
        *why = parsed.error;
        return std::nullopt;
    }
    // An empty file is more likely a mistake upstream than a wish to set nothing.
    if (parsed.targets.isEmpty()) {
        *why = QStringLiteral("targets file '%1' names no readers").arg(fileName);
        return std::nullopt;
    }
    return parsed.targets;
}

QByteArray dryRunText(const SiteRun &run)
{
    QByteArray text;
    for (int b = 0; b < run.jobs.size(); ++b) {
        const BusJob &job = run.jobs[b];
        const QByteArray bus = QStringLiteral("%1:%2 ").arg(job.host).arg(job.port).toUtf8();
        for (int r = 0; r < job.readers.size(); ++r) {
            const QByteArray door = run.doors[b][r].toUtf8() + ' ';
            for (const PlannedLine &line : job.readers[r].plan.lines)
                text += door + bus + escapedLine(line.bytes) + '\n';
        }
    }
    return text;
}

int runSiteJobs(const SiteRun &run)
{
    std::optional<QFile> report;
    if (!run.reportPath.isEmpty()) {
        report.emplace();
        QString why;
        if (!openPlainFile(*report, run.reportPath, O_WRONLY | O_CREAT | O_TRUNC, &why))
            return inputError(
                QStringLiteral("cannot write report '%1': %2").arg(run.reportPath, why));
    }

    QEventLoop loop;
    SiteScheduler scheduler;
    scheduler.setParallel(parallelForOpenFiles(run));
    scheduler.setRetries(run.retries);
    scheduler.setConnectTimeout(run.connectTimeoutMs);
    SiteReporter reporter(run, report ? &*report : nullptr);

    // Every signal that asks a run to end gets the same orderly end, so the report is whole
    // whichever one a terminal, a service manager or a closed session sends.
    int stoppedBy = 0;
    UnixSignalWatcher interrupts({SIGINT, SIGTERM, SIGHUP});
    // The scheduler lets go of a controller that takes nothing well before this; should anything
    // still hold the run, it ends as a second signal would: a service manager's stop is bounded.
    QTimer signalLimit;
    signalLimit.setSingleShot(true);
    QObject::connect(&signalLimit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&interrupts, &UnixSignalWatcher::received, &loop, [&](int number) {
        // The first stops starting readers and lets the line in flight go; a second ends now.
        if (stoppedBy != 0) {
            loop.quit();
        } else {
            stoppedBy = number;
            signalLimit.start(SignalEndLimitMs);
        }
        reporter.stopping();
        scheduler.stop();
    });
    QString recordError;
    if (run.readerStarting) {
        scheduler.setReaderGate([&run, &recordError](int bus, int reader) {
            const QString error = run.readerStarting(bus, reader);
            if (!error.isEmpty() && recordError.isEmpty()) {
                recordError = error;
                printError(error);
            }
            return error;
        });
    }
    if (run.records) {
        run.records->attach(&scheduler);
        QObject::connect(run.records, &SiteRecordWriter::failed, &loop,
                         [&recordError, &scheduler](const QString &error) {
                             // No record, no further sends: the state would not know of them.
                             if (recordError.isEmpty()) {
                                 recordError = error;
                                 printError(error);
                             }
                             scheduler.stop();
                         });
        QObject::connect(run.records, &SiteRecordWriter::drained, &loop, &QEventLoop::quit);
    }
    QObject::connect(&scheduler, &SiteScheduler::readerFinished, &loop,
                     [&reporter, &run, &recordError, &scheduler](const ReaderOutcome &outcome) {
                         if (run.records)
                             run.records->finish(outcome);
                         if (run.readerFinished) {
                             const QString error = run.readerFinished(outcome);
                             // No record, no further sends: the state would not know of them.
                             if (!error.isEmpty() && recordError.isEmpty()) {
                                 recordError = error;
                                 printError(error);
                                 scheduler.stop();
                             }
                         }
                         reporter.add(outcome);
                     });
    // The run ends once its last records are synced.
    QObject::connect(&scheduler, &SiteScheduler::finished, &loop, [&run, &loop] {
        if (run.records)
            run.records->drain(false);
        else
            loop.quit();
    });
    if (run.traffic) {
        QObject::connect(
            &scheduler, &SiteScheduler::lineSent, &loop, [&run](int bus, int reader, int line) {
                const BusJob &job = run.jobs[bus];
                LogEntry entry = logEntryFor(job.readers[reader].plan, line, job.host, job.port);
                entry.door = run.doors.value(bus).value(reader);
                run.traffic->lineSent(entry);
            });
    }
    if (run.lineSent)
        QObject::connect(&scheduler, &SiteScheduler::lineSent, &loop, run.lineSent);
    QTimer ticker;
    if (reporter.onTerminal()) {
        QObject::connect(&ticker, &QTimer::timeout, &loop,
                         [&reporter] { reporter.showProgress(); });
        ticker.start(1000);
        reporter.showProgress();
    }

    scheduler.start(run.jobs);
    if (scheduler.isRunning())
        loop.exec();
    reporter.addMissing();
    const bool allSet = reporter.summarise();
    if (stoppedBy != 0)
        return ExitBySignalBase + stoppedBy;
    return allSet && recordError.isEmpty() ? 0 : 1;
}

int runSite(const QCommandLineParser &parser,
            const SiteOptions &options,
            const SiteRequest &request)
{
    const QStringList toTexts = parser.values(options.to);
    const QStringList files = parser.values(options.targets);
    const bool redo = !request.redoReport.isEmpty();
    if (redo && (!toTexts.isEmpty() || !files.isEmpty()))
        return usageError(
            QStringLiteral("--redo takes its readers from the report: no --to or --targets"),
            request.usage);
    if (toTexts.isEmpty() && files.isEmpty() && !redo)
        return usageError(
            QStringLiteral("--parallel, --retry and --report go with --to or --targets"),
            request.usage);
    if (request.singleReaderOptions) {
        return usageError(
            QStringLiteral("--host, --controller and --reader do not go with --to or --targets"),
            request.usage);
    }

    SiteRun run;
    run.command = request.command;
    run.reportPath = parser.value(options.report);
    if (const int status = readBusOptions(parser, options, run, request.usage))
        return status;

    // Every target is read before anything is sent: one bad target, and nothing goes.
    QList<SiteTarget> targets;
    if (redo) {
        QString why;
        const auto readers = readersToRedo(request.redoReport, &why);
        if (!readers)
            return inputError(why);
        if (readers->isEmpty()) {
            std::fputs(
                qUtf8Printable(QStringLiteral("nothing to redo: every reader in '%1' is ok\n")
                                   .arg(request.redoReport)),
                stderr);
            return 0;
        }
        for (const QString &reader : *readers) {
            const auto target = parseSiteTarget(reader, &why);
            if (!target)
                return inputError(
                    QStringLiteral("%1: bad reader '%2': %3").arg(request.redoReport, reader, why));
            targets.append(*target);
        }
    }
    for (const QString &text : toTexts) {
        QString why;
        const auto target = parseSiteTarget(text, &why);
        if (!target)
            return inputError(QStringLiteral("bad target '%1': %2").arg(text, why));
        targets.append(*target);
    }
    for (const QString &fileName : files) {
        QString why;
        const auto read = readTargetsFile(fileName, &why);
        if (!read)
            return inputError(why);
        targets += *read;
    }

    quint16 defaultPort = 0;
    if (std::any_of(targets.cbegin(), targets.cend(),
                    [](const SiteTarget &t) { return !t.port; })) {
        const auto port = textToInteger(request.defaultPortText);
        if (!port)
            return inputError(
                errorDisplayText(withPlainWords(notAnIntegerText(request.defaultPortText))));
        defaultPort = portFromInteger(*port);
    }

    // Read once for every reader. A site run sends nothing rather than the mode line alone.
    std::optional<TitleIcon> icon;
    if (request.command == QLatin1String("icon")) {
        const IconRead read = readIconForUpload(parser, request.argument);
        if (!read.usageError.isEmpty())
            return usageError(read.usageError, request.usage);
        if (!read.icon)
            return inputError(read.pictureError.isEmpty() ? read.openError : read.pictureError);
        icon = read.icon;
    }

    // A dry run asks no name service: its names are grouped as written.
    const QHash<QString, quint32> nameAddresses =
        request.dryRun ? QHash<QString, quint32>() : lookUpNames(targets);
    for (const SiteBusTargets &bus : groupSiteTargets(targets, defaultPort, nameAddresses)) {
        BusJob job{bus.host, bus.port, {}};
        job.readers.reserve(bus.readers.size());
        for (const auto &[controller, reader] : bus.readers) {
            const Address address{QByteArray::number(controller).rightJustified(2, '0'),
                                  QByteArray::number(reader)};
            job.readers.append({address, commandPlan(request, address, icon)});
        }
        run.jobs.append(job);
    }

    if (request.dryRun) {
        for (const BusJob &job : std::as_const(run.jobs)) {
            const QByteArray bus = QStringLiteral("%1:%2 ").arg(job.host).arg(job.port).toUtf8();
            for (const ReaderJob &reader : job.readers) {
                for (const PlannedLine &line : reader.plan.lines) {
                    if (!writeOut(bus + escapedLine(line.bytes) + '\n'))
                        return 1;
                }
            }
        }
        return 0;
    }
    if (request.traffic) {
        const QString logError = request.traffic->open(parser.value(QStringLiteral("log")),
                                                       parser.isSet(QStringLiteral("verbose")));
        if (!logError.isEmpty())
            return inputError(logError);
        run.traffic = request.traffic;
    }
    run.connectTimeoutMs = request.connectTimeoutMs;
    const int status = runSiteJobs(run);
    if (request.traffic && !request.traffic->error().isEmpty()) {
        printError(request.traffic->error());
        return status == 0 ? 1 : status;
    }
    return status;
}

} // namespace lanvor
