// The window program from outside: what it answers without a display.

#include <QProcess>
#include <QTest>

class TestWindowProgram : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void helpAndVersionNeedNoDisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("says");
        QTest::newRow("--help") << "--help" << QByteArray("--codepage <NAME>");
        QTest::newRow("-h") << "-h" << QByteArray("--settings <FILE>");
        QTest::newRow("--version") << "--version" << QByteArray("lanvorw6 1.");
    }

    void helpAndVersionNeedNoDisplay()
    {
        QFETCH(QString, option);
        QFETCH(QByteArray, says);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(variable);
        program.setProcessEnvironment(environment);
        program.start(qEnvironmentVariable("LANVORW6_BIN") + "/lanvorw6", {option});
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(program.readAllStandardOutput().contains(says), qPrintable(option));
    }
};

QTEST_GUILESS_MAIN(TestWindowProgram)
#include "tst_windowprogram.moc"
