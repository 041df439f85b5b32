// The Traffic window, headless, fed the lines of an icon upload.

#include "app/services.h"
#include "app/trafficwindow.h"
#include "dispatch/trafficrecorder.h"
#include "protocol/actions.h"
#include "protocol/codepage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace lanvor;

namespace {

// Stands in for the file dialog. The answer starts out empty, which means cancelled, so a test
// that expects a file must set a path first.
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

// Keeps the messages in a list and opens no box, which would wait for a click that never comes.
// The detail text is dropped.
class RecordingErrors : public ErrorDisplay
{
public:
    void showError(const QString &message, const QString &) override { shown.append(message); }
    QStringList shown;
};

// The mode line and the eight segments of an upload to controller 01, reader 1.
QList<LogEntry> iconUpload()
{
    // All bytes are zero but the first, so the first segment can be told from the others by its
    // leading FF.
    TitleIcon icon;
    icon.TitleIconSegments.fill(0);
    icon.TitleIconSegments[0] = 0xFF;
    const ActionPlan plan = titleIconPlan(Address{"01", "1"}, 2, icon);
    // A fixed time with its own UTC offset keeps the expected cells the same on any machine. Line
    // i is stamped i seconds later: row 0 shows 10:04:05.123 and row 1 shows 10:04:06.123.
    const QDateTime start(QDate(2026, 12, 15), QTime(10, 4, 5, 123), Qt::OffsetFromUTC, 8 * 3600);
    QList<LogEntry> entries;
    for (int i = 0; i < plan.lines.size(); ++i)
        entries.append(logEntryFor(plan, i, "127.0.0.1", 5001, start.addMSecs(1000 * i)));
    return entries;
}

QByteArray jsonLines(const QList<LogEntry> &entries)
{
    // Nothing is put between the entries, so any line end has to come from logLineText itself.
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
        // Kept low so that a few dozen rows overflow the table and the scrolling tests have
        // something to scroll.
        window.resize(700, 240);
        window.show();
    }

    QString cell(int row, int column) const
    {
        // Reads through the model that the view shows, so tests see the text an operator would
        // see.
        return window.view()->model()->index(row, column).data().toString();
    }
    bool lastRowVisible() const
    {
        // visualRect is in viewport coordinates, so the two rectangles can be compared directly.
        // The cell must lie wholly inside: a last row cut off at the bottom edge counts as not
        // visible, and so does an empty table.
        QTableView *view = window.view();
        const QModelIndex last = view->model()->index(view->model()->rowCount() - 1, 0);
        return view->viewport()->rect().contains(view->visualRect(last));
    }

    // The window must stay last. Its constructor takes the addresses of the three members above
    // it, and as members are destroyed in reverse order, it goes before they do.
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
        // One mode line and eight segments.
        QCOMPARE(f.window.view()->model()->rowCount(), 9);
        QHeaderView *header = f.window.view()->horizontalHeader();
        QStringList headers;
        for (int column = 0; column < header->count(); ++column)
            headers.append(header->model()->headerData(column, Qt::Horizontal).toString());
        QCOMPARE(headers, QStringList({"Time", "Host", "Reader", "Command", "Text", "Bytes"}));
        const int bytes = TrafficRecorder::LineColumn;
        QCOMPARE(f.cell(0, 0), QString("10:04:05.123"));
        QCOMPARE(f.cell(0, 1), QString("127.0.0.1:5001"));
        QCOMPARE(f.cell(0, 2), QString("01/1"));
        QCOMPARE(f.cell(0, 3), QString("mode"));
        QCOMPARE(f.cell(0, 4), QString());
        QCOMPARE(f.cell(0, bytes), QString("RE1-01J1L2"));
        QCOMPARE(f.cell(1, 0), QString("10:04:06.123"));
        QCOMPARE(f.cell(1, 3), QString("icon-segment"));
        // FF and 62 zeros are 64 hex digits, so one segment carries 32 bytes of the icon.
        QCOMPARE(f.cell(1, bytes), "RE1-01J1M0FF" + QString(62, '0'));
        // The bytes column is wide enough for the longest line.
        QVERIFY(header->sectionSize(bytes) >=
                f.window.view()->fontMetrics().horizontalAdvance(f.cell(1, bytes)));
    }

    // The Text column reads each line's text in the code page it went out in: Chinese as
    // Chinese, whatever the bytes column shows.
    void textColumnDecodesInTheLinesCodePage_data()
    {
        // Each text has characters outside ASCII, which come out wrong if the bytes are read in
        // another code page.
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QString>("text");
        QTest::newRow("GBK") << "GBK" << QString::fromUtf8("门厅");
        QTest::newRow("Big5") << "BIG5" << QString::fromUtf8("門廳");
        QTest::newRow("windows-1252") << "CP1252" << QString::fromUtf8("Café");
    }

    void textColumnDecodesInTheLinesCodePage()
    {
        QFETCH(QString, codePage);
        QFETCH(QString, text);
        TrafficFixture f;
        const CodePage page(codePage);
        QVERIFY(page.isValid());
        const ActionPlan plan = setTitlePlan(Address{"01", "2"}, page.encode(text), 1);
        // The same page that encoded the title is passed along with each line, as the recorder
        // cannot tell the code page from the bytes.
        for (int i = 0; i < plan.lines.size(); ++i)
            f.recorder.record(logEntryFor(plan, i, "10.0.0.5", 5001), &page);
        QCOMPARE(f.window.view()->model()->rowCount(), 2);
        // The test does not fix which of the two lines carries the title. The other line must have
        // an empty Text cell.
        for (int row = 0; row < 2; ++row) {
            const bool title = f.cell(row, TrafficRecorder::CommandColumn) == "title";
            QCOMPARE(f.cell(row, TrafficRecorder::TextColumn), title ? text : QString());
            QCOMPARE(f.cell(row, TrafficRecorder::HostColumn), QString("10.0.0.5:5001"));
        }
        // Without this check the loop would also pass if neither row were a title and both Text
        // cells were empty.
        QVERIFY(f.cell(0, TrafficRecorder::CommandColumn) == "title" ||
                f.cell(1, TrafficRecorder::CommandColumn) == "title");
    }

    void escapeAndCtrlWClose_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier);
    }

    void escapeAndCtrlWClose()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        TrafficFixture f;
        // Keyboard shortcuts work in the active window, so the key must wait for that.
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        // The key goes to the table, not to the window, because that is where the focus is while
        // reading, and an item view handles some keys itself.
        QTest::keyClick(f.window.view(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(!f.window.isVisible());
    }

    void followsNewLinesUntilScrolledUp()
    {
        TrafficFixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QScrollBar *scroll = f.window.view()->verticalScrollBar();
        // Six uploads of 9 lines make 54 rows, far more than the window can show.
        for (int round = 0; round < 6; ++round) {
            for (const LogEntry &entry : iconUpload())
                f.recorder.record(entry);
        }
        // The view lays out new rows later, from the event loop, so the scroll range and position
        // are polled.
        QTRY_VERIFY(scroll->maximum() > 0);
        QTRY_VERIFY(f.lastRowVisible());
        QVERIFY(f.window.isFollowing());
        QCOMPARE(scroll->value(), scroll->maximum());

        // Scrolled up, the operator keeps the place being read.
        scroll->setValue(0);
        QVERIFY(!f.window.isFollowing());
        f.recorder.record(iconUpload().first());
        // Lets any delayed scrolling run first. Otherwise the position would still be 0 even if
        // the window were about to jump to the new line.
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
        QCOMPARE(f.window.copiedNote()->text(), QString());
        QTest::mouseClick(f.window.copyButton(), Qt::LeftButton);
        QCOMPARE(clipboard->text().toUtf8(), jsonLines(entries));
        QCOMPARE(f.window.copiedNote()->text(), QString("Copied 9 lines"));

        // Two rows picked out of order come out in their order.
        QItemSelectionModel *selection = f.window.view()->selectionModel();
        auto model = f.window.view()->model();
        // Row 4 is selected before row 1, yet entry 1 is expected first. The Rows flag widens one
        // cell to its whole row, and Select adds to the selection without replacing it.
        selection->select(model->index(4, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->select(model->index(1, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::mouseClick(f.window.copyButton(), Qt::LeftButton);
        QCOMPARE(clipboard->text().toUtf8(), jsonLines({entries[1], entries[4]}));
        QCOMPARE(f.window.copiedNote()->text(), QString("Copied 2 lines"));

        // Ctrl+C in the table copies whole rows too, not the current cell.
        selection->clearSelection();
        selection->select(model->index(8, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The current cell is set apart from the selection on purpose: an item view's built-in
        // copy takes just the current cell's text, which here would be the command.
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
            // The inner scope closes this file, and so writes it out, before the window saves to
            // the same path. Old text left in front of or behind the new lines would break the
            // comparison below.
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
        // Reading the file back shows that it holds enough to rebuild equal entries, not just the
        // expected text.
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

        // Cancelling and failing both make saveAs return false. What sets them apart is the
        // message: a cancel shows none, a failure shows one.
        f.dialog.answer = std::nullopt;
        QVERIFY(!f.window.saveAs());
        QVERIFY(f.errors.shown.isEmpty());

        // The folder "missing" is never created, so the file cannot be opened for writing. The
        // reason after the colon differs between systems, so only the start of the message is
        // compared.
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
        // Built after the recording, so the nine rows must come from what the recorder already
        // holds, not from new-line notices. Nothing is saved here, so no error display is given.
        TrafficWindow window(&recorder, &dialog, nullptr);
        window.resize(700, 160);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.view()->model()->rowCount(), 9);
        const QModelIndex last = window.view()->model()->index(8, 0);
        // The window must scroll to the end by itself on opening, though no line arrives after
        // that to make it follow.
        QTRY_VERIFY(window.view()->viewport()->rect().contains(window.view()->visualRect(last)));
    }
};

QTEST_MAIN(TestTrafficWindow)
#include "tst_trafficwindow.moc"
