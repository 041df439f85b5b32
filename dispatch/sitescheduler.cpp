#include "dispatch/sitescheduler.h"

#include "dispatch/actionrunner.h"
#include "link/controllerlink.h"
#include "link/socketerrors.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cmath>

namespace lanvor {

namespace {

QString interruptedText()
{
    return QStringLiteral("interrupted");
}

} // namespace

// One controller bus: its connection, its runner and the readers still to do. It reports every
// reader to the scheduler and tells it when it has let go of its connection.
class SiteBus : public QObject
{
public:
    SiteBus(SiteScheduler &scheduler,
            int index,
            const BusJob &job,
            int retries,
            double paceScale,
            int connectTimeoutMs);

    void start() { open(); }
    void stop();

private:
    enum class Phase { Connecting, Reader, Draining, Gap, RetryWait, Closing, Done };

    void open();
    void startReader();
    void onRunnerFinished(bool completed);
    void onLinkDisconnected();
    void onLinkFailed(const QString &errorText);
    void onAllWritten();
    void onTimer();
    void noteError(const QString &errorText);
    void readerSet();
    void failSoon();
    void fail();
    void conclude(ReaderOutcome::Result result, const QString &error);
    void finish();
    void finishNow();
    void report(int reader, ReaderOutcome::Result result, const QString &error, QDateTime started);
    int scaled(int ms) const { return int(std::lround(ms * m_paceScale)); }

    SiteScheduler &m_scheduler;
    const int m_index;
    const BusJob &m_job;
    ControllerLink *m_link = nullptr;
    ActionRunner *m_runner = nullptr;
    QTimer m_timer; // the gap between readers, the wait before a retry, or the connect limit
    QElapsedTimer m_gapClock;
    Phase m_phase = Phase::Connecting;
    int m_next = 0; // the first reader without an outcome
    bool m_readerBegun = false;
    int m_linesSent = 0;
    QDateTime m_readerStarted;
    int m_retriesLeft = 0;
    double m_paceScale = 1.0;
    int m_connectTimeoutMs = 0;
    QString m_error;       // the first failure reported during this attempt
    QString m_failedError; // what the last attempt failed with, as shown
    bool m_failPending = false;
    bool m_stopping = false;
    bool m_cancelling = false;
};

SiteBus::SiteBus(SiteScheduler &scheduler,
                 int index,
                 const BusJob &job,
                 int retries,
                 double paceScale,
                 int connectTimeoutMs)
    : QObject(&scheduler)
    , m_scheduler(scheduler)
    , m_index(index)
    , m_job(job)
    , m_link(new ControllerLink(this))
    , m_runner(new ActionRunner(nullptr, this))
    , m_retriesLeft(retries)
    , m_paceScale(paceScale)
    , m_connectTimeoutMs(connectTimeoutMs)
{
    m_runner->setPaceScale(paceScale);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SiteBus::onTimer);
    connect(m_link, &ControllerLink::connected, this, [this] {
        if (m_phase == Phase::Connecting)
            startReader();
    });
    connect(m_link, &ControllerLink::disconnected, this, &SiteBus::onLinkDisconnected);
    connect(m_link, &ControllerLink::failed, this, &SiteBus::onLinkFailed);
    connect(m_link, &ControllerLink::allWritten, this, &SiteBus::onAllWritten);
    connect(m_runner, &ActionRunner::lineSent, this, [this](int line) {
        ++m_linesSent;
        Q_EMIT m_scheduler.lineSent(m_index, m_next, line);
    });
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

void SiteBus::startReader()
{
    if (m_phase == Phase::Connecting)
        m_timer.stop();
    m_phase = Phase::Reader;
    m_readerBegun = true;
    m_linesSent = 0;
    m_readerStarted = QDateTime::currentDateTimeUtc();
    m_runner->start(m_job.readers[m_next].plan, m_link);
}

void SiteBus::onRunnerFinished(bool completed)
{
    if (m_cancelling || m_phase != Phase::Reader)
        return;
    // A link that failed while the last pause ran may have lost this reader's bytes.
    if (!completed || !m_error.isEmpty()) {
        failSoon();
        return;
    }
    if (m_link->isConnected() && m_link->bytesPending() > 0) {
        m_phase = Phase::Draining;
        return;
    }
    readerSet();
}

void SiteBus::onLinkDisconnected()
{
    switch (m_phase) {
    case Phase::Gap:
    case Phase::Draining:
        failSoon();
        break;
    case Phase::Closing:
        finishNow();
        break;
    default:
        // Connecting: the failure follows. Reader: the runner ends the reader.
        break;
    }
}

void SiteBus::onLinkFailed(const QString &errorText)
{
    noteError(errorText);
    switch (m_phase) {
    case Phase::Connecting:
    case Phase::Gap:
    case Phase::Draining:
        failSoon();
        break;
    case Phase::Closing:
        finishNow();
        break;
    default:
        break;
    }
}

void SiteBus::onAllWritten()
{
    if (m_phase == Phase::Draining)
        readerSet();
    else if (m_phase == Phase::Closing)
        finishNow();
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
    if (m_link->isConnected())
        startReader();
    else
        failSoon();
}

void SiteBus::noteError(const QString &errorText)
{
    if (m_error.isEmpty())
        m_error = errorText;
}

void SiteBus::readerSet()
{
    report(m_next, ReaderOutcome::Result::Set, {}, m_readerStarted);
    ++m_next;
    m_readerBegun = false;
    if (m_next >= m_job.readers.size()) {
        finish();
        return;
    }
    if (m_stopping) {
        conclude(ReaderOutcome::Result::NotStarted, interruptedText());
        return;
    }
    m_phase = Phase::Gap;
    m_gapClock.start();
    m_timer.start(scaled(ReaderGapMs));
}

// The link reports a loss in several signals in a row; the error that explains it may come last.
void SiteBus::failSoon()
{
    if (m_failPending)
        return;
    m_failPending = true;
    QTimer::singleShot(0, this, [this] {
        m_failPending = false;
        fail();
    });
}

void SiteBus::fail()
{
    if (m_phase == Phase::RetryWait || m_phase == Phase::Closing || m_phase == Phase::Done)
        return;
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
    m_phase = Phase::RetryWait;
    m_link->close();
    if (!m_stopping && m_retriesLeft > 0) {
        --m_retriesLeft;
        m_timer.start(scaled(BusRetryDelayMs));
        return;
    }
    conclude(ReaderOutcome::Result::Failed, m_failedError);
}

void SiteBus::stop()
{
    if (m_stopping)
        return;
    m_stopping = true;
    switch (m_phase) {
    case Phase::Connecting:
        m_phase = Phase::Closing;
        m_link->close();
        conclude(ReaderOutcome::Result::NotStarted, interruptedText());
        break;
    case Phase::Reader: {
        m_cancelling = true;
        m_runner->cancel();
        m_cancelling = false;
        const int total = int(m_job.readers[m_next].plan.lines.size());
        if (m_linesSent >= total) {
            report(m_next, ReaderOutcome::Result::Set, {}, m_readerStarted);
        } else {
            report(m_next, ReaderOutcome::Result::Failed,
                   QStringLiteral("interrupted after %1 of %2 lines").arg(m_linesSent).arg(total),
                   m_readerStarted);
        }
        ++m_next;
        m_readerBegun = false;
        conclude(ReaderOutcome::Result::NotStarted, interruptedText());
        break;
    }
    case Phase::Gap:
        m_timer.stop();
        conclude(ReaderOutcome::Result::NotStarted, interruptedText());
        break;
    case Phase::RetryWait:
        m_timer.stop();
        conclude(ReaderOutcome::Result::Failed, m_failedError);
        break;
    case Phase::Draining: // the reader is done but for its bytes; readerSet() stops after it
    case Phase::Closing:
    case Phase::Done:
        break;
    }
}

void SiteBus::conclude(ReaderOutcome::Result result, const QString &error)
{
    for (int reader = m_next; reader < m_job.readers.size(); ++reader) {
        const bool begun = reader == m_next && m_readerBegun;
        report(reader, result, error, begun ? m_readerStarted : QDateTime());
    }
    m_next = int(m_job.readers.size());
    finish();
}

// The line in flight still goes out: the connection is let go once the system has every byte.
void SiteBus::finish()
{
    if (m_link->isConnected() && m_link->bytesPending() > 0) {
        m_phase = Phase::Closing;
        return;
    }
    finishNow();
}

void SiteBus::finishNow()
{
    if (m_phase == Phase::Done)
        return;
    m_phase = Phase::Done;
    m_timer.stop();
    m_link->close();
    m_scheduler.busDone(this);
}

void SiteBus::report(int reader,
                     ReaderOutcome::Result result,
                     const QString &error,
                     QDateTime started)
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
    m_scheduler.report(outcome);
}

SiteScheduler::SiteScheduler(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<ReaderOutcome>();
}

SiteScheduler::~SiteScheduler() = default;

void SiteScheduler::start(const QList<BusJob> &buses)
{
    if (m_running)
        return;
    m_jobs = buses;
    m_nextJob = 0;
    m_running = true;
    m_stopping = false;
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
        auto *bus =
            new SiteBus(*this, index, m_jobs.at(index), m_retries, m_paceScale, m_connectTimeoutMs);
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
    if (!m_running || m_stopping)
        return;
    m_stopping = true;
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
            outcome.error = interruptedText();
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
