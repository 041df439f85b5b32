/*
 * Checks a table model that keeps the latest log entries, hands them out as JSON lines and can
 * append each one to a file as it is recorded. entryNumber makes entries that differ by their
 * number, so comparing them shows which were kept and in what order. The tests watch the model
 * through its cells and signals, and the file through readAll and parseTrafficLog. Each test has
 * its own recorder, and those that use a log file set it before they record.
 */
#include "dispatch/trafficrecorder.h"

#include "../common/fulldevice.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace lanvor;

namespace {

LogEntry entryNumber(int n)
{
    // A fixed offset of eight hours keeps the expected texts independent of the machine's time
    // zone. n is added as milliseconds: entry 7 is at 10:04:05.130.
    const QDateTime time(QDate(2026, 12, 15), QTime(10, 4, 5, 123), Qt::OffsetFromUTC, 8 * 3600);
    // A whole message line, as a log that is read back must hold.
    const QByteArray text = ("#" + QByteArray::number(n) + QByteArray(128, '\x7f')).left(128);
    return LogEntry{time.addMSecs(n),    "10.0.0.5",         5001, "01", "1",
                    Command::SetMessage, "RE1-01J1L4" + text};
}

QByteArray readAll(const QString &path)
{
    // A file that cannot be opened reads as empty, so the comparison in the calling test fails.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestTrafficRecorder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rowsShowTimeReaderCommandAndBytes()
    {
        TrafficRecorder recorder;
        // Attached before the first record so that it can check the model's signals and indexes at
        // each change; problems are reported as test failures.
        QAbstractItemModelTester tester(&recorder,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy recorded(&recorder, &TrafficRecorder::recorded);
        recorder.record(entryNumber(7));
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded[0][0].value<LogEntry>(), entryNumber(7));
        QCOMPARE(recorder.rowCount(), 1);
        QCOMPARE(recorder.columnCount(), 6);
        auto cell = [&](int column) {
            return recorder.index(0, column).data().toString();
        };
        QCOMPARE(cell(TrafficRecorder::TimeColumn), QString("10:04:05.130"));
        QCOMPARE(cell(TrafficRecorder::HostColumn), QString("10.0.0.5:5001"));
        QCOMPARE(cell(TrafficRecorder::ReaderColumn), QString("01/1"));
        QCOMPARE(cell(TrafficRecorder::TextColumn), QString()); // no code page given
        QCOMPARE(cell(TrafficRecorder::CommandColumn), QString("message"));
        // The text is padded to 128 bytes: "#7" takes two, leaving 126 bytes of 0x7F, each shown
        // as the four characters \x7F.
        QCOMPARE(cell(TrafficRecorder::LineColumn),
                 "RE1-01J1L4#7" + QString("\\x7F").repeated(126));
        // The tooltip adds the date and the UTC offset, which the time column leaves out.
        const QString tip = recorder.index(0, 0).data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains("10.0.0.5:5001") && tip.contains("2026-12-15T10:04:05.130+08:00"),
                 qPrintable(tip));
    }

    void keepsTheLastTenThousand()
    {
        TrafficRecorder recorder;
        QCOMPARE(recorder.capacity(), 10000);
        // Fills the recorder exactly to capacity before the spies are attached, so they see only
        // the two records that overflow it.
        for (int n = 0; n < 10000; ++n)
            recorder.record(entryNumber(n));
        QSignalSpy removed(&recorder, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&recorder, &QAbstractItemModel::rowsInserted);
        recorder.record(entryNumber(10000));
        recorder.record(entryNumber(10001));
        QCOMPARE(recorder.rowCount(), 10000);
        QCOMPARE(recorder.entry(0), entryNumber(2));
        QCOMPARE(recorder.entry(9999), entryNumber(10001));
        // The view learns of each drop at the top and each new row at the bottom.
        QCOMPARE(removed.size(), 2);
        // Argument 1 of rowsRemoved and rowsInserted is the first row affected; argument 0 is the
        // parent.
        QCOMPARE(removed[0][1].toInt(), 0);
        QCOMPARE(inserted.size(), 2);
        // The new row is 9999 and not 10000: the oldest row goes before the new one is inserted,
        // so the count does not exceed the capacity.
        QCOMPARE(inserted[1][1].toInt(), 9999);
    }

    void smallCapacityStaysAConsistentModel()
    {
        TrafficRecorder recorder(nullptr, 3);
        QAbstractItemModelTester tester(&recorder,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Entries 0 and 1 are pushed out, leaving 2, 3 and 4, with the tester following each drop
        // and insertion.
        for (int n = 0; n < 5; ++n)
            recorder.record(entryNumber(n));
        QCOMPARE(recorder.rowCount(), 3);
        QCOMPARE(recorder.index(0, TrafficRecorder::LineColumn).data().toString(),
                 "RE1-01J1L4#2" + QString("\\x7F").repeated(126));
    }

    void jsonLinesOfRowsOrAll()
    {
        TrafficRecorder recorder;
        for (int n = 0; n < 4; ++n)
            recorder.record(entryNumber(n));
        // Without arguments every row is written. The lines are simply joined, so each logLineText
        // must bring its own line end.
        QCOMPARE(recorder.jsonLines(), logLineText(entryNumber(0)) + logLineText(entryNumber(1)) +
                                           logLineText(entryNumber(2)) +
                                           logLineText(entryNumber(3)));
        // Oldest first, whatever order the rows were picked in.
        QCOMPARE(recorder.jsonLines({3, 1}),
                 logLineText(entryNumber(1)) + logLineText(entryNumber(3)));
        // The output must read back as equal entries, including the milliseconds and the 0x7F
        // bytes.
        const LogReadResult back = parseTrafficLog(recorder.jsonLines());
        QVERIFY(back.ok());
        QCOMPARE(back.entries.size(), 4);
        QCOMPARE(back.entries[2], entryNumber(2));
    }

    void appendsEachEntryToTheLogFileAsItGoes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("traffic.jsonl");
        {
            // The inner block closes this file, and so flushes it, before the recorder opens the
            // same path.
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write(logLineText(entryNumber(0)));
        }
        TrafficRecorder recorder;
        // An empty string means the file was opened.
        QCOMPARE(recorder.setLogFile(path), QString());
        recorder.record(entryNumber(1));
        // On disk at once, after what was there.
        QCOMPARE(readAll(path), logLineText(entryNumber(0)) + logLineText(entryNumber(1)));
        recorder.record(entryNumber(2));
        // Read while the recorder still has the file in use, so entries may not wait in a buffer
        // until it is destroyed.
        QCOMPARE(parseTrafficLog(readAll(path)).entries.size(), 3);
    }

    void logFileThatCannotBeOpened()
    {
        QTemporaryDir dir;
        TrafficRecorder recorder;
        // The directory does not exist and is not created. What follows the colon is left out of
        // the check, as only the start of the message is fixed here.
        const QString error = recorder.setLogFile(dir.filePath("missing/traffic.jsonl"));
        QVERIFY2(error.startsWith("cannot open log file '" + dir.filePath("missing/traffic.jsonl") +
                                  "': "),
                 qPrintable(error));
        // After a failed open the recorder carries on without a file: the row is kept and no write
        // failure is signalled.
        QSignalSpy failed(&recorder, &TrafficRecorder::logFileFailed);
        recorder.record(entryNumber(1));
        QCOMPARE(recorder.rowCount(), 1);
        QCOMPARE(failed.size(), 0);
    }

    void logFileThatFailsIsReportedOnce()
    {
        // On Linux /dev/full opens normally but refuses writes as if the disk were full, so
        // setLogFile succeeds and the error only comes with record.
        if (!fullDeviceAvailable())
            QSKIP("/dev/full is not the full device here");
        TrafficRecorder recorder;
        QCOMPARE(recorder.setLogFile("/dev/full"), QString());
        QSignalSpy failed(&recorder, &TrafficRecorder::logFileFailed);
        recorder.record(entryNumber(1));
        recorder.record(entryNumber(2));
        // The second record fails silently, so a full disk does not bring one message per entry;
        // both rows are still kept.
        QCOMPARE(failed.size(), 1);
        QVERIFY(failed[0][0].toString().startsWith("cannot write log file '/dev/full': "));
        QCOMPARE(recorder.rowCount(), 2);
    }
};

QTEST_GUILESS_MAIN(TestTrafficRecorder)
#include "tst_trafficrecorder.moc"
