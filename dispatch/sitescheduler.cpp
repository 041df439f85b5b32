#include "dispatch/sitescheduler.h"

#include "dispatch/actionrunner.h"
#include "link/controllerlink.h"
#include "link/socketerrors.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace lanvor {

namespace {

QString interruptedText()
{
    return QStringLiteral("interrupted");
}

// How often a wait for the controller's acknowledgement looks again.
constexpr int AcknowledgePollMs = 10;

} // namespace

// One controller bus: its connection, its runner and the readers still to do. It reports every
// reader to the scheduler and tells it when it has let go of its connection.
//
// A reader is set once the controller's TCP has acknowledged every one of its lines; the bus
// watches that through its link (each line's end in the connection's bytes against what the
// link reads as acknowledged), and gives up on a controller that takes or acknowledges nothing.
class SiteBus : public QObject
{
public:
    SiteBus(SiteScheduler &scheduler, int index, const BusJob &job);

    void start() { open(); }
    void stop();
    int index() const { return m_index; }
    // The gate's answer for reader: its first line may go once its gap is over.
    void recordMade(int reader);

private:
    // Draining: no more lines go for the reader (its plan is done, or the run is stopping);
    // what went waits for the controller's acknowledgement.
    enum class Phase { Connecting, Reader, Draining, Gap, RetryWait, Done };

    void open();
    // Starts the next reader once its gap is over and its record made, asking for the record
    // if no one has yet.
    void proceed();
    void askRecord();
    void startReader();
    void onLineSent();
    void onRunnerFinished(bool completed);
    void onLinkLost();
    void onTimer();
    void watch();
    int acknowledgedLines();
    void noteError(const QString &errorText);
    void readerSet();
    void readerInterrupted();
    void failSoon();
    void fail();
    // error by value: a report's receiver may stop the run, which changes the stop's reason.
    void conclude(ReaderOutcome::Result result, QString error);
    void finish();
    void report(int reader,
                ReaderOutcome::Result result,
                const QString &error,
                QDateTime started,
                int linesAcknowledged = 0);
    int scaled(int ms) const { return int(std::lround(ms * m_paceScale)); }
    int limit(int ms) const { return int(std::lround(ms * m_limitScale)); }
    int planSize() const { return int(m_job.readers[m_next].plan.lines.size()); }

    SiteScheduler &m_scheduler;
    const int m_index;
    const BusJob &m_job;
    ControllerLink *m_link = nullptr;
    ActionRunner *m_runner = nullptr;
    QTimer m_timer; // the gap between readers, the wait before a retry, or the connect limit
    QTimer m_watch; // the next look at what the controller has taken and acknowledged
    QElapsedTimer m_gapClock;
    QElapsedTimer m_clock; // the bus's own time, for the limits
    Phase m_phase = Phase::Connecting;
    int m_next = 0; // the first reader without an outcome
    bool m_gapOver = false;
    int m_recordFor = -1; // the reader the gate was last asked for
    bool m_recordReady = false;
    bool m_readerBegun = false;
    quint64 m_readerConnection = 0;
    QList<qint64> m_lineEnds;     // the reader's lines' ends in the connection; -1: went nowhere
    QList<qint64> m_lineHandedMs; // when each was handed to the link, on m_clock
    qint64 m_acknowledgeByMs = 0; // Draining: the limit for the acknowledgement, on m_clock
    qint64 m_stopByMs = -1;       // stopping: when the line in flight is given up
    QDateTime m_readerStarted;
    int m_retriesLeft = 0;
    double m_paceScale = 1.0;
    double m_limitScale = 1.0;
    int m_connectTimeoutMs = 0;
    QString m_error;       // the first failure reported during this attempt
    QString m_failedError; // what the last attempt failed with, as shown
    bool m_failPending = false;
    bool m_stopping = false;
    bool m_cancelling = false;
    bool m_reporting = false; // a stop() from a report's receiver waits until it returns
    // The connection was given up on here (a limit passed), not lost: what it acknowledged
    // before still counts. A controller that resets mid-reader may have dropped any of it.
    bool m_gaveUp = false;
};

SiteBus::SiteBus(SiteScheduler &scheduler, int index, const BusJob &job)
    : QObject(&scheduler)
    , m_scheduler(scheduler)
    , m_index(index)
    , m_job(job)
    , m_link(new ControllerLink(this))
    , m_runner(new ActionRunner(nullptr, this))
    , m_retriesLeft(scheduler.m_retries)
    , m_paceScale(scheduler.m_paceScale)
    , m_limitScale(scheduler.m_limitScale)
    , m_connectTimeoutMs(scheduler.m_connectTimeoutMs)
{
    m_clock.start();
    m_runner->setPaceScale(m_paceScale);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SiteBus::onTimer);
    m_watch.setSingleShot(true);
    connect(&m_watch, &QTimer::timeout, this, &SiteBus::watch);
    connect(m_link, &ControllerLink::connected, this, [this] {
        if (m_phase != Phase::Connecting)
            return;
        m_timer.stop();
        m_phase = Phase::Gap;
        m_gapOver = true;
        proceed();
    });
    connect(m_link, &ControllerLink::disconnected, this, &SiteBus::onLinkLost);
    connect(m_link, &ControllerLink::failed, this, [this](const QString &errorText) {
        noteError(errorText);
        onLinkLost();
    });
    connect(m_link, &ControllerLink::allWritten, this, &SiteBus::watch);
    connect(m_runner, &ActionRunner::lineSent, this, &SiteBus::onLineSent);
    connect(m_runner, &ActionRunner::failed, this, &SiteBus::noteError);
    connect(m_runner, &ActionRunner::finished, this, &SiteBus::onRunnerFinished);
}

void SiteBus::open()
{
    m_phase = Phase::Connecting;
    m_error.clear();
    m_readerBegun = false;
    const QString immediate = m_link->open(m_job.host, m_job.port);
    if (!immediate.isEmpty()) {
        noteError(immediate);
        failSoon();
    } else if (m_connectTimeoutMs > 0) {
        m_timer.start(m_connectTimeoutMs);
    }
}

void SiteBus::proceed()
{
    if (m_phase != Phase::Gap || !m_gapOver)
        return;
    if (!m_link->isConnected()) {
        failSoon();
        return;
    }
    // The record of what is about to go comes first; without it nothing goes.
    if (m_recordFor != m_next)
        askRecord();
    else if (m_recordReady)
        startReader();
}

void SiteBus::askRecord()
{
    m_recordFor = m_next;
    m_recordReady = false;
    // May answer at once, and start the reader from within.
    m_scheduler.askGate(m_index, m_next);
}

void SiteBus::recordMade(int reader)
{
    if (reader != m_recordFor || m_recordReady)
        return;
    m_recordReady = true;
    proceed();
}

void SiteBus::startReader()
{
    m_timer.stop();
    m_phase = Phase::Reader;
    m_readerBegun = true;
    m_readerConnection = m_link->connectionId();
    m_lineEnds.clear();
    m_lineHandedMs.clear();
    m_stopByMs = -1;
    m_readerStarted = QDateTime::currentDateTimeUtc();
    m_runner->start(m_job.readers[m_next].plan, m_link);
}

void SiteBus::onLineSent()
{
    const int line = int(m_lineEnds.size());
    const bool taken = m_link->isConnected() && m_link->connectionId() == m_readerConnection;
    m_lineEnds.append(taken ? m_link->bytesTaken() : -1);
    m_lineHandedMs.append(m_clock.elapsed());
    Q_EMIT m_scheduler.lineSent(m_index, m_next, line);
    watch();
}

void SiteBus::onRunnerFinished(bool completed)
{
    if (m_cancelling || m_phase != Phase::Reader)
        return;
    // A link that failed while the last pause ran may have lost this reader's bytes.
    if (!completed || !m_error.isEmpty() || !m_link->isConnected()) {
        // A polite close after every line was acknowledged leaves the reader set.
        if (completed && m_error.isEmpty() && acknowledgedLines() == planSize())
            readerSet();
        else
            failSoon();
        return;
    }
    m_phase = Phase::Draining;
    m_acknowledgeByMs = m_clock.elapsed() + limit(AcknowledgeLimitMs);
    watch();
}

void SiteBus::onLinkLost()
{
    switch (m_phase) {
    case Phase::Connecting:
        // The failure follows; a disconnection alone reports nothing.
        if (!m_error.isEmpty())
            failSoon();
        break;
    case Phase::Draining:
        // Acknowledged before the loss is acknowledged all the same.
        if (!m_stopping && acknowledgedLines() == planSize() &&
            int(m_lineEnds.size()) == planSize())
            readerSet();
        else
            failSoon();
        break;
    case Phase::Gap:
        failSoon();
        break;
    default:
        // Reader: the runner ends the reader.
        break;
    }
}

void SiteBus::onTimer()
{
    if (m_phase == Phase::RetryWait) {
        open();
        return;
    }
    if (m_phase == Phase::Connecting) {
        noteError(asyncSocketErrorText(SocketError::TimedOut));
        failSoon();
        return;
    }
    if (m_phase != Phase::Gap)
        return;
    // Never short: a timer may fire a little early, the gap may not be.
    const qint64 remaining = scaled(ReaderGapMs) - m_gapClock.elapsed();
    if (remaining > 0) {
        m_timer.start(int(remaining));
        return;
    }
    m_gapOver = true;
    proceed();
}

// Looks at what the controller has taken and acknowledged of the reader's lines, ends the wait
// when it can, and comes back when a limit falls due or (while draining) a little later.
void SiteBus::watch()
{
    m_watch.stop();
    if (m_phase != Phase::Reader && m_phase != Phase::Draining)
        return;
    if (m_failPending)
        return;
    const qint64 now = m_clock.elapsed();
    qint64 nextMs = -1;
    auto dueAt = [&nextMs](qint64 atMs) {
        nextMs = nextMs < 0 ? atMs : qMin(nextMs, atMs);
    };
    if (m_link->isConnected() && m_link->bytesPending() > 0) {
        // The oldest line the system has not taken whole.
        const qint64 handedOver = m_link->bytesTaken() - m_link->bytesPending();
        for (int line = 0; line < m_lineEnds.size(); ++line) {
            if (m_lineEnds[line] <= handedOver)
                continue;
            const qint64 limitAt = m_lineHandedMs[line] + limit(LineHandOverLimitMs);
            if (now >= limitAt && m_stopByMs < 0) {
                noteError(noDataTakenText(LineHandOverLimitMs));
                m_gaveUp = true;
                fail();
                return;
            }
            dueAt(limitAt);
            break;
        }
    }
    const int sent = int(m_lineEnds.size());
    const int acknowledged = acknowledgedLines();
    if (m_phase == Phase::Reader) {
        // Read while the connection is intact, so an acknowledgement still counts after a reset.
        if (acknowledged < sent && m_link->isConnected())
            dueAt(now + AcknowledgePollMs);
        if (nextMs >= 0)
            m_watch.start(int(qMax<qint64>(0, nextMs - now)));
        return;
    }
    if (acknowledged == sent) {
        if (sent == planSize())
            readerSet();
        else
            readerInterrupted();
        return;
    }
    if (m_stopByMs >= 0) {
        if (now >= m_stopByMs) {
            readerInterrupted();
            return;
        }
        dueAt(m_stopByMs);
    } else {
        if (now >= m_acknowledgeByMs) {
            noteError(notAcknowledgedText(AcknowledgeLimitMs));
            m_gaveUp = true;
            fail();
            return;
        }
        dueAt(m_acknowledgeByMs);
    }
    m_watch.start(int(std::clamp<qint64>(nextMs - now, 0, AcknowledgePollMs)));
}

int SiteBus::acknowledgedLines()
{
    if (m_readerConnection == 0 || m_link->countedConnectionId() != m_readerConnection)
        return 0;
    const qint64 acknowledged = m_link->bytesAcknowledged();
    int lines = 0;
    while (lines < m_lineEnds.size() && m_lineEnds[lines] >= 0 && m_lineEnds[lines] <= acknowledged)
        ++lines;
    return lines;
}

void SiteBus::noteError(const QString &errorText)
{
    if (m_error.isEmpty())
        m_error = errorText;
}

void SiteBus::readerSet()
{
    m_watch.stop();
    // The gap runs from the reader's end: what the report's receivers do (write a state file,
    // say) takes none of it.
    m_gapClock.start();
    report(m_next, ReaderOutcome::Result::Set, {}, m_readerStarted, planSize());
    ++m_next;
    m_readerBegun = false;
    if (m_next >= m_job.readers.size()) {
        finish();
        return;
    }
    if (m_stopping) {
        conclude(ReaderOutcome::Result::NotStarted, m_scheduler.m_stopReason);
        return;
    }
    m_phase = Phase::Gap;
    m_gapOver = false;
    m_timer.start(int(qMax<qint64>(0, scaled(ReaderGapMs) - m_gapClock.elapsed())));
    // The next reader's record is made while the gap runs. Last: a refusal ends the bus.
    askRecord();
}

// A stop cut the reader short, or its last lines were given up on.
void SiteBus::readerInterrupted()
{
    m_watch.stop();
    const int acknowledged = acknowledgedLines();
    report(m_next, ReaderOutcome::Result::Failed,
           QStringLiteral("interrupted after %1 of %2 lines").arg(acknowledged).arg(planSize()),
           m_readerStarted, acknowledged);
    ++m_next;
    m_readerBegun = false;
    conclude(ReaderOutcome::Result::NotStarted, m_scheduler.m_stopReason);
}

// The link reports a loss in several signals in a row; the error that explains it may come last.
void SiteBus::failSoon()
{
    if (m_failPending)
        return;
    m_failPending = true;
    m_watch.stop();
    QTimer::singleShot(0, this, [this] {
        m_failPending = false;
        fail();
    });
}

void SiteBus::fail()
{
    if (m_phase == Phase::RetryWait || m_phase == Phase::Done)
        return;
    m_watch.stop();
    // A polite close from the peer gets the error its next send would have met.
    m_failedError =
        errorDisplayText(m_error.isEmpty() ? windowsSocketErrorText(SocketError::ConnectionReset,
                                                                    QStringLiteral("send"))
                                           : m_error);
    if (m_runner->isRunning()) {
        m_cancelling = true;
        m_runner->cancel();
        m_cancelling = false;
    }
    // What the reader's lines came to, before a retry's connection starts new counts.
    const int acknowledged = m_readerBegun && m_gaveUp ? acknowledgedLines() : 0;
    m_gaveUp = false;
    m_phase = Phase::RetryWait;
    // Bytes the controller would not take are dropped with the connection, not left to go later.
    m_link->abort();
    if (!m_stopping && m_retriesLeft > 0) {
        --m_retriesLeft;
        m_timer.start(scaled(BusRetryDelayMs));
        return;
    }
    if (m_readerBegun) {
        report(m_next, ReaderOutcome::Result::Failed, m_failedError, m_readerStarted, acknowledged);
        ++m_next;
        m_readerBegun = false;
    }
    conclude(ReaderOutcome::Result::Failed, m_failedError);
}

void SiteBus::stop()
{
    if (m_stopping)
        return;
    m_stopping = true;
    // Whatever reported is about to move on, and looks at m_stopping as it does.
    if (m_reporting)
        return;
    switch (m_phase) {
    case Phase::Connecting:
        m_link->close();
        conclude(ReaderOutcome::Result::NotStarted, m_scheduler.m_stopReason);
        break;
    case Phase::Reader:
        m_cancelling = true;
        m_runner->cancel();
        m_cancelling = false;
        m_phase = Phase::Draining;
        m_stopByMs = m_clock.elapsed() + StopGraceMs;
        watch();
        break;
    case Phase::Draining:
        m_stopByMs = m_clock.elapsed() + StopGraceMs;
        watch();
        break;
    case Phase::Gap:
        m_timer.stop();
        conclude(ReaderOutcome::Result::NotStarted, m_scheduler.m_stopReason);
        break;
    case Phase::RetryWait:
        m_timer.stop();
        conclude(ReaderOutcome::Result::Failed, m_failedError);
        break;
    case Phase::Done:
        break;
    }
}

void SiteBus::conclude(ReaderOutcome::Result result, QString error)
{
    for (int reader = m_next; reader < m_job.readers.size(); ++reader) {
        const bool begun = reader == m_next && m_readerBegun;
        report(reader, result, error, begun ? m_readerStarted : QDateTime());
    }
    m_next = int(m_job.readers.size());
    finish();
}

void SiteBus::finish()
{
    if (m_phase == Phase::Done)
        return;
    // Every reader has its outcome: what the controller has not acknowledged by now is given up.
    const bool givenUp =
        m_link->isConnected() &&
        (m_link->bytesPending() > 0 || m_link->bytesAcknowledged() < m_link->bytesTaken());
    m_phase = Phase::Done;
    m_timer.stop();
    m_watch.stop();
    if (givenUp)
        m_link->abort();
    else
        m_link->close();
    m_scheduler.busDone(this);
}

void SiteBus::report(int reader,
                     ReaderOutcome::Result result,
                     const QString &error,
                     QDateTime started,
                     int linesAcknowledged)
{
    ReaderOutcome outcome;
    outcome.bus = m_index;
    outcome.reader = reader;
    outcome.host = m_job.host;
    outcome.port = m_job.port;
    outcome.address = m_job.readers[reader].address;
    outcome.result = result;
    outcome.error = error;
    outcome.started = std::move(started);
    outcome.finished = QDateTime::currentDateTimeUtc();
    outcome.linesAcknowledged = linesAcknowledged;
    const bool reporting = m_reporting;
    m_reporting = true;
    m_scheduler.report(outcome);
    m_reporting = reporting;
}

SiteScheduler::SiteScheduler(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<ReaderOutcome>();
}

SiteScheduler::~SiteScheduler() = default;

void SiteScheduler::setReaderGate(std::function<QString(int bus, int reader)> gate)
{
    if (!gate) {
        m_ask = nullptr;
        return;
    }
    m_ask = [this, gate = std::move(gate)](int bus, int reader) {
        answerReaderGate(bus, reader, gate(bus, reader));
    };
}

void SiteScheduler::askGate(int bus, int reader)
{
    if (m_ask)
        m_ask(bus, reader);
    else
        answerReaderGate(bus, reader, {});
}

void SiteScheduler::answerReaderGate(int bus, int reader, const QString &refusal)
{
    if (!refusal.isEmpty()) {
        stopFor(refusal);
        return;
    }
    for (SiteBus *active : std::as_const(m_active)) {
        if (active->index() == bus) {
            active->recordMade(reader);
            return;
        }
    }
}

void SiteScheduler::start(const QList<BusJob> &buses)
{
    if (m_running)
        return;
    m_jobs = buses;
    m_nextJob = 0;
    m_running = true;
    m_stopping = false;
    m_stopReason = interruptedText();
    m_readerCount = m_setCount = m_failedCount = m_notStartedCount = 0;
    for (const BusJob &job : std::as_const(m_jobs))
        m_readerCount += int(job.readers.size());
    launch();
}

void SiteScheduler::launch()
{
    while (!m_stopping && m_active.size() < m_parallel && m_nextJob < m_jobs.size()) {
        const int index = int(m_nextJob++);
        if (m_jobs.at(index).readers.isEmpty())
            continue;
        auto *bus = new SiteBus(*this, index, m_jobs.at(index));
        m_active.append(bus);
        bus->start();
    }
    if (m_active.isEmpty() && m_nextJob >= m_jobs.size()) {
        // After the caller's own work, never inside it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_running && m_active.isEmpty() && m_nextJob >= m_jobs.size()) {
                    m_running = false;
                    Q_EMIT finished();
                }
            },
            Qt::QueuedConnection);
    }
}

void SiteScheduler::stop()
{
    stopFor(interruptedText());
}

void SiteScheduler::stopFor(const QString &reason)
{
    if (!m_running || m_stopping)
        return;
    m_stopping = true;
    m_stopReason = reason;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (; m_nextJob < m_jobs.size(); ++m_nextJob) {
        const BusJob &job = m_jobs.at(m_nextJob);
        for (int reader = 0; reader < job.readers.size(); ++reader) {
            ReaderOutcome outcome;
            outcome.bus = int(m_nextJob);
            outcome.reader = reader;
            outcome.host = job.host;
            outcome.port = job.port;
            outcome.address = job.readers[reader].address;
            outcome.error = reason;
            outcome.finished = now;
            report(outcome);
        }
    }
    const QList<SiteBus *> active = m_active;
    for (SiteBus *bus : active)
        bus->stop();
    launch();
}

void SiteScheduler::report(const ReaderOutcome &outcome)
{
    switch (outcome.result) {
    case ReaderOutcome::Result::Set:
        ++m_setCount;
        break;
    case ReaderOutcome::Result::Failed:
        ++m_failedCount;
        break;
    case ReaderOutcome::Result::NotStarted:
        ++m_notStartedCount;
        break;
    }
    Q_EMIT readerFinished(outcome);
}

void SiteScheduler::busDone(SiteBus *bus)
{
    m_active.removeOne(bus);
    bus->deleteLater();
    launch();
}

} // namespace lanvor
