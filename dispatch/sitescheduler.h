#pragma once

// Runs plans on a whole site: one connection per controller bus (host and port), the readers of
// a bus one after another with a tone's length between them, and up to a limit of buses at the
// same time, all on the one event loop. Every reader ends with an outcome, also when its bus
// failed or the run was stopped, so nothing is lost silently.

#include "protocol/actions.h"
#include "protocol/commandline.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace lanvor {

class SiteBus;

struct ReaderJob
{
    Address address;
    ActionPlan plan;
};

struct BusJob
{
    QString host;
    quint16 port = 0;
    QList<ReaderJob> readers;
};

struct ReaderOutcome
{
    enum class Result { Set, Failed, NotStarted };

    int bus = -1;    // index into the jobs given to start()
    int reader = -1; // index into that bus's readers
    QString host;
    quint16 port = 0;
    Address address;
    Result result = Result::NotStarted;
    QString error;     // as the operator sees it; empty when set
    QDateTime started; // invalid when none of its lines went
    QDateTime finished;
    // How many leading lines of the plan the controller's TCP is known to have acknowledged
    // before the connection was given up (a limit passed, or a stop); a line only handed over
    // may never have arrived. None when the connection was lost mid-reader: a controller that
    // resets may have dropped what it acknowledged. All of them when set.
    int linesAcknowledged = 0;
};

// The window's shortest time between two actions: the tone that ends the first.
inline constexpr int ReaderGapMs = ToneDurationMs;
inline constexpr int BusRetryDelayMs = 1000;
inline constexpr int DefaultParallelBuses = 16;
// A line the controller does not take (it reads nothing, every buffer is full) within this fails
// its bus, as does a reader whose lines it has not acknowledged this long after the last pause.
inline constexpr int LineHandOverLimitMs = 10000;
inline constexpr int AcknowledgeLimitMs = 5000;
// After stop(), how long the line already handed over still has to go out and be acknowledged
// before its connection is reset: the whole run ends within two seconds.
inline constexpr int StopGraceMs = 1500;

class SiteScheduler : public QObject
{
    Q_OBJECT
public:
    explicit SiteScheduler(QObject *parent = nullptr);
    ~SiteScheduler() override;

    // How many buses may be connected (or connecting) at once.
    void setParallel(int buses) { m_parallel = qMax(1, buses); }
    // How many times a failed bus is reconnected to redo its unfinished readers.
    void setRetries(int retries) { m_retries = qMax(0, retries); }
    // How long a connection attempt may take before it counts as timed out; 0 leaves it to the
    // operating system, which may take minutes.
    void setConnectTimeout(int ms) { m_connectTimeoutMs = qMax(0, ms); }
    // Stretches every pause, gap and retry delay (tests that do not measure timing).
    void setPaceScale(double scale) { m_paceScale = scale; }
    // Stretches the limits on a controller that takes or acknowledges nothing (tests); the
    // errors still name the designed limits.
    void setLimitScale(double scale) { m_limitScale = scale; }
    // Asked for each reader before its first line goes, as soon as its bus knows it comes next:
    // once the connection is up for the bus's first reader, at the start of the gap before each
    // further one, so a record made meanwhile costs the bus no time. The reader's first line
    // waits for the answer, after the gap. An empty text lets it go. A text (its record could
    // not be made) starts nothing more: that reader and every reader not yet started end
    // NotStarted with the text as their error, and the run stops as stop() stops it. A bus that
    // reconnects does not ask again for a reader already let go.
    void setReaderGate(std::function<QString(int bus, int reader)> gate);
    // The same where the answer takes a while (a record synced on another thread): ask starts
    // it, and answerReaderGate() gives it, on the scheduler's thread, from within ask or later.
    void setAsyncReaderGate(std::function<void(int bus, int reader)> ask)
    {
        m_ask = std::move(ask);
    }
    void answerReaderGate(int bus, int reader, const QString &refusal);

    void start(const QList<BusJob> &buses);
    // Starts no further reader; a reader under way stops after the line already handed over,
    // which has StopGraceMs to go out and be acknowledged before its connection is reset.
    // finished() follows once every bus has let go of its connection.
    void stop();
    bool isRunning() const { return m_running; }
    bool isStopping() const { return m_stopping; }

    int readerCount() const { return m_readerCount; }
    int setCount() const { return m_setCount; }
    int failedCount() const { return m_failedCount; }
    int notStartedCount() const { return m_notStartedCount; }

Q_SIGNALS:
    void lineSent(int bus, int reader, int line);
    void readerFinished(const lanvor::ReaderOutcome &outcome);
    void finished();

private:
    friend class SiteBus;
    void launch();
    void stopFor(const QString &reason);
    void askGate(int bus, int reader);
    void report(const ReaderOutcome &outcome);
    void busDone(SiteBus *bus);

    QList<BusJob> m_jobs;
    qsizetype m_nextJob = 0;
    QList<SiteBus *> m_active;
    int m_parallel = DefaultParallelBuses;
    int m_retries = 0;
    int m_connectTimeoutMs = 0;
    double m_paceScale = 1.0;
    double m_limitScale = 1.0;
    std::function<void(int bus, int reader)> m_ask;
    QString m_stopReason; // the error of readers a stop leaves unstarted
    bool m_running = false;
    bool m_stopping = false;
    int m_readerCount = 0;
    int m_setCount = 0;
    int m_failedCount = 0;
    int m_notStartedCount = 0;
};

} // namespace lanvor

Q_DECLARE_METATYPE(lanvor::ReaderOutcome)
