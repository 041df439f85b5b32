// Where a window goes on a work area: kept where designed when its whole frame fits, else moved
// up, then left, just far enough.

#include "widgets/screenfit.h"

#include <QTest>

using namespace lanvor;

class TestScreenFit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fitOnScreen_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("expected");

        // A 1366 x 768 laptop with a 40-pixel panel at the bottom.
        const QRect laptop(0, 0, 1366, 728);
        QTest::newRow("laptop: fits, kept")
            << QRect(233, 127, 421, 560) << laptop << QPoint(233, 127);
        QTest::newRow("laptop: exactly to the bottom, kept")
            << QRect(233, 127, 421, 601) << laptop << QPoint(233, 127);
        QTest::newRow("laptop: one row too tall, up one")
            << QRect(233, 127, 421, 602) << laptop << QPoint(233, 126);
        QTest::newRow("laptop: too tall, up only")
            << QRect(233, 127, 421, 650) << laptop << QPoint(233, 78);

        // 1920 x 1080 at 150 %: a 1920 x 1032 work area is 1280 x 688 logical pixels.
        const QRect scaled(0, 0, 1280, 688);
        QTest::newRow("scaled: fits, kept")
            << QRect(233, 127, 421, 500) << scaled << QPoint(233, 127);
        QTest::newRow("scaled: too tall, up")
            << QRect(233, 127, 421, 620) << scaled << QPoint(233, 68);
        QTest::newRow("scaled: too far right, left")
            << QRect(900, 40, 598, 400) << scaled << QPoint(682, 40);
        QTest::newRow("scaled: both, up then left")
            << QRect(900, 127, 598, 634) << scaled << QPoint(682, 54);

        // Work areas that do not start at the origin: a panel at the top or the left, a screen to
        // the right of another.
        QTest::newRow("panel at the top: moved down into the area")
            << QRect(233, 10, 421, 300) << QRect(0, 32, 1366, 736) << QPoint(233, 32);
        QTest::newRow("panel at the left: moved right into the area")
            << QRect(20, 127, 421, 300) << QRect(48, 0, 1318, 768) << QPoint(48, 127);
        QTest::newRow("second screen: fits, kept")
            << QRect(1600, 127, 421, 560) << QRect(1366, 0, 1920, 1040) << QPoint(1600, 127);
        QTest::newRow("second screen: too far right")
            << QRect(3000, 127, 421, 560) << QRect(1366, 0, 1920, 1040) << QPoint(2865, 127);

        // Larger than the whole area: its title bar stays reachable at the top-left corner.
        QTest::newRow("larger than the area")
            << QRect(233, 127, 1400, 800) << laptop << QPoint(0, 0);
        QTest::newRow("taller than the area only")
            << QRect(233, 127, 421, 800) << laptop << QPoint(233, 0);
    }

    void fitOnScreen()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, available);
        QFETCH(QPoint, expected);
        const QPoint placed = lanvor::fitOnScreen(frame, available);
        QCOMPARE(placed, expected);
        // Whenever the frame can fit, it does.
        if (frame.width() <= available.width() && frame.height() <= available.height())
            QVERIFY(available.contains(QRect(placed, frame.size())));
    }
};

QTEST_GUILESS_MAIN(TestScreenFit)
#include "tst_screenfit.moc"
