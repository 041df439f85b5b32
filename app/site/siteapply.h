#pragma once

// An apply of an open site from the window, on the window's event loop: the site scheduler
// sends each chosen door what its plan says, and each door as it ends goes into the state, the
// report beside the site file and the session's traffic, as lanvorw6ctl apply writes them.
// The apply holds the site's run lock throughout, as lanvorw6ctl apply does, and records its
// doors through the same writer (see siterecordwriter.h): ahead of their lines and after their
// ends, synced in batches by a thread of its own, as is the journal's folding at the end, so the
// window never waits for a disk.

#include "dispatch/siteplan.h"
#include "dispatch/sitescheduler.h"
#include "dispatch/sitetakeover.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QObject>

#include <memory>
#include <optional>

namespace lanvor {

class CodePage;
class SiteRecordWriter;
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
    // A takeover: recorded beside the state under the site's lock (replacing one of its name),
    // then sent to the doors it covers, every bus at once, each bus's messages first. Returns
    // as start() does; the takeover stays recorded even when nothing needs sending.
    int startTakeover(const SiteTakeover &takeover);
    // Ends the takeovers in force (all of them when names is empty), removes them from the file
    // and sends their doors back what they want now, every bus at once, messages first.
    int startRestore(const QStringList &names = {});
    // Why the last start() sent nothing although there was something to send: another run holds
    // the site, or the state cannot be read or recorded.
    QString startError() const { return m_startError; }
    // Why a takeover's end will not come on its own, or its timer was not stopped, in the
    // sender's words (no service manager answered, say); empty when all went well. The manager
    // answers after start: timerNoteChanged() says when there is something to say.
    QString timerNote() const { return m_timerNote; }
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
    void timerNoteChanged();

private:
    void onLineSent(int bus, int reader, int line);
    void onReaderFinished(const ReaderOutcome &outcome);
    void onWritten(const QString &error);
    int begin(const QList<int> &doors);
    // Under the lock, before the plans: a takeover recorded, or ended; the doors it concerns.
    QString recordTakeovers(QList<int> *doors);
    void orderMessagesFirst();
    void finish();

    SiteSession *m_session = nullptr;
    TrafficRecorder *m_traffic = nullptr;
    // The session's wire code page as of start(), for the traffic's Text column.
    std::unique_ptr<CodePage> m_codePage;
    SiteScheduler *m_scheduler = nullptr;
    std::unique_ptr<SiteRecordWriter> m_records; // the last run's
    double m_paceScale = 1.0;
    int m_connectTimeoutMs = SiteConnectTimeoutMs;
    enum class Run { Apply, Takeover, Restore };
    Run m_run = Run::Apply;
    SiteTakeover m_takeover;    // Run::Takeover
    QStringList m_restoreNames; // Run::Restore
    QList<BusJob> m_jobs;
    // Per bus and reader: what the door wants as planned, and the reader of its next part on
    // that bus (-1: its last part).
    QList<QList<SiteDoor>> m_wanted;
    QList<QList<int>> m_nextPart;
    QList<int> m_partFailed;            // doors whose earlier part failed
    QList<QList<SiteDoorPlan>> m_plans; // per bus and reader
    // Per bus and reader: the record before this apply (a door's later part: after its last).
    QList<QList<SiteReaderState>> m_before;
    std::unique_ptr<SiteRunLock> m_lock;
    QString m_startError;
    QString m_timerNote;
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
