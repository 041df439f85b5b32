// The window, offscreen: readers appear in address order, the view follows the reader last
// written to, the log shows each line with its raw bytes and keeps the end in view unless the
// operator scrolled up, and the window fits beside the utility with the whole title drawn.

#include "protocol/codepage.h"
#include "protocol/commandline.h"
#include "protocol/linedecoder.h"
#include "sim/simserver.h"
#include "sim/simwindow.h"
#include "widgets/displayview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

using namespace lanvor;

namespace {

const CodePage Cp936(QStringLiteral("CP936"));

// serverCodePage: what the server was started with; the window reads texts in its own.
void feed(SimWindow &window,
          const QByteArray &burst,
          const CodePage &serverCodePage = Cp936,
          const QString &listen = {})
{
    for (const DecodedLine &line : decodeBurst(burst, serverCodePage))
        window.showLine(ReceivedLine{line, QStringLiteral("127.0.0.1:4000"),
                                     QDateTime::currentDateTime(), listen});
}

// Layout and scroll bar changes that wait in the event queue.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// What the operator sees: the scroll bar at its end and the last line inside the view.
bool logAtEnd(const QPlainTextEdit *log)
{
    const QScrollBar *bar = log->verticalScrollBar();
    const QRect last = log->cursorRect(QTextCursor(log->document()->lastBlock()));
    return bar->maximum() > 0 && bar->value() == bar->maximum() &&
           log->viewport()->rect().contains(last);
}

} // namespace

class TestSimWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void showsReadersAndLog();
    void twoBusesDrawTwoDisplays_data();
    void twoBusesDrawTwoDisplays();
    void headingNamesTheBus();
    void readerViewFollows_data();
    void readerViewFollows();
    void logFollowsUnlessScrolledUp_data();
    void logFollowsUnlessScrolledUp();
    void iconTitleWholeAtMinimumWidth_data();
    void iconTitleWholeAtMinimumWidth();
    void fitsBesideTheUtility();
    void titleShowsAddressesAndCodePage();
    void codePageListFollowsTheStartingCodePage_data();
    void codePageListFollowsTheStartingCodePage();
    void choosingGbkReadsChineseTitle();
};

void TestSimWindow::showsReadersAndLog()
{
    SimWindow window;
    window.followBox()->setChecked(false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage empty = window.displayView()->grab().toImage();

    const QByteArray burst = setMessageLine({"02", "1"}, "Second") + setModeLine({"01", "1"}, 2) +
                             titleIconSegmentLine({"01", "1"}, 0, QByteArray(32, '\xff')) +
                             setTitleLine({"01", "1"}, "ORVEN") + QByteArray("junk");
    feed(window, burst);

    QListWidget *readers = window.readerList();
    QCOMPARE(readers->count(), 2);
    QCOMPARE(readers->item(0)->text(), QStringLiteral("01/1"));
    QCOMPARE(readers->item(1)->text(), QStringLiteral("02/1"));
    // Not following, the first reader heard from stays selected.
    QCOMPARE(readers->currentItem()->text(), QStringLiteral("02/1"));

    const QString log = window.logView()->toPlainText();
    QCOMPARE(log.count(QLatin1Char('\n')) + 1, 5);
    QVERIFY(log.contains(QStringLiteral("02/1 message \"Second\"  RE1-02J1L4Second\\x7f{122}")));
    QVERIFY(log.contains(QStringLiteral("unknown, 4 bytes  junk")));

    // Garbage is logged with a readable start, not at four times its size.
    DecodedLine garbage;
    for (int i = 0; i < SimServer::MaxBurstBytes; ++i)
        garbage.raw += char(1 + i % 2);
    window.showLine(ReceivedLine{garbage, QStringLiteral("127.0.0.1:4001"), QDateTime()});
    const QString lastLog = window.logView()->toPlainText().section(QLatin1Char('\n'), -1);
    QVERIFY(lastLog.endsWith(QStringLiteral("... (4096 bytes in all)")));
    QVERIFY(lastLog.size() < 1000);

    readers->setCurrentRow(0);
    const QImage withIcon = window.displayView()->grab().toImage();
    QVERIFY(withIcon != empty);
    readers->setCurrentRow(1);
    QVERIFY(window.displayView()->grab().toImage() != withIcon);
}

void TestSimWindow::twoBusesDrawTwoDisplays_data()
{
    QTest::addColumn<bool>("told"); // setListening() names both, or the lines alone show them

    QTest::newRow("listening on two addresses") << true;
    QTest::newRow("lines heard on two addresses") << false;
}

// Two buses each with a controller 01: their readers 1 are two readers, each with its display,
// and the list, the view and the log say which bus each is on.
void TestSimWindow::twoBusesDrawTwoDisplays()
{
    QFETCH(bool, told);
    const QString first = QStringLiteral("127.0.0.1:5001");
    const QString second = QStringLiteral("127.0.0.2:5001");
    SimWindow window;
    window.setListening(told ? QStringList{first, second} : QStringList{first},
                        QStringLiteral("CP936"));
    window.followBox()->setChecked(false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    feed(window, setModeLine({"01", "1"}, 1) + setTitleLine({"01", "1"}, "First bus"), Cp936,
         second);
    feed(window, setModeLine({"01", "1"}, 1) + setTitleLine({"01", "1"}, "Second bus"), Cp936,
         first);

    QListWidget *readers = window.readerList();
    QCOMPARE(readers->count(), 2);
    QCOMPARE(readers->item(0)->text(), QStringLiteral("01/1 on 127.0.0.1:5001"));
    QCOMPARE(readers->item(1)->text(), QStringLiteral("01/1 on 127.0.0.2:5001"));

    const auto keyOf = [](const QString &listen) {
        return ReaderKey{"01", "1", listen};
    };
    QCOMPARE(window.model().state(keyOf(second))->title, QStringLiteral("First bus"));
    QCOMPARE(window.model().state(keyOf(first))->title, QStringLiteral("Second bus"));

    readers->setCurrentRow(0);
    QCOMPARE(window.displayView()->readerKey(), std::optional(keyOf(first)));
    const QImage firstDisplay = window.displayView()->grab().toImage();
    readers->setCurrentRow(1);
    QCOMPARE(window.displayView()->readerKey(), std::optional(keyOf(second)));
    QVERIFY(window.displayView()->grab().toImage() != firstDisplay);

    const QStringList log = window.logView()->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(log.size(), 4);
    QVERIFY2(log.at(1).contains(QStringLiteral("127.0.0.1:4000 to 127.0.0.2:5001  01/1 title "
                                               "\"First bus\"")),
             qPrintable(log.at(1)));
    QVERIFY2(log.at(3).contains(QStringLiteral("127.0.0.1:4000 to 127.0.0.1:5001  01/1 title "
                                               "\"Second bus\"")),
             qPrintable(log.at(3)));
}

// The display's heading says which bus the reader is on: the same reader's display on another
// bus looks different, and one on no bus in particular (a site's) as it always did.
void TestSimWindow::headingNamesTheBus()
{
    ReaderState state;
    state.mode = 1;
    state.title = QStringLiteral("Gate");
    const auto picture = [&](const ReaderKey &key) {
        DisplayView view;
        view.resize(view.sizeHint());
        view.setReader(key, state);
        return view.grab().toImage();
    };
    const QImage onFirst = picture({"01", "1", QStringLiteral("127.0.0.1:5001")});
    QCOMPARE(picture({"01", "1", QStringLiteral("127.0.0.1:5001")}), onFirst);
    QVERIFY(picture({"01", "1", QStringLiteral("127.0.0.2:5001")}) != onFirst);
    QVERIFY(picture({"01", "1"}) != onFirst);
}

void TestSimWindow::readerViewFollows_data()
{
    QTest::addColumn<bool>("follow");
    QTest::addColumn<bool>("tickAtEnd");
    QTest::addColumn<QString>("shown");

    // Lines go to 02/1, 01/1, 03/2, then one that fits no command.
    QTest::newRow("following: the last written") << true << false << "03/2";
    QTest::newRow("not following: the first heard stays") << false << false << "02/1";
    QTest::newRow("ticked afterwards: the last written") << false << true << "03/2";
}

void TestSimWindow::readerViewFollows()
{
    QFETCH(bool, follow);
    QFETCH(bool, tickAtEnd);
    QFETCH(QString, shown);

    SimWindow window;
    QVERIFY(window.followBox()->isChecked()); // by default
    window.followBox()->setChecked(follow);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    feed(window, setMessageLine({"02", "1"}, "Second"));
    QCOMPARE(window.readerList()->currentItem()->text(), QStringLiteral("02/1"));
    feed(window, setTitleLine({"01", "1"}, "First") + setModeLine({"03", "2"}, 1));
    feed(window, QByteArray("GET / HTTP/1.1"));
    if (tickAtEnd)
        window.followBox()->setChecked(true);

    QCOMPARE(window.readerList()->count(), 3);
    QCOMPARE(window.readerList()->currentItem()->text(), shown);
    QVERIFY(window.displayView()->readerKey());
    QCOMPARE(window.displayView()->readerKey()->text(), shown);
}

void TestSimWindow::logFollowsUnlessScrolledUp_data()
{
    QTest::addColumn<QByteArray>("burst"); // what arrives while the operator reads
    QTest::addColumn<QSize>("resizeTo");   // and the window's new size, when not empty

    const QByteArray icon = titleIconSegmentLine({"01", "1"}, 3, QByteArray(32, '\x0f'));
    QTest::newRow("short lines") << setModeLine({"01", "1"}, 1) << QSize();
    // Wider than the view: the horizontal scroll bar appears and takes a line's height.
    QTest::newRow("long icon line") << icon << QSize();
    QTest::newRow("window shorter") << setModeLine({"01", "1"}, 1) << QSize(590, 460);
    QTest::newRow("window taller") << setModeLine({"01", "1"}, 1) << QSize(590, 760);
    QTest::newRow("window narrower, long line") << icon << QSize(500, 600);
}

void TestSimWindow::logFollowsUnlessScrolledUp()
{
    QFETCH(QByteArray, burst);
    QFETCH(QSize, resizeTo);

    SimWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QPlainTextEdit *log = window.logView();
    QScrollBar *bar = log->verticalScrollBar();
    const auto topLine = [log] {
        return log->cursorForPosition(QPoint(2, 2)).block().text();
    };
    // Checked after each step: at the end when following, else on the same top line.
    const auto disturb = [&](bool following) {
        const QString top = topLine();
        const auto check = [&] {
            return following ? logAtEnd(log) : !logAtEnd(log) && topLine() == top;
        };
        feed(window, burst);
        if (resizeTo.isValid())
            window.resize(resizeTo);
        QTRY_VERIFY(!resizeTo.isValid() || window.size() == resizeTo);
        settle();
        QVERIFY(check());
        feed(window, burst);
        settle();
        QVERIFY(check());
        window.resize(590, 600);
        QTRY_COMPARE(window.size(), QSize(590, 600));
        settle();
        QVERIFY(check());
    };

    for (int i = 0; i < 120; ++i)
        window.showLog(QStringLiteral("line %1").arg(i));
    settle();
    QVERIFY(logAtEnd(log));
    disturb(true);

    // Scrolled up, the view stays where the operator put it.
    for (int i = 0; i < 3; ++i)
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    settle();
    disturb(false);

    // Back at the end, it follows again.
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    settle();
    disturb(true);
    window.showLog(QStringLiteral("last"));
    settle();
    QVERIFY(logAtEnd(log));
    QVERIFY(log->document()->lastBlock().text().endsWith(QStringLiteral("-- last")));
}

void TestSimWindow::iconTitleWholeAtMinimumWidth_data()
{
    QTest::addColumn<QByteArray>("title"); // as sent, in CP936
    QTest::addColumn<QSize>("windowSize"); // empty for the window's minimum
    QTest::addColumn<int>("iconScale");
    QTest::addColumn<bool>("beside"); // else the text below the icon

    QTest::newRow("16 wide letters, narrowest") << QByteArray(16, 'W') << QSize() << 2 << false;
    QTest::newRow("short, narrowest") << QByteArray("ORVEN") << QSize() << 2 << false;
    // Eight two-byte characters fill the field too (B9 FA is 国).
    QTest::newRow("8 Chinese characters, narrowest")
        << QByteArray("\xb9\xfa").repeated(8) << QSize() << 2 << false;
    QTest::newRow("short, default size") << QByteArray("ORVEN") << QSize(590, 600) << 2 << true;
    QTest::newRow("16 wide letters, wide window")
        << QByteArray(16, 'W') << QSize(1200, 700) << 4 << true;
}

void TestSimWindow::iconTitleWholeAtMinimumWidth()
{
    QFETCH(QByteArray, title);
    QFETCH(QSize, windowSize);
    QFETCH(int, iconScale);
    QFETCH(bool, beside);

    SimWindow window;
    window.setCodePage(QStringLiteral("CP936"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize size = windowSize.isValid() ? windowSize : window.minimumSizeHint();
    window.resize(size);
    QTRY_COMPARE(window.size(), size);
    settle();

    feed(window, setModeLine({"01", "1"}, 2) +
                     titleIconSegmentLine({"01", "1"}, 0, QByteArray(32, '\xff')) +
                     setTitleLine({"01", "1"}, title));
    const DisplayView *view = window.displayView();
    const QString text = Cp936.decode(title);
    QCOMPARE(window.model().state({"01", "1"})->title, text);

    const DisplayView::TitleLayout layout = view->titleLayout();
    const QFontMetrics metrics(DisplayView::titleFont());
    QVERIFY2(layout.text.width() >= metrics.horizontalAdvance(text),
             qPrintable(QStringLiteral("%1 px for %2 px of text")
                            .arg(layout.text.width())
                            .arg(metrics.horizontalAdvance(text))));
    QVERIFY(layout.text.height() >= metrics.height());
    QCOMPARE(layout.iconScale, iconScale);
    QCOMPARE(layout.icon.size(), QSize(IconWidth, IconHeight) * iconScale);
    if (beside)
        QVERIFY(layout.text.left() > layout.icon.right());
    else
        QVERIFY(layout.text.top() > layout.icon.bottom());
    QVERIFY(view->rect().contains(layout.icon));
    QVERIFY(view->rect().contains(layout.text));
}

// The utility's window is about 415 pixels wide at x = 233; this one goes beside it at x = 680.
void TestSimWindow::fitsBesideTheUtility()
{
    SimWindow window;
    QVERIFY(window.width() <= 590);
    QVERIFY(window.minimumSizeHint().width() <= 590);
    QVERIFY(window.height() <= 640);
}

void TestSimWindow::titleShowsAddressesAndCodePage()
{
    SimWindow window;
    window.setListening({QStringLiteral("127.0.0.1:5001"), QStringLiteral("[::1]:5002")},
                        QStringLiteral("BIG5"));
    const QString title = window.windowTitle();
    QVERIFY2(title.startsWith(QStringLiteral("127.0.0.1:5001, [::1]:5002 (BIG5)")),
             qPrintable(title));
}

// --codepage in any spelling picks its entry in the list; a code page the list lacks is added.
void TestSimWindow::codePageListFollowsTheStartingCodePage_data()
{
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("added");
    QTest::newRow("CP936") << "CP936"
                           << "GBK" << false;
    QTest::newRow("gbk") << "gbk"
                         << "GBK" << false;
    QTest::newRow("BIG5") << "BIG5"
                          << "Big5" << false;
    QTest::newRow("windows-1250") << "windows-1250"
                                  << "windows-1250" << false;
    QTest::newRow("UTF-8, not in the list") << "UTF-8"
                                            << "UTF-8" << true;
}

void TestSimWindow::codePageListFollowsTheStartingCodePage()
{
    QFETCH(QString, codePage);
    QFETCH(QString, shown);
    QFETCH(bool, added);
    SimWindow window;
    const int entries = window.codePageList()->count();
    window.setListening({QStringLiteral("127.0.0.1:5001")}, codePage);
    QCOMPARE(window.codePageList()->currentText(), shown);
    QCOMPARE(window.codePageList()->count(), entries + (added ? 1 : 0));
    QCOMPARE(window.codePage().name(), codePage.toUpper());
}

// A title sent in GBK reads as garbage in windows-1252; choosing GBK in the list reads what was
// received again, and what comes next, as Chinese, whatever the server was started with.
void TestSimWindow::choosingGbkReadsChineseTitle()
{
    const CodePage cp1252(QStringLiteral("CP1252"));
    const QString lobby = QStringLiteral("门厅");
    const QString exit = QStringLiteral("出口");
    SimWindow window;
    window.setListening({QStringLiteral("127.0.0.1:5001")}, QStringLiteral("CP1252"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    feed(window, setModeLine({"01", "1"}, 1) + setTitleLine({"01", "1"}, Cp936.encode(lobby)),
         cp1252);
    QCOMPARE_NE(window.model().state({"01", "1"})->title, lobby);

    QComboBox *list = window.codePageList();
    list->setFocus();
    const int gbk = list->findText(QStringLiteral("GBK"));
    QVERIFY(gbk >= 0);
    while (list->currentIndex() != gbk)
        QTest::keyClick(list, list->currentIndex() < gbk ? Qt::Key_Down : Qt::Key_Up);

    QCOMPARE(window.codePage().name(), QStringLiteral("CP936"));
    QCOMPARE(window.model().state({"01", "1"})->title, lobby);
    QVERIFY2(window.windowTitle().contains(QStringLiteral("(CP936)")),
             qPrintable(window.windowTitle()));
    const QImage before = window.displayView()->grab().toImage();
    feed(window, setInstallLine({"01", "1"}, Cp936.encode(exit)), cp1252);
    QCOMPARE(window.model().state({"01", "1"})->install, exit);
    QVERIFY(window.displayView()->grab().toImage() != before);
}

QTEST_MAIN(TestSimWindow)
#include "tst_simwindow.moc"
