#include "dispatch/siterecordwriter.h"

#include "dispatch/sitescheduler.h"

#include <QDateTime>

#include <utility>

namespace lanvor {

SiteRecordWriter::SiteRecordWriter(const QString &statePath,
                                   QList<QList<SiteRecordDoor>> doors,
                                   QObject *parent)
    : QObject(parent)
    , m_statePath(statePath)
    , m_doors(std::move(doors))
    , m_write(&recordReaderUpdates)
{
    for (const auto &bus : std::as_const(m_doors)) {
        m_linesSent.append(QList<int>(bus.size(), 0));
        m_begun.append(QList<bool>(bus.size(), false));
    }
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

SiteRecordWriter::~SiteRecordWriter()
{
    close();
}

void SiteRecordWriter::attach(SiteScheduler *scheduler)
{
    m_scheduler = scheduler;
    scheduler->setAsyncReaderGate([this](int bus, int reader) { begin(bus, reader); });
    connect(scheduler, &SiteScheduler::lineSent, this, [this](int bus, int reader, int line) {
        int &sent = m_linesSent[bus][reader];
        if (sent >= 0)
            sent = qMax(sent, line + 1);
    });
}

void SiteRecordWriter::begin(int bus, int reader)
{
    // No record, no further sends: the state would not know of them.
    if (!m_error.isEmpty() || m_closed) {
        m_scheduler->answerReaderGate(bus, reader,
                                      m_error.isEmpty() ? QStringLiteral("interrupted") : m_error);
        return;
    }
    const SiteRecordDoor &door = m_doors[bus][reader];
    const SiteReaderState sending =
        beginAttempt(door.before, door.door, door.plan, QDateTime::currentDateTimeUtc());
    m_begun[bus][reader] = true;
    queue(
        {readerUpdate(door.door.readerKey(), sending, fieldsBegun(door.plan), false), bus, reader});
}

SiteReaderState SiteRecordWriter::finish(const ReaderOutcome &outcome)
{
    const SiteRecordDoor &door = m_doors[outcome.bus][outcome.reader];
    int &sent = m_linesSent[outcome.bus][outcome.reader];
    const int linesSent = qMax(0, sent);
    const SiteReaderState record =
        recordAttempt(door.before, door.door, door.plan, outcome.linesAcknowledged, linesSent,
                      attemptResult(outcome), outcome.error, outcome.finished);
    // Begun: every field it sends was recorded unknown, and each now says what it is.
    const bool begun = m_begun[outcome.bus][outcome.reader];
    sent = -1;
    if (!m_closed) {
        queue({readerUpdate(door.door.readerKey(), record,
                            fieldsBegun(door.plan, begun ? -1 : linesSent), true)});
    }
    return record;
}

void SiteRecordWriter::queue(Pending pending)
{
    m_queued.append(std::move(pending));
    // After the caller's turn of the event loop: what else it queues goes in the same write.
    if (!m_writing && !m_handOffPosted) {
        m_handOffPosted = true;
        QMetaObject::invokeMethod(this, &SiteRecordWriter::handOff, Qt::QueuedConnection);
    }
}

void SiteRecordWriter::handOff()
{
    m_handOffPosted = false;
    if (m_writing || m_closed)
        return;
    if (m_queued.isEmpty()) {
        if (m_draining)
            endDrain();
        return;
    }
    m_writing = true;
    QList<Pending> batch = std::exchange(m_queued, {});
    QList<SiteReaderUpdate> updates;
    updates.reserve(batch.size());
    for (const Pending &pending : std::as_const(batch))
        updates.append(pending.update);
    QMetaObject::invokeMethod(m_worker, [this, write = m_write, path = m_statePath,
                                         updates = std::move(updates), batch = std::move(batch)] {
        const QString error = write(path, updates);
        QMetaObject::invokeMethod(
            this, [this, batch, error] { written(batch, error); }, Qt::QueuedConnection);
    });
}

void SiteRecordWriter::written(const QList<Pending> &batch, const QString &error)
{
    m_writing = false;
    if (m_closed)
        return;
    const bool first = !error.isEmpty() && m_error.isEmpty();
    if (first)
        m_error = error;
    // The refused readers end with the write's error as their reason, before a stop names any
    // other.
    for (const Pending &pending : batch) {
        if (pending.bus >= 0 && m_scheduler)
            m_scheduler->answerReaderGate(pending.bus, pending.reader, error);
    }
    if (first)
        Q_EMIT failed(error);
    handOff();
}

void SiteRecordWriter::drain(bool fold)
{
    m_draining = true;
    m_fold = fold;
    if (!m_writing && !m_handOffPosted)
        handOff();
}

void SiteRecordWriter::endDrain()
{
    m_draining = false;
    if (!m_fold) {
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT drained(QString()); }, Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(m_worker, [this, path = m_statePath] {
        // The records are safe in the journal already: a fold that fails only waits for the
        // next reader of the state.
        const QString error = foldLargeStateJournal(path);
        QMetaObject::invokeMethod(
            this, [this, error] { Q_EMIT drained(error); }, Qt::QueuedConnection);
    });
}

QList<SiteRecordWriter::Cut> SiteRecordWriter::close()
{
    QList<Cut> cut;
    if (m_closed)
        return cut;
    m_closed = true;
    // Every write handed over goes first: the thread ends after the last of them.
    QMetaObject::invokeMethod(m_worker, [] { QThread::currentThread()->quit(); });
    m_thread.wait();
    QList<SiteReaderUpdate> updates;
    for (const Pending &pending : std::as_const(m_queued))
        updates.append(pending.update);
    m_queued.clear();
    // A door whose lines had started may show either value now, and its record must say so;
    // one whose fields were recorded as going out but had no line sent is put back as it was.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString interrupted = QStringLiteral("interrupted");
    for (int bus = 0; bus < m_doors.size(); ++bus) {
        for (int reader = 0; reader < m_doors[bus].size(); ++reader) {
            const int sent = m_linesSent[bus][reader];
            const bool begun = m_begun[bus][reader];
            if (sent < 0 || (sent == 0 && !begun))
                continue;
            const SiteRecordDoor &door = m_doors[bus][reader];
            const SiteReaderState record = recordAttempt(door.before, door.door, door.plan, 0, sent,
                                                         interrupted, interrupted, now);
            updates.append(readerUpdate(door.door.readerKey(), record,
                                        fieldsBegun(door.plan, begun ? -1 : sent), true));
            cut.append({bus, reader, record});
        }
    }
    if (!updates.isEmpty()) {
        const QString error = m_write(m_statePath, updates);
        if (m_error.isEmpty())
            m_error = error;
    }
    return cut;
}

} // namespace lanvor
