#pragma once

// The records a run of a site's doors leaves in its state, written ahead: before a door's first
// line goes its fields are recorded as unknown, and its line waits until that record is synced;
// when the door ends, its record says what the controller acknowledged. The records go to the
// journal from a thread of their own, in order, and whatever gathers while one write is synced
// goes in the next write with a single sync: the buses' pacing never waits for a disk, and a
// door's end and the next door's start cost one sync between them, or a share of one when many
// buses run. The window's apply and lanvorw6ctl apply record through this alike.

#include "dispatch/siteplan.h"
#include "dispatch/sitestate.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>

namespace lanvor {

class SiteScheduler;

// A door of the run: what it is, what goes to it and its reader's record before the run.
struct SiteRecordDoor
{
    SiteDoor door;
    SiteDoorPlan plan;
    SiteReaderState before;
};

class SiteRecordWriter : public QObject
{
    Q_OBJECT
public:
    // Appends the updates to the journal of the state at statePath with one sync, all or none:
    // an empty text when done, else why not. Called on the writer's thread.
    using Write =
        std::function<QString(const QString &statePath, const QList<SiteReaderUpdate> &updates)>;

    // doors per bus and reader, as the scheduler's jobs list them.
    SiteRecordWriter(const QString &statePath,
                     QList<QList<SiteRecordDoor>> doors,
                     QObject *parent = nullptr);
    // Writes whatever is still queued, and records the doors cut short without an outcome (see
    // close()), before it returns.
    ~SiteRecordWriter() override;

    // recordReaderUpdates() unless set; set it before the run.
    void setWrite(Write write) { m_write = std::move(write); }

    // Makes scheduler's reader gate record each door before its first line, and follows the
    // lines it sends. scheduler must outlive the run.
    void attach(SiteScheduler *scheduler);

    // A later part of a door sent in parts starts from what the part before it recorded.
    void setBefore(int bus, int reader, const SiteReaderState &before)
    {
        m_doors[bus][reader].before = before;
    }

    // Queues the record of a door that ended (every outcome the scheduler reports comes here)
    // and returns it.
    SiteReaderState finish(const ReaderOutcome &outcome);

    // drained() follows once every record queued is synced and, when fold, the journal folded
    // into the state (its error, if any, given).
    void drain(bool fold);

    struct Cut
    {
        int bus = -1;
        int reader = -1;
        SiteReaderState record;
    };
    // For a run that ends without the scheduler's end (a second signal, a closed window): waits
    // for every record queued, then records the doors begun without an outcome as interrupted,
    // synchronously, and returns their records. Nothing is recorded after it.
    QList<Cut> close();

    // The first record that could not be written; empty while all went well.
    QString error() const { return m_error; }

Q_SIGNALS:
    // A record could not be written: the scheduler's readers not yet let go are refused, and
    // whoever runs it stops the run. Once, with the first error.
    void failed(const QString &error);
    void drained(const QString &foldError);

private:
    struct Pending
    {
        SiteReaderUpdate update;
        int bus = -1; // a door's start: its gate is answered once the record is synced
        int reader = -1;
    };

    void begin(int bus, int reader);
    void queue(Pending pending);
    void handOff();
    void written(const QList<Pending> &batch, const QString &error);
    void endDrain();

    QString m_statePath;
    QList<QList<SiteRecordDoor>> m_doors;
    // Per bus and reader: the lines handed over (-1 once its end is queued), and whether its
    // fields were queued as unknown.
    QList<QList<int>> m_linesSent;
    QList<QList<bool>> m_begun;
    Write m_write;
    SiteScheduler *m_scheduler = nullptr;
    QThread m_thread;
    QObject *m_worker = nullptr; // lives in m_thread
    QList<Pending> m_queued;
    bool m_writing = false;
    bool m_handOffPosted = false;
    bool m_draining = false;
    bool m_fold = false;
    bool m_closed = false;
    QString m_error;
};

} // namespace lanvor
