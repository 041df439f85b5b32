// The simulator's window on a 1366 x 768 laptop with a 40-pixel panel, and (run again with
// LANVORW6_TEST_SCREEN=1920x1032 and QT_SCALE_FACTOR=1.5) on a 1920 x 1080 screen at 150 % with
// a 48-pixel panel: its whole frame lies in the work area, at its designed place when it fits
// there, else moved up just far enough.

#include "sim/simwindow.h"

#include "../common/workarea.h"

#include <QScreen>
#include <QTest>

using namespace lanvor;

class TestSimPlacement : public QObject
{
    Q_OBJECT
public:
    // A screen whose whole area is the work area, and windows with a title bar and borders.
    static void initMain() { useTestWorkArea(); }

private Q_SLOTS:
    void frameFitsTheWorkArea_data();
    void frameFitsTheWorkArea();
};

void TestSimPlacement::frameFitsTheWorkArea_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("kept");
    QTest::newRow("as built, too tall at y 127: moved up") << 600 << false;
    QTest::newRow("short enough: kept at (680, 127)") << 400 << true;
}

void TestSimPlacement::frameFitsTheWorkArea()
{
    QFETCH(int, height);
    QFETCH(bool, kept);
    // 1366 x 728, or 1280 x 688 at 150 %.
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(),
             QRect(QPoint(0, 0), testWorkArea() / testScale()));

    SimWindow window;
    window.resize(window.width(), height);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect available = window.screen()->availableGeometry();
    // The title bar and borders count.
    QTRY_VERIFY(window.frameGeometry().height() > window.geometry().height());
    QTRY_VERIFY2(available.contains(window.frameGeometry()),
                 qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                                .arg(window.frameGeometry().x())
                                .arg(window.frameGeometry().y())
                                .arg(window.frameGeometry().width())
                                .arg(window.frameGeometry().height())));
    const QRect frame = window.frameGeometry();
    QCOMPARE(frame.left(), 680);
    if (kept) {
        QCOMPARE(frame.top(), 127);
    } else {
        // Just far enough; at 150 % a pixel more, as the frame's size in logical pixels is
        // rounded.
        const int spare = available.bottom() - frame.bottom();
        QVERIFY2(spare >= 0 && spare <= (testScale() == 1.0 ? 0 : 1),
                 qPrintable(QString::number(spare)));
    }
}

QTEST_MAIN(TestSimPlacement)
#include "tst_simplacement.moc"
