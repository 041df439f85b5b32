// The main window and its Traffic and Site windows on a 1366 x 768 laptop with a 40-pixel panel, and (run
// again with LANVORW6_TEST_SCREEN and QT_SCALE_FACTOR) at 150 % on a 1920 x 1080 screen with a
// 48-pixel panel, and on a screen where the designed place fits: each whole frame lies in the
// work area, the main window at (233, 127) wherever it fits there.

#include "windowfixture.h"

#include "app/trafficwindow.h"

#include "../common/workarea.h"

#include <QScreen>
#include <QTest>

using namespace lanvor;

namespace {

QString describe(const QRect &frame)
{
    return QStringLiteral("frame %1,%2 %3x%4")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height());
}

} // namespace

class TestWindowPlacement : public QObject
{
    Q_OBJECT
public:
    // A screen whose whole area is the work area, and windows with a title bar and borders.
    static void initMain() { useTestWorkArea(); }

private Q_SLOTS:
    void framesFitTheWorkArea()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(),
                 QRect(QPoint(0, 0), testWorkArea() / testScale()));
        WindowFixture f;
        TfrmMain &w = *f.window;
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect available = w.screen()->availableGeometry();
        // The title bar and borders count.
        QTRY_VERIFY(w.frameGeometry().height() > w.geometry().height());
        QTRY_VERIFY2(available.contains(w.frameGeometry()),
                     qPrintable(describe(w.frameGeometry())));
        const QRect frame = w.frameGeometry();
        QCOMPARE(frame.left(), 233);
        if (127 + frame.height() <= available.height()) {
            QCOMPARE(frame.top(), 127);
        } else {
            // Just far enough; at 150 % a pixel more, as the frame's size in logical pixels is
            // rounded.
            const int spare = available.bottom() - frame.bottom();
            QVERIFY2(spare >= 0 && spare <= (testScale() == 1.0 ? 0 : 1),
                     qPrintable(QString::number(spare)));
        }

        // The Traffic window too, however large it opens.
        w.openTrafficWindow();
        TrafficWindow *traffic = w.trafficWindow();
        QVERIFY(QTest::qWaitForWindowExposed(traffic));
        QTRY_VERIFY(traffic->frameGeometry().height() > traffic->geometry().height());
        QTRY_VERIFY2(available.contains(traffic->frameGeometry()),
                     qPrintable(describe(traffic->frameGeometry())));

        // And the Site window, the largest of them.
        w.openSiteWindow();
        SiteWindow *site = w.siteWindow();
        QVERIFY(QTest::qWaitForWindowExposed(site));
        QTRY_VERIFY(site->frameGeometry().height() > site->geometry().height());
        QTRY_VERIFY2(available.contains(site->frameGeometry()),
                     qPrintable(describe(site->frameGeometry())));
    }
};

QTEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
