// A light look at the window, offscreen: readers appear in address order, the selected one is
// drawn, and the log shows each line with its raw bytes.

#include "protocol/codepage.h"
#include "protocol/commandline.h"
#include "protocol/linedecoder.h"
#include "sim/displayview.h"
#include "sim/simserver.h"
#include "sim/simwindow.h"

#include <QImage>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

using namespace lanvor;

class TestSimWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void showsReadersAndLog();
};

void TestSimWindow::showsReadersAndLog()
{
    const CodePage codePage(QStringLiteral("CP936"));
    SimWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage empty = window.displayView()->grab().toImage();

    const QByteArray burst = setMessageLine({"02", "1"}, "Second") + setModeLine({"01", "1"}, 2) +
                             titleIconSegmentLine({"01", "1"}, 0, QByteArray(32, '\xff')) +
                             setTitleLine({"01", "1"}, "ORVEN") + QByteArray("junk");
    for (const DecodedLine &line : decodeBurst(burst, codePage))
        window.showLine(
            ReceivedLine{line, QStringLiteral("127.0.0.1:4000"), QDateTime::currentDateTime()});

    QListWidget *readers = window.readerList();
    QCOMPARE(readers->count(), 2);
    QCOMPARE(readers->item(0)->text(), QStringLiteral("01/1"));
    QCOMPARE(readers->item(1)->text(), QStringLiteral("02/1"));
    // The first reader heard from stays selected.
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

QTEST_MAIN(TestSimWindow)
#include "tst_simwindow.moc"
