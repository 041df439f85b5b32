// The record a run writes ahead of each door, in batches synced off the event loop: a door's
// lines wait for its record, a record that cannot be written stops the run, and many doors cost
// far fewer syncs than two each. The syncs are counted through the writer's write function.

#include "dispatch/siterecordwriter.h"
#include "dispatch/sitescheduler.h"

#include "../common/fakecontroller.h"
#include "../common/siterecorder.h"

#include <QHash>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

using namespace lanvor;

namespace {

const QDateTime Earlier(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);

// A run of doors per bus on loopback controllers, each door's message changing from "OLD-..."
// (what its record says) to "NEW-...", and the writer that records it.
struct Run
{
    QList<std::shared_ptr<FakeController>> controllers;
    QList<BusJob> jobs;
    QList<QList<SiteRecordDoor>> doors;
    QString statePath;

    Run(const QTemporaryDir &dir, int buses, int doorsPerBus)
    {
        statePath = dir.filePath(QStringLiteral("site.state.json"));
        QByteArray text = "door,host,port,controller,reader,message\n";
        for (int bus = 0; bus < buses; ++bus) {
            controllers.append(std::make_shared<FakeController>());
            // Eight readers to a controller.
            for (int door = 0; door < doorsPerBus; ++door)
                text += QStringLiteral("D%1-%2,127.0.0.1,%3,%4,%5,NEW-%1-%2\n")
                            .arg(bus)
                            .arg(door)
                            .arg(controllers.last()->port())
                            .arg(1 + door / 8)
                            .arg(1 + door % 8)
                            .toLatin1();
        }
        SiteReadOptions options;
        options.wireCodePage = QStringLiteral("CP1252");
        const SiteFile site = readSiteFile(text, options);
        if (site.doors.size() != buses * doorsPerBus)
            qFatal("the test's site does not read");
        for (int bus = 0; bus < buses; ++bus) {
            jobs.append(BusJob{QStringLiteral("127.0.0.1"), controllers[bus]->port(), {}});
            doors.append(QList<SiteRecordDoor>());
            for (int reader = 0; reader < doorsPerBus; ++reader) {
                const SiteDoor &door = site.doors[bus * doorsPerBus + reader];
                SiteReaderState before;
                before.door = door.name;
                before.field(SiteField::Message) =
                    SiteFieldState{QStringLiteral("OLD-%1").arg(door.name), false, Earlier};
                before.result = QStringLiteral("ok");
                before.when = Earlier;
                const SiteDoorPlan plan = planDoor(door, int(doors.size()), &before, false);
                jobs.last().readers.append({plan.plan.address, plan.plan});
                doors.last().append({door, plan, before});
                if (const QString why = storeReaderState(statePath, door.readerKey(), before);
                    !why.isEmpty())
                    qFatal("%s", qPrintable(why));
            }
        }
    }

    int doorCount() const
    {
        int count = 0;
        for (const auto &bus : doors)
            count += int(bus.size());
        return count;
    }

    SiteState state() const
    {
        QString why;
        const auto state = loadSiteState(statePath, &why);
        if (!state)
            qFatal("%s", qPrintable(why));
        return *state;
    }
};

// Ends the scheduler's run and the writer's records as the window and lanvorw6ctl do.
void drive(SiteScheduler &scheduler, SiteRecordWriter &writer)
{
    QObject::connect(&scheduler, &SiteScheduler::readerFinished, &writer,
                     [&writer](const ReaderOutcome &outcome) { writer.finish(outcome); });
    QObject::connect(&scheduler, &SiteScheduler::finished, &writer,
                     [&writer] { writer.drain(false); });
    QObject::connect(&writer, &SiteRecordWriter::failed, &scheduler, &SiteScheduler::stop);
}

} // namespace

class TestSiteRecordWriter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aDoorGoesOnlyOnceItsRecordIsSyncedAndDoorsShareSyncs_data()
    {
        QTest::addColumn<int>("buses");
        QTest::addColumn<int>("doorsPerBus");
        QTest::newRow("one bus") << 1 << 6;
        QTest::newRow("four buses") << 4 << 3;
    }

    // Each door's start is in the journal, synced, before its first line goes, and its end
    // shares a write with the next door's start: a bus's doors cost one write each and one more,
    // where writing each record by itself costs two.
    void aDoorGoesOnlyOnceItsRecordIsSyncedAndDoorsShareSyncs()
    {
        QFETCH(int, buses);
        QFETCH(int, doorsPerBus);
        QTemporaryDir dir;
        Run run(dir, buses, doorsPerBus);

        // Each write's end is an event; a door's first line must come after its start's.
        std::atomic<int> events = 0;
        QMutex mutex;
        QHash<QString, int> startSynced; // reader's key: the event of its start's write
        int writes = 0;
        SiteScheduler scheduler;
        scheduler.setPaceScale(0.05);
        SiteRecordWriter writer(run.statePath, run.doors);
        writer.setWrite([&](const QString &path, const QList<SiteReaderUpdate> &updates) {
            const QString why = recordReaderUpdates(path, updates);
            QMutexLocker locked(&mutex);
            ++writes;
            const int event = ++events;
            for (const SiteReaderUpdate &update : updates) {
                if (!update.ended)
                    startSynced.insert(update.key, event);
            }
            return why;
        });
        writer.attach(&scheduler);
        QSignalSpy drained(&writer, &SiteRecordWriter::drained);
        drive(scheduler, writer);
        QHash<QString, int> firstLine;
        connect(&scheduler, &SiteScheduler::lineSent, this, [&](int bus, int reader, int line) {
            if (line == 0)
                firstLine.insert(run.doors[bus][reader].door.readerKey(), ++events);
        });
        Recorder recorder(scheduler);
        scheduler.start(run.jobs);
        QVERIFY(recorder.waitForEnd(30000));
        QTRY_COMPARE_WITH_TIMEOUT(drained.size(), 1, 10000);

        const int doors = run.doorCount();
        QCOMPARE(recorder.outcomes.size(), doors);
        const SiteState state = run.state();
        QMutexLocker locked(&mutex);
        for (const auto &bus : std::as_const(run.doors)) {
            for (const SiteRecordDoor &door : bus) {
                const QString key = door.door.readerKey();
                QVERIFY2(firstLine.contains(key), qPrintable(key));
                QVERIFY2(startSynced.contains(key) && startSynced[key] < firstLine[key],
                         qPrintable(key));
                const SiteReaderState *record = state.reader(key);
                QVERIFY(record);
                QCOMPARE(record->result, QStringLiteral("ok"));
                QCOMPARE(record->field(SiteField::Message)->value,
                         door.door.wanted(SiteField::Message));
                QVERIFY(!record->field(SiteField::Message)->unknown);
            }
        }
        QVERIFY2(writes <= doors + buses,
                 qPrintable(QStringLiteral("%1 writes for %2 doors").arg(writes).arg(doors)));
        QVERIFY(writer.error().isEmpty());
    }

    // Records queued while a write is being synced wait for it, then go together in one write:
    // a stop's hundreds of doors not started cost one sync, and the caller never waits.
    void recordsQueuedDuringASyncGoInTheNextWrite()
    {
        QTemporaryDir dir;
        Run run(dir, 1, 40);
        QSemaphore entered, release;
        QList<int> batches;
        SiteRecordWriter writer(run.statePath, run.doors);
        writer.setWrite([&](const QString &path, const QList<SiteReaderUpdate> &updates) {
            batches.append(int(updates.size()));
            if (batches.size() == 1) {
                entered.release();
                // Held until the test has queued the rest; a writer on the caller's thread
                // would never get here.
                if (!release.tryAcquire(1, 30000))
                    return QStringLiteral("never released");
            }
            return recordReaderUpdates(path, updates);
        });
        auto notStarted = [](int reader) {
            ReaderOutcome outcome;
            outcome.bus = 0;
            outcome.reader = reader;
            outcome.error = QStringLiteral("interrupted");
            outcome.finished = QDateTime::currentDateTimeUtc();
            return outcome;
        };
        writer.finish(notStarted(0));
        QVERIFY(QTest::qWaitFor([&] { return entered.tryAcquire(); }, 10000));
        for (int reader = 1; reader < 40; ++reader)
            writer.finish(notStarted(reader));
        release.release();
        QSignalSpy drained(&writer, &SiteRecordWriter::drained);
        writer.drain(false);
        QVERIFY(drained.wait(10000));

        QCOMPARE(batches, QList<int>({1, 39}));
        QVERIFY(writer.error().isEmpty());
        const SiteState state = run.state();
        for (const SiteRecordDoor &door : std::as_const(run.doors[0])) {
            const SiteReaderState *record = state.reader(door.door.readerKey());
            QVERIFY(record);
            QCOMPARE(record->result, QStringLiteral("interrupted"));
            // Not started: the old value still stands, and is still true.
            QCOMPARE(record->field(SiteField::Message), door.before.field(SiteField::Message));
        }
    }

    void aWriteThatFailsStopsTheRun_data()
    {
        QTest::addColumn<int>("failingWrite");
        QTest::addColumn<int>("doorsSet");
        // The first door's start.
        QTest::newRow("the first write") << 1 << 0;
        // The first door's end with the second's start.
        QTest::newRow("a later write") << 2 << 1;
    }

    // No record, no further sends: the door whose start was not recorded sends nothing, nor
    // does any after it, each saying why in the write's own words; the record left claims no
    // more than went.
    void aWriteThatFailsStopsTheRun()
    {
        QFETCH(int, failingWrite);
        QFETCH(int, doorsSet);
        const QString full = QStringLiteral("cannot write 'site.state.json.journal': No space left "
                                            "on device");
        QTemporaryDir dir;
        Run run(dir, 1, 4);
        std::atomic<int> writes = 0;
        SiteScheduler scheduler;
        scheduler.setPaceScale(0.05);
        SiteRecordWriter writer(run.statePath, run.doors);
        writer.setWrite([&](const QString &path, const QList<SiteReaderUpdate> &updates) {
            return ++writes == failingWrite ? full : recordReaderUpdates(path, updates);
        });
        writer.attach(&scheduler);
        QSignalSpy drained(&writer, &SiteRecordWriter::drained);
        QSignalSpy failed(&writer, &SiteRecordWriter::failed);
        drive(scheduler, writer);
        Recorder recorder(scheduler);
        scheduler.start(run.jobs);
        QVERIFY(recorder.waitForEnd(30000));
        QTRY_COMPARE_WITH_TIMEOUT(drained.size(), 1, 10000);

        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), full);
        QCOMPARE(writer.error(), full);
        const QList<ReaderOutcome> outcomes = recorder.ofBus(0);
        QCOMPARE(outcomes.size(), 4);
        for (int reader = 0; reader < 4; ++reader) {
            const ReaderOutcome &outcome = outcomes[reader];
            if (reader < doorsSet) {
                QCOMPARE(int(outcome.result), int(ReaderOutcome::Result::Set));
                continue;
            }
            QCOMPARE(int(outcome.result), int(ReaderOutcome::Result::NotStarted));
            QCOMPARE(outcome.error, full);
        }
        FakeController &controller = *run.controllers[0];
        QTRY_VERIFY(controller.peer &&
                    controller.peer->state() == QAbstractSocket::UnconnectedState);
        QCOMPARE(controller.received, bytesOf(run.jobs[0].readers.mid(0, doorsSet)));

        // The door that went, its end not recorded, may show either text; the others still show
        // what their records say.
        const SiteState state = run.state();
        for (int reader = 0; reader < 4; ++reader) {
            const SiteRecordDoor &door = run.doors[0][reader];
            const auto &message = state.reader(door.door.readerKey())->field(SiteField::Message);
            QVERIFY(message);
            if (reader < doorsSet)
                QVERIFY(message->unknown);
            else
                QCOMPARE(message, door.before.field(SiteField::Message));
        }
    }
};

QTEST_GUILESS_MAIN(TestSiteRecordWriter)
#include "tst_siterecordwriter.moc"
