#include "app/site/siteapply.h"

#include "app/site/sitesession.h"
#include "dispatch/sitereport.h"
#include "dispatch/siterunlock.h"
#include "dispatch/trafficrecorder.h"
#include "protocol/codepage.h"
#include "protocol/trafficlog.h"

#include <QFileInfo>
#include <QHash>

#include <utility>

namespace lanvor {

SiteApply::SiteApply(SiteSession *session, TrafficRecorder *traffic, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_traffic(traffic)
{
    m_stateWriter = new QObject;
    m_stateWriter->moveToThread(&m_stateThread);
    connect(&m_stateThread, &QThread::finished, m_stateWriter, &QObject::deleteLater);
    m_stateThread.start();
}

SiteApply::~SiteApply()
{
    delete m_scheduler;
    // Every record queued so far is written first: the thread ends after the last of them.
    QMetaObject::invokeMethod(m_stateWriter, [] { QThread::currentThread()->quit(); });
    m_stateThread.wait();
    // Records still gathering for the writer go now, before the ones for the doors cut short.
    if (!m_queued.isEmpty())
        recordReaderUpdates(m_session->statePath(), std::exchange(m_queued, {}));
    if (!m_running)
        return;
    // Closed midway (the program is ending): a door whose lines had started may show either
    // value now, and its record must say so; one whose fields were recorded as going out but
    // had no line sent is put back as it was.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int bus = 0; bus < m_plans.size(); ++bus) {
        for (int reader = 0; reader < m_plans[bus].size(); ++reader) {
            const int sent = m_linesSent[bus][reader];
            const bool begun = m_begun[bus][reader].has_value();
            if (sent < 0 || (sent == 0 && !begun))
                continue;
            const SiteDoorPlan &plan = m_plans[bus][reader];
            const SiteDoor &door = m_session->doors()[plan.door];
            const SiteReaderState record =
                recordAttempt(m_before[bus][reader], door, plan, 0, sent,
                              QStringLiteral("interrupted"), QStringLiteral("interrupted"), now);
            m_session->remember(plan.door, record);
            recordReaderUpdate(
                m_session->statePath(),
                readerUpdate(door.readerKey(), record, fieldsBegun(plan, begun ? -1 : sent), true));
        }
    }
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
    m_startError.clear();
    if (isRunning() || !m_session->isUsable())
        return 0;
    m_jobs.clear();
    m_plans.clear();
    m_linesSent.clear();
    m_before.clear();
    m_begun.clear();
    m_busLeftMs.clear();
    m_writeError.clear();
    m_total = m_set = m_failed = m_notStarted = 0;
    m_codePage = std::make_unique<CodePage>(m_session->wireCodePage());

    // One run of the site at a time, here or from lanvorw6ctl; the plan is made from what the
    // last run left, read once the lock is ours.
    m_lock = std::make_unique<SiteRunLock>(m_session->statePath());
    m_startError =
        m_lock->acquire(QStringLiteral("apply"), QFileInfo(m_session->path()).fileName(), false);
    if (m_startError.isEmpty() && !m_session->reloadState())
        m_startError = m_session->loadError();
    if (!m_startError.isEmpty()) {
        m_lock.reset();
        return 0;
    }

    // The doors of each bus in the order of the file, the buses in the order each first appears,
    // as lanvorw6ctl apply groups them.
    QList<int> ordered = doors;
    std::sort(ordered.begin(), ordered.end());
    ordered.erase(std::unique(ordered.begin(), ordered.end()), ordered.end());
    QHash<QString, int> busIndex;
    for (int index : std::as_const(ordered)) {
        const SiteDoorPlan plan = m_session->plan(index, false, true);
        if (plan.isEmpty())
            continue;
        const SiteDoor &door = m_session->doors()[index];
        const QString bus = door.busKey();
        auto found = busIndex.constFind(bus);
        if (found == busIndex.cend()) {
            found = busIndex.insert(bus, int(m_jobs.size()));
            m_jobs.append(BusJob{door.host, door.port, {}});
            m_plans.append(QList<SiteDoorPlan>());
            m_linesSent.append(QList<int>());
            m_before.append(QList<SiteReaderState>());
            m_begun.append(QList<std::optional<SiteReaderState>>());
            m_busLeftMs.append(0);
        }
        m_jobs[*found].readers.append({plan.plan.address, plan.plan});
        m_plans[*found].append(plan);
        m_linesSent[*found].append(0);
        const SiteReaderState *known = m_session->readerState(index);
        m_before[*found].append(known ? *known : SiteReaderState());
        m_begun[*found].append(std::nullopt);
        m_busLeftMs[*found] += plan.plan.durationMs() + ReaderGapMs;
        ++m_total;
    }
    if (m_total == 0) {
        m_lock.reset();
        return 0;
    }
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
    m_scheduler->setParallel(DefaultParallelBuses);
    m_scheduler->setConnectTimeout(m_connectTimeoutMs);
    m_scheduler->setPaceScale(m_paceScale);
    connect(m_scheduler, &SiteScheduler::lineSent, this, &SiteApply::onLineSent);
    connect(m_scheduler, &SiteScheduler::readerFinished, this, &SiteApply::onReaderFinished);
    m_scheduler->setReaderGate([this](int bus, int reader) { return beginDoor(bus, reader); });
    connect(m_scheduler, &SiteScheduler::finished, this, [this] {
        m_report.close();
        m_schedulerDone = true;
        if (!m_writing)
            writeQueued();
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

void SiteApply::queueRecord(const SiteReaderUpdate &update)
{
    m_queued.append(update);
    if (!m_writing)
        writeQueued();
}

void SiteApply::writeQueued()
{
    if (m_queued.isEmpty()) {
        if (m_schedulerDone) {
            m_schedulerDone = false;
            // finished() once every record is on disk and folded into the state.
            QMetaObject::invokeMethod(m_stateWriter, [this, path = m_session->statePath()] {
                // The records are safe in the journal already: a fold that fails only waits
                // for the next reader of the state.
                foldLargeStateJournal(path);
                QMetaObject::invokeMethod(this, &SiteApply::finish, Qt::QueuedConnection);
            });
        }
        return;
    }
    m_writing = true;
    QMetaObject::invokeMethod(
        m_stateWriter, [this, path = m_session->statePath(), batch = std::exchange(m_queued, {})] {
            const QString error = recordReaderUpdates(path, batch);
            QMetaObject::invokeMethod(
                this,
                [this, error] {
                    m_writing = false;
                    if (!error.isEmpty()) {
                        onWritten(error);
                        // No record, no further sends.
                        cancel();
                    }
                    writeQueued();
                },
                Qt::QueuedConnection);
        });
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
    m_linesSent[bus][reader] = qMax(m_linesSent[bus][reader], line + 1);
    if (m_traffic) {
        const BusJob &job = m_jobs[bus];
        LogEntry entry = logEntryFor(job.readers[reader].plan, line, job.host, job.port);
        entry.door = m_session->doors()[plan.door].name;
        m_traffic->record(entry, m_codePage->isValid() ? m_codePage.get() : nullptr);
    }
}

QString SiteApply::beginDoor(int bus, int reader)
{
    // On the window's thread, before the line goes: a synced line of a few hundred bytes.
    const SiteDoorPlan &plan = m_plans[bus][reader];
    const SiteDoor &door = m_session->doors()[plan.door];
    const SiteReaderState sending =
        beginAttempt(m_before[bus][reader], door, plan, QDateTime::currentDateTimeUtc());
    const QString error = recordReaderUpdate(
        m_session->statePath(), readerUpdate(door.readerKey(), sending, fieldsBegun(plan), false));
    if (!error.isEmpty()) {
        onWritten(error);
        return error;
    }
    m_begun[bus][reader] = sending;
    return {};
}

void SiteApply::onReaderFinished(const ReaderOutcome &outcome)
{
    const SiteDoorPlan &plan = m_plans[outcome.bus][outcome.reader];
    const SiteDoor &door = m_session->doors()[plan.door];
    const int sent = m_linesSent[outcome.bus][outcome.reader];
    const SiteReaderState record =
        recordAttempt(m_before[outcome.bus][outcome.reader], door, plan, outcome.linesAcknowledged,
                      sent, attemptResult(outcome), outcome.error, outcome.finished);
    const bool begun = m_begun[outcome.bus][outcome.reader].has_value();
    const SiteReaderUpdate update =
        readerUpdate(door.readerKey(), record, fieldsBegun(plan, begun ? -1 : sent), true);
    m_session->remember(plan.door, record);
    m_linesSent[outcome.bus][outcome.reader] = -1; // recorded
    queueRecord(update);
    if (m_report.isOpen()) {
        const QByteArray line = readerReportLine(outcome, QStringLiteral("apply"), door.name);
        if ((m_report.write(line) != line.size() || !m_report.flush()) && m_writeError.isEmpty())
            m_writeError =
                tr("cannot write report '%1': %2").arg(m_report.fileName(), m_report.errorString());
    }
    m_busLeftMs[outcome.bus] -= plan.plan.durationMs() + ReaderGapMs;
    m_lastOutcomeMs = m_clock.elapsed();
    switch (outcome.result) {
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
