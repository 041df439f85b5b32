// The simulator's window on a 1366 x 768 laptop with a 40-pixel panel: its whole frame lies in
// the work area, at its designed place when it fits there, else moved up just far enough.

#include "sim/simwindow.h"

#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace lanvor;

class TestSimPlacement : public QObject
{
    Q_OBJECT
public:
    // A screen whose work area is 1366 x 728, and windows with a title bar and borders.
    static void initMain()
    {
        static QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("screen.json"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        file.write(R"({"windowFrameMargins": true, "screens": [{"name": "laptop", "x": 0, "y": 0,
                   "width": 1366, "height": 728, "logicalDpi": 96, "logicalBaseDpi": 96}]})");
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
    }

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
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1366, 728));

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
    if (kept)
        QCOMPARE(frame.top(), 127);
    else
        QCOMPARE(frame.bottom(), available.bottom()); // just far enough
}

QTEST_MAIN(TestSimPlacement)
#include "tst_simplacement.moc"
