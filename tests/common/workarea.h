#pragma once

// A screen whose whole area is a given work area, for tests of where windows open: 1366 x 728
// unless LANVORW6_TEST_SCREEN says WIDTHxHEIGHT, scaled by QT_SCALE_FACTOR, and windows with a
// title bar and borders. useTestWorkArea() goes in the test class's initMain().

#include <QFile>
#include <QRegularExpression>
#include <QSize>
#include <QTemporaryDir>

// The work area in the screen's own pixels.
inline QSize testWorkArea()
{
    const QString given = qEnvironmentVariable("LANVORW6_TEST_SCREEN", QStringLiteral("1366x728"));
    const auto match = QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)$")).match(given);
    if (!match.hasMatch())
        qFatal("LANVORW6_TEST_SCREEN wants WIDTHxHEIGHT, not %s", qPrintable(given));
    return {match.captured(1).toInt(), match.captured(2).toInt()};
}

inline qreal testScale()
{
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    return factor.isEmpty() ? 1.0 : factor.toDouble();
}

inline void useTestWorkArea()
{
    const QSize area = testWorkArea();
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("screen.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(QStringLiteral(R"({"windowFrameMargins": true, "screens": [{"name": "work",
               "x": 0, "y": 0, "width": %1, "height": %2, "logicalDpi": 96,
               "logicalBaseDpi": 96}]})")
                   .arg(area.width())
                   .arg(area.height())
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
}
