#include "app/site/siteapply.h"

#include "app/site/sitesession.h"
#include "dispatch/doorwants.h"
#include "dispatch/siterecordwriter.h"
#include "dispatch/sitereport.h"
#include "dispatch/siterunlock.h"
#include "dispatch/trafficrecorder.h"
#include "dispatch/transienttimer.h"
#include "platform/openfiles.h"
#include "protocol/codepage.h"
#include "protocol/trafficlog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <utility>

namespace lanvor {

namespace {

QString runName(int run)
{
    static const QString names[] = {QStringLiteral("apply"), QStringLiteral("takeover"),
                                    QStringLiteral("restore")};
    return names[run];
}

} // namespace

SiteApply::SiteApply(SiteSession *session, TrafficRecorder *traffic, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_traffic(traffic)
{}

SiteApply::~SiteApply()
{
    delete m_scheduler;
    if (!m_records)
        return;
    // Every record queued so far is written first; then, closed midway (the program is
    // ending), the doors cut short are recorded as the writer's close() says.
    for (const SiteRecordWriter::Cut &cut : m_records->close())
        m_session->remember(m_plans[cut.bus][cut.reader].door, cut.record);
    if (m_running)
        foldLargeStateJournal(m_session->statePath());
}

bool SiteApply::isRunning() const
{
    return m_running;
}

void SiteApply::finish()
{
    m_running = false;
    m_lock.reset();
    Q_EMIT finished();
}

bool SiteApply::isCancelling() const
{
    return m_scheduler && m_scheduler->isStopping();
}

QList<int> SiteApply::queuedDoors() const
{
    QList<int> doors;
    for (const auto &bus : m_plans) {
        for (const SiteDoorPlan &plan : bus)
            doors.append(plan.door);
    }
    return doors;
}

int SiteApply::start(const QList<int> &doors)
{
    if (isRunning())
        return 0;
    m_run = Run::Apply;
    return begin(doors);
}

int SiteApply::startTakeover(const SiteTakeover &takeover)
{
    if (isRunning())
        return 0;
    m_run = Run::Takeover;
    m_takeover = takeover;
    return begin({});
}

int SiteApply::startRestore(const QStringList &names)
{
    if (isRunning())
        return 0;
    m_run = Run::Restore;
    m_restoreNames = names;
    return begin({});
}

QString SiteApply::recordTakeovers(QList<int> *doors)
{
    const QString path = m_session->takeoverPath();
    const SiteTakeovers recorded = readTakeovers(path);
    if (!recorded.ok())
        return tr("cannot read takeover file '%1': %2").arg(path, recorded.error);
    QList<SiteTakeover> list;
    QList<SiteTakeover> concerned;
    if (m_run == Run::Takeover) {
        // Taking over again under the same name replaces it, and resends it where it is missing.
        for (const SiteTakeover &takeover : recorded.list) {
            if (takeover.name != m_takeover.name)
                list.append(takeover);
        }
        recordBefore(m_takeover, recorded.list, m_session->state(), m_session->wireCodePage(),
                     siteNow());
        list.append(m_takeover);
        concerned.append(m_takeover);
    } else {
        const QDateTime now = siteNow();
        QStringList inForce;
        for (const SiteTakeover &takeover : recorded.list) {
            const bool ends = takeover.inForce(now) &&
                              (m_restoreNames.isEmpty() || m_restoreNames.contains(takeover.name));
            if (takeover.inForce(now))
                inForce.append(takeover.name);
            (ends ? concerned : list).append(takeover);
        }
        for (const QString &name : std::as_const(m_restoreNames)) {
            if (!inForce.contains(name))
                return inForce.isEmpty() ? tr("Takeover '%1' is not in force; none is.").arg(name)
                                         : tr("Takeover '%1' is not in force; in force: %2")
                                               .arg(name, inForce.join(QStringLiteral(", ")));
        }
        if (concerned.isEmpty())
            return tr("No takeover is in force.");
    }
    if (const QString error = replaceTakeovers(path, list); !error.isEmpty())
        return error;
    // As for a takeover the sender starts: its end comes without the window, the service
    // manager running the sender's apply then; one ended here has that timer stopped.
    // The manager is asked on the side: the doors need not wait for its answer, nor the window.
    const auto noteOf = [this](ManagerRequest *request) {
        if (!request)
            return;
        connect(request, &ManagerRequest::done, this, [this, request](const TimerResult &result) {
            request->deleteLater();
            if (result.ok)
                return;
            m_timerNote = result.message;
            Q_EMIT timerNoteChanged();
        });
    };
    if (m_run == Run::Takeover) {
        const QString sender =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("lanvorw6ctl"));
        noteOf(ManagerRequest::arrangeTakeoverEnd(
            m_session->path(), m_takeover.name, m_takeover.end,
            siteApplyCommand(sender, m_session->path(), m_session->wireCodePage(), {},
                             m_session->statePath()),
            this));
    } else {
        for (const SiteTakeover &takeover : std::as_const(concerned))
            noteOf(ManagerRequest::cancelTakeoverEnd(m_session->path(), takeover.name, takeover.end,
                                                     this));
    }
    if (!m_session->reloadState())
        return m_session->loadError();
    if (m_run != Run::Takeover)
        m_session->endTakeovers(concerned);
    doors->clear();
    for (int i = 0; i < m_session->doors().size(); ++i) {
        const SiteDoor &door = m_session->doors()[i];
        if (std::any_of(concerned.cbegin(), concerned.cend(),
                        [&door](const SiteTakeover &t) { return t.covers(door); }))
            doors->append(i);
    }
    return {};
}

void SiteApply::orderMessagesFirst()
{
    QList<SiteDoor> doors = m_session->doors();
    QList<SiteDoorPlan> plans;
    QHash<int, SiteReaderState> before;
    for (int bus = 0; bus < m_plans.size(); ++bus) {
        for (int reader = 0; reader < m_plans[bus].size(); ++reader) {
            const int door = m_plans[bus][reader].door;
            plans.append(m_plans[bus][reader]);
            doors[door] = m_wanted[bus][reader];
            before.insert(door, m_before[bus][reader]);
        }
    }
    const MessageFirstJobs run = messageFirstJobs(doors, plans);
    m_jobs = run.jobs;
    m_plans.clear();
    m_wanted.clear();
    m_before.clear();
    m_nextPart.clear();
    m_busLeftMs.clear();
    m_total = 0;
    for (const QList<SiteRunPart> &bus : run.parts) {
        m_plans.emplaceBack();
        m_wanted.emplaceBack();
        m_before.emplaceBack();
        m_nextPart.emplaceBack();
        m_busLeftMs.append(0);
        for (const SiteRunPart &part : bus) {
            // An earlier part of the same door leads to this one.
            for (int earlier = 0; earlier < m_plans.last().size(); ++earlier) {
                if (m_plans.last()[earlier].door == part.door && m_nextPart.last()[earlier] < 0 &&
                    !bus[earlier].lastPart)
                    m_nextPart.last()[earlier] = int(m_plans.last().size());
            }
            SiteDoorPlan plan = part.plan;
            plan.door = part.door;
            m_plans.last().append(plan);
            m_wanted.last().append(doors[part.door]);
            m_before.last().append(before.value(part.door));
            m_nextPart.last().append(-1);
            m_busLeftMs.last() += plan.plan.durationMs() + ReaderGapMs;
            if (part.lastPart)
                ++m_total;
        }
    }
}

int SiteApply::begin(const QList<int> &doors)
{
    m_startError.clear();
    m_timerNote.clear();
    if (isRunning() || !m_session->isUsable())
        return 0;
    m_jobs.clear();
    m_plans.clear();
    m_before.clear();
    m_wanted.clear();
    m_nextPart.clear();
    m_partFailed.clear();
    m_busLeftMs.clear();
    m_writeError.clear();
    m_total = m_set = m_failed = m_notStarted = 0;
    m_codePage = std::make_unique<CodePage>(m_session->wireCodePage());

    // One run of the site at a time, here or from lanvorw6ctl; the plan is made from what the
    // last run left, read once the lock is ours.
    m_lock = std::make_unique<SiteRunLock>(m_session->statePath());
    m_startError =
        m_lock->acquire(runName(int(m_run)), QFileInfo(m_session->path()).fileName(), false);
    if (m_startError.isEmpty() && !m_session->reloadState())
        m_startError = m_session->loadError();
    QList<int> chosen = doors;
    if (m_startError.isEmpty() && m_run != Run::Apply)
        m_startError = recordTakeovers(&chosen);
    if (!m_startError.isEmpty()) {
        m_lock.reset();
        return 0;
    }

    // The doors of each bus in the order of the file, the buses in the order each first appears,
    // as lanvorw6ctl apply groups them.
    QList<int> ordered = chosen;
    std::sort(ordered.begin(), ordered.end());
    ordered.erase(std::unique(ordered.begin(), ordered.end()), ordered.end());
    QHash<QString, int> busIndex;
    for (int index : std::as_const(ordered)) {
        // What the door wants as planned is what its record says went out.
        const SiteDoor wanted = m_session->wantedDoor(index);
        const SiteDoorPlan plan = planDoor(wanted, index, m_session->readerState(index), false);
        if (plan.isEmpty())
            continue;
        const SiteDoor &door = m_session->doors()[index];
        const QString bus = door.busKey();
        auto found = busIndex.constFind(bus);
        if (found == busIndex.cend()) {
            found = busIndex.insert(bus, int(m_jobs.size()));
            m_jobs.append(BusJob{door.host, door.port, {}});
            m_plans.append(QList<SiteDoorPlan>());
            m_before.append(QList<SiteReaderState>());
            m_wanted.append(QList<SiteDoor>());
            m_nextPart.append(QList<int>());
            m_busLeftMs.append(0);
        }
        m_jobs[*found].readers.append({plan.plan.address, plan.plan});
        m_plans[*found].append(plan);
        const SiteReaderState *known = m_session->readerState(index);
        m_before[*found].append(known ? *known : SiteReaderState());
        m_wanted[*found].append(wanted);
        m_nextPart[*found].append(-1);
        m_busLeftMs[*found] += plan.plan.durationMs() + ReaderGapMs;
        ++m_total;
    }
    if (m_total == 0) {
        m_lock.reset();
        return 0;
    }
    if (m_run != Run::Apply)
        orderMessagesFirst();
    // No record, no send.
    m_startError = checkCanRecord(m_session->statePath(), m_total);
    if (!m_startError.isEmpty()) {
        m_lock.reset();
        m_plans.clear();
        m_total = 0;
        return 0;
    }

    m_report.close();
    m_report.setFileName(m_session->reportPath());
    if (!m_report.open(QIODevice::WriteOnly | QIODevice::Truncate))
        m_writeError =
            tr("cannot write report '%1': %2").arg(m_report.fileName(), m_report.errorString());

    delete m_scheduler;
    m_scheduler = new SiteScheduler(this);
    // A takeover or a restore goes to every bus at once, as far as open files allow: a bus
    // holds a socket and, while its name is looked up, one more; a few stay for the records.
    constexpr int DescriptorsPerBus = 2;
    constexpr int SpareDescriptors = 8;
    m_scheduler->setParallel(
        m_run == Run::Apply
            ? DefaultParallelBuses
            : qMin(int(m_jobs.size()), (openFilesLeft() - SpareDescriptors) / DescriptorsPerBus));
    m_scheduler->setConnectTimeout(m_connectTimeoutMs);
    m_scheduler->setPaceScale(m_paceScale);
    connect(m_scheduler, &SiteScheduler::lineSent, this, &SiteApply::onLineSent);
    connect(m_scheduler, &SiteScheduler::readerFinished, this, &SiteApply::onReaderFinished);
    QList<QList<SiteRecordDoor>> recordDoors;
    for (int bus = 0; bus < m_plans.size(); ++bus) {
        QList<SiteRecordDoor> doors;
        for (int reader = 0; reader < m_plans[bus].size(); ++reader)
            doors.append({m_wanted[bus][reader], m_plans[bus][reader], m_before[bus][reader]});
        recordDoors.append(doors);
    }
    // The last run's writer has nothing left to write: its run finished once it had.
    m_records = std::make_unique<SiteRecordWriter>(m_session->statePath(), std::move(recordDoors));
    m_records->attach(m_scheduler);
    connect(m_records.get(), &SiteRecordWriter::failed, this, [this](const QString &error) {
        onWritten(error);
        // No record, no further sends.
        cancel();
    });
    // finished() once every record is on disk and folded into the state.
    connect(m_records.get(), &SiteRecordWriter::drained, this, &SiteApply::finish);
    connect(m_scheduler, &SiteScheduler::finished, this, [this] {
        m_report.close();
        m_records->drain(true);
    });
    m_clock.start();
    m_lastOutcomeMs = 0;
    m_running = true;
    m_scheduler->start(m_jobs);
    if (!m_scheduler->isRunning())
        QMetaObject::invokeMethod(this, &SiteApply::finish, Qt::QueuedConnection);
    return m_total;
}

void SiteApply::cancel()
{
    if (m_scheduler)
        m_scheduler->stop();
}

void SiteApply::onWritten(const QString &error)
{
    if (m_writeError.isEmpty())
        m_writeError = error;
}

qint64 SiteApply::leftMs() const
{
    // The longest bus, or all the work spread over the buses that may run at once, whichever
    // is more; the doors under way have had the time since the last one ended.
    qint64 longest = 0;
    qint64 sum = 0;
    for (qint64 left : m_busLeftMs) {
        const qint64 bus = qMax<qint64>(0, left - ReaderGapMs);
        longest = qMax(longest, bus);
        sum += bus;
    }
    const qint64 planned = qMax(longest, sum / DefaultParallelBuses);
    const qint64 running = m_clock.isValid() ? m_clock.elapsed() - m_lastOutcomeMs : 0;
    return qMax<qint64>(0, qint64(double(planned) * m_paceScale) - running);
}

void SiteApply::onLineSent(int bus, int reader, int line)
{
    const SiteDoorPlan &plan = m_plans[bus][reader];
    if (line == 0)
        Q_EMIT doorStarted(plan.door);
    if (m_traffic) {
        const BusJob &job = m_jobs[bus];
        LogEntry entry = logEntryFor(job.readers[reader].plan, line, job.host, job.port);
        entry.door = m_session->doors()[plan.door].name;
        m_traffic->record(entry, m_codePage->isValid() ? m_codePage.get() : nullptr);
    }
}

void SiteApply::onReaderFinished(const ReaderOutcome &outcome)
{
    const SiteDoorPlan &plan = m_plans[outcome.bus][outcome.reader];
    const SiteDoor &door = m_wanted[outcome.bus][outcome.reader];
    const SiteReaderState record = m_records->finish(outcome);
    m_session->remember(plan.door, record);
    // A door sent in parts ends with its last: the next starts from what this one recorded.
    if (const int next = m_nextPart[outcome.bus][outcome.reader]; next >= 0) {
        m_before[outcome.bus][next] = record;
        m_records->setBefore(outcome.bus, next, record);
        if (outcome.result == ReaderOutcome::Result::Failed)
            m_partFailed.append(plan.door);
        m_busLeftMs[outcome.bus] -= plan.plan.durationMs() + ReaderGapMs;
        m_lastOutcomeMs = m_clock.elapsed();
        return;
    }
    ReaderOutcome::Result result = outcome.result;
    if (result == ReaderOutcome::Result::NotStarted && m_partFailed.contains(plan.door))
        result = ReaderOutcome::Result::Failed;
    if (m_report.isOpen()) {
        const QByteArray line = readerReportLine(outcome, runName(int(m_run)), door.name);
        if ((m_report.write(line) != line.size() || !m_report.flush()) && m_writeError.isEmpty())
            m_writeError =
                tr("cannot write report '%1': %2").arg(m_report.fileName(), m_report.errorString());
    }
    m_busLeftMs[outcome.bus] -= plan.plan.durationMs() + ReaderGapMs;
    m_lastOutcomeMs = m_clock.elapsed();
    switch (result) {
    case ReaderOutcome::Result::Set:
        ++m_set;
        break;
    case ReaderOutcome::Result::Failed:
        ++m_failed;
        break;
    case ReaderOutcome::Result::NotStarted:
        ++m_notStarted;
        break;
    }
    Q_EMIT doorFinished(plan.door, outcome);
}

} // namespace lanvor
