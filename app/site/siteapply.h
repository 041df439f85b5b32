#pragma once

// An apply of an open site from the window, on the window's event loop: the site scheduler
// sends each chosen door what its plan says, and each door as it ends goes into the state, the
// report beside the site file and the session's traffic, as lanvorw6ctl apply writes them.
// The apply holds the site's run lock throughout, as lanvorw6ctl apply does. A door's fields are
// recorded as unknown (one synced journal line) before its first line goes; what it ended with
// is recorded by a thread of its own, in order, as is the journal's folding at the end, so the
// window never waits for a disk.

#include "dispatch/siteplan.h"
#include "dispatch/sitescheduler.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QObject>
#include <QThread>

#include <memory>
#include <optional>

namespace lanvor {

class CodePage;
class SiteRunLock;
class SiteSession;
class TrafficRecorder;

// A site's connection attempts give up after this, so one dead controller does not hold an
// apply for minutes.
inline constexpr int SiteConnectTimeoutMs = 10000;

class SiteApply : public QObject
{
    Q_OBJECT
public:
    // session and traffic must outlive the apply; traffic may be null.
    SiteApply(SiteSession *session, TrafficRecorder *traffic, QObject *parent = nullptr);
    ~SiteApply() override;

    void setPaceScale(double scale) { m_paceScale = scale; }
    void setConnectTimeout(int ms) { m_connectTimeoutMs = ms; }

    // Takes the site's lock, re-reads its state, plans the doors against it and sends what
    // changed; returns how many doors have something to send (0: nothing started, finished() is
    // not emitted, and startError() says why when it was not for want of changes).
    int start(const QList<int> &doors);
    // Why the last start() sent nothing although there was something to send: another run holds
    // the site, or the state cannot be read or recorded.
    QString startError() const { return m_startError; }
    // Starts no further door; the line in flight still goes. finished() follows.
    void cancel();
    bool isRunning() const;
    bool isCancelling() const;

    // The chosen doors with something to send, and how each ended so far: a door stopped midway
    // failed, one a cancel never reached is not started.
    int total() const { return m_total; }
    int set() const { return m_set; }
    int failed() const { return m_failed; }
    int notStarted() const { return m_notStarted; }
    int finishedCount() const { return m_set + m_failed + m_notStarted; }
    // What the pacing alone still needs, from now.
    qint64 leftMs() const;
    // The first error writing the state or the report; empty while all went well. The state of
    // every door is on disk once finished() comes.
    QString writeError() const { return m_writeError; }
    // The doors to send, in the order they go, before start() (for the table's "queued").
    QList<int> queuedDoors() const;

Q_SIGNALS:
    void doorStarted(int door);
    void doorFinished(int door, const lanvor::ReaderOutcome &outcome);
    void finished();

private:
    void onLineSent(int bus, int reader, int line);
    void onReaderFinished(const ReaderOutcome &outcome);
    void onWritten(const QString &error);
    void queueRecord(const SiteReaderUpdate &update);
    void writeQueued();
    QString beginDoor(int bus, int reader);
    void finish();

    SiteSession *m_session = nullptr;
    TrafficRecorder *m_traffic = nullptr;
    // The session's wire code page as of start(), for the traffic's Text column.
    std::unique_ptr<CodePage> m_codePage;
    SiteScheduler *m_scheduler = nullptr;
    QThread m_stateThread;
    QObject *m_stateWriter = nullptr; // lives in m_stateThread
    // Records of finished doors waiting for the writer: while it syncs one batch the next
    // gathers, so a cancel's hundreds of doors not started cost a sync or two, not one each.
    QList<SiteReaderUpdate> m_queued;
    bool m_writing = false;
    bool m_schedulerDone = false;
    double m_paceScale = 1.0;
    int m_connectTimeoutMs = SiteConnectTimeoutMs;
    QList<BusJob> m_jobs;
    QList<QList<SiteDoorPlan>> m_plans; // per bus and reader
    QList<QList<int>> m_linesSent;
    // Per bus and reader: the record before this apply, and while its lines go.
    QList<QList<SiteReaderState>> m_before;
    QList<QList<std::optional<SiteReaderState>>> m_begun;
    std::unique_ptr<SiteRunLock> m_lock;
    QString m_startError;
    QList<qint64> m_busLeftMs;
    QElapsedTimer m_clock;
    qint64 m_lastOutcomeMs = 0;
    QFile m_report;
    QString m_writeError;
    bool m_running = false; // from start() to finished()
    int m_total = 0;
    int m_set = 0;
    int m_failed = 0;
    int m_notStarted = 0;
};

} // namespace lanvor
