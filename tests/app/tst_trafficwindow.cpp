// The Traffic window, headless, fed the lines of an icon upload.

#include "app/services.h"
#include "app/trafficwindow.h"
#include "dispatch/trafficrecorder.h"
#include "protocol/actions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace lanvor;

namespace {

class ScriptedSaveDialog : public TrafficFileDialog
{
public:
    std::optional<QString> chooseSaveFile(QWidget *) override
    {
        ++asked;
        return answer;
    }
    std::optional<QString> answer;
    int asked = 0;
};

class RecordingErrors : public ErrorDisplay
{
public:
    void showError(const QString &message, const QString &) override { shown.append(message); }
    QStringList shown;
};

// The mode line and the eight segments of an upload to controller 01, reader 1.
QList<LogEntry> iconUpload()
{
    TitleIcon icon;
    icon.TitleIconSegments.fill(0);
    icon.TitleIconSegments[0] = 0xFF;
    const ActionPlan plan = titleIconPlan(Address{"01", "1"}, 2, icon);
    const QDateTime start(QDate(2026, 12, 15), QTime(10, 4, 5, 123), Qt::OffsetFromUTC, 8 * 3600);
    QList<LogEntry> entries;
    for (int i = 0; i < plan.lines.size(); ++i)
        entries.append(logEntryFor(plan, i, "127.0.0.1", 5001, start.addMSecs(1000 * i)));
    return entries;
}

QByteArray jsonLines(const QList<LogEntry> &entries)
{
    QByteArray text;
    for (const LogEntry &entry : entries)
        text += logLineText(entry);
    return text;
}

struct TrafficFixture
{
    TrafficFixture()
        : window(&recorder, &dialog, &errors)
    {
        window.resize(700, 240);
        window.show();
    }

    QString cell(int row, int column) const
    {
        return window.view()->model()->index(row, column).data().toString();
    }
    bool lastRowVisible() const
    {
        QTableView *view = window.view();
        const QModelIndex last = view->model()->index(view->model()->rowCount() - 1, 0);
        return view->viewport()->rect().contains(view->visualRect(last));
    }

    TrafficRecorder recorder;
    ScriptedSaveDialog dialog;
    RecordingErrors errors;
    TrafficWindow window;
};

} // namespace

class TestTrafficWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void oneRowPerLine()
    {
        TrafficFixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QCOMPARE(f.window.windowTitle(), QString("Traffic"));
        for (const LogEntry &entry : iconUpload())
            f.recorder.record(entry);
        QCOMPARE(f.window.view()->model()->rowCount(), 9);
        QHeaderView *header = f.window.view()->horizontalHeader();
        QCOMPARE(header->model()->headerData(0, Qt::Horizontal).toString(), QString("Time"));
        QCOMPARE(header->model()->headerData(3, Qt::Horizontal).toString(), QString("Bytes"));
        QCOMPARE(f.cell(0, 0), QString("10:04:05.123"));
        QCOMPARE(f.cell(0, 1), QString("01/1"));
        QCOMPARE(f.cell(0, 2), QString("mode"));
        QCOMPARE(f.cell(0, 3), QString("RE1-01J1L2"));
        QCOMPARE(f.cell(1, 0), QString("10:04:06.123"));
        QCOMPARE(f.cell(1, 2), QString("icon-segment"));
        QCOMPARE(f.cell(1, 3), "RE1-01J1M0FF" + QString(62, '0'));
        // The bytes column is wide enough for the longest line.
        QVERIFY(header->sectionSize(3) >=
                f.window.view()->fontMetrics().horizontalAdvance(f.cell(1, 3)));
    }

    void followsNewLinesUntilScrolledUp()
    {
        TrafficFixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QScrollBar *scroll = f.window.view()->verticalScrollBar();
        for (int round = 0; round < 6; ++round) {
            for (const LogEntry &entry : iconUpload())
                f.recorder.record(entry);
        }
        QTRY_VERIFY(scroll->maximum() > 0);
        QTRY_VERIFY(f.lastRowVisible());
        QVERIFY(f.window.isFollowing());
        QCOMPARE(scroll->value(), scroll->maximum());

        // Scrolled up, the operator keeps the place being read.
        scroll->setValue(0);
        QVERIFY(!f.window.isFollowing());
        f.recorder.record(iconUpload().first());
        QCoreApplication::processEvents();
        QCOMPARE(scroll->value(), 0);
        QVERIFY(!f.lastRowVisible());

        // Back at the bottom, it follows again.
        scroll->setValue(scroll->maximum());
        QVERIFY(f.window.isFollowing());
        f.recorder.record(iconUpload().last());
        QTRY_VERIFY(f.lastRowVisible());
    }

    void copiesSelectedRowsOrAll()
    {
        TrafficFixture f;
        const QList<LogEntry> entries = iconUpload();
        for (const LogEntry &entry : entries)
            f.recorder.record(entry);
        QClipboard *clipboard = QGuiApplication::clipboard();

        // Nothing selected: every row.
        clipboard->setText(QString());
        QTest::mouseClick(f.window.copyButton(), Qt::LeftButton);
        QCOMPARE(clipboard->text().toUtf8(), jsonLines(entries));

        // Two rows picked out of order come out in their order.
        QItemSelectionModel *selection = f.window.view()->selectionModel();
        auto model = f.window.view()->model();
        selection->select(model->index(4, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->select(model->index(1, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::mouseClick(f.window.copyButton(), Qt::LeftButton);
        QCOMPARE(clipboard->text().toUtf8(), jsonLines({entries[1], entries[4]}));

        // Ctrl+C in the table copies whole rows too, not the current cell.
        selection->clearSelection();
        selection->select(model->index(8, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        f.window.view()->setCurrentIndex(model->index(8, 3));
        clipboard->setText(QString());
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QTest::keyClick(f.window.view(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text().toUtf8(), jsonLines({entries[8]}));
    }

    void savesEveryRowAsJsonLines()
    {
        TrafficFixture f;
        const QList<LogEntry> entries = iconUpload();
        for (const LogEntry &entry : entries)
            f.recorder.record(entry);
        QTemporaryDir dir;
        const QString path = dir.filePath("traffic.jsonl");
        {
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("an older file, replaced whole\n");
        }
        // A selection does not narrow Save As.
        f.window.view()->selectRow(2);
        f.dialog.answer = path;
        QTest::mouseClick(f.window.saveButton(), Qt::LeftButton);
        QCOMPARE(f.dialog.asked, 1);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        QCOMPARE(saved, jsonLines(entries));
        const LogReadResult back = parseTrafficLog(saved);
        QVERIFY(back.ok());
        QCOMPARE(back.entries, entries);
        QVERIFY(f.errors.shown.isEmpty());
    }

    void saveCancelledOrFailing()
    {
        TrafficFixture f;
        f.recorder.record(iconUpload().first());
        QTemporaryDir dir;

        f.dialog.answer = std::nullopt;
        QVERIFY(!f.window.saveAs());
        QVERIFY(f.errors.shown.isEmpty());

        const QString path = dir.filePath("missing/traffic.jsonl");
        f.dialog.answer = path;
        QVERIFY(!f.window.saveAs());
        QCOMPARE(f.errors.shown.size(), 1);
        QVERIFY2(f.errors.shown[0].startsWith("Cannot save the traffic to '" + path + "': "),
                 qPrintable(f.errors.shown[0]));
        QVERIFY(!QFile::exists(path));
    }

    void showsWhatWasRecordedBeforeItOpened()
    {
        TrafficRecorder recorder;
        for (const LogEntry &entry : iconUpload())
            recorder.record(entry);
        ScriptedSaveDialog dialog;
        TrafficWindow window(&recorder, &dialog, nullptr);
        window.resize(700, 160);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.view()->model()->rowCount(), 9);
        const QModelIndex last = window.view()->model()->index(8, 0);
        QTRY_VERIFY(window.view()->viewport()->rect().contains(window.view()->visualRect(last)));
    }
};

QTEST_MAIN(TestTrafficWindow)
#include "tst_trafficwindow.moc"
