// The three programs' --help and --version, and their manual pages held against what the
// programs' own parsers know, so that neither can drift from the other.

#include "manualtext.h"

#include <QTest>

namespace {

QString listText(const QStringList &list)
{
    return list.isEmpty() ? QStringLiteral("(none)") : list.join(QStringLiteral(" | "));
}

QStringList without(QStringList list, const QStringList &taken)
{
    for (const QString &each : taken)
        list.removeAll(each);
    return list;
}

} // namespace

class TestManuals : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void programs_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("lanvorw6") << "lanvorw6";
        QTest::newRow("lanvorw6ctl") << "lanvorw6ctl";
        QTest::newRow("lanvorw6-sim") << "lanvorw6-sim";
    }

    // Every option of the parser, as its help lists it, is a tag of the page's OPTIONS with the
    // same value name; and the page has no option the parser lacks.
    void manualHasEveryOption_data() { programs_data(); }
    void manualHasEveryOption()
    {
        QFETCH(QString, program);
        const ProgramRun help = runProgram(program, {"--help"});
        QCOMPARE(help.exitCode, 0);
        const QStringList inHelp = helpOptions(help.out);
        QVERIFY2(inHelp.contains("--help") && inHelp.contains("--version"), help.out.constData());

        const QStringList inManual = manualTags(manualSource(program), "OPTIONS");
        QVERIFY2(!inManual.isEmpty(), qPrintable(manualSource(program)));
        QVERIFY2(without(inHelp, inManual).isEmpty(),
                 qPrintable("missing from the man page: " + listText(without(inHelp, inManual))));
        QVERIFY2(without(inManual, inHelp).isEmpty(),
                 qPrintable("in the man page but not the program: " +
                            listText(without(inManual, inHelp))));
    }

    void versionNeedsNoDisplay_data() { programs_data(); }
    void versionNeedsNoDisplay()
    {
        QFETCH(QString, program);
        const ProgramRun version = runProgram(program, {"--version"});
        QCOMPARE(version.exitCode, 0);
        QCOMPARE(version.out, program.toUtf8() + " " PROJECT_VERSION "\n");
    }

    // Each command of the page, with the arguments its tag names, is one the sender takes.
    void senderTakesEveryCommandOfTheManual_data()
    {
        QTest::addColumn<QStringList>("arguments");
        const QStringList tags = manualTags(manualSource("lanvorw6ctl"), "COMMANDS");
        QVERIFY(tags.size() >= 10);
        for (const QString &tag : tags)
            QTest::newRow(qPrintable(tag)) << tag.split(QLatin1Char(' '));
    }

    void senderTakesEveryCommandOfTheManual()
    {
        QFETCH(QStringList, arguments);
        const ProgramRun run = runProgram("lanvorw6ctl", QStringList{"--dry-run"} + arguments);
        QVERIFY(run.exitCode >= 0);
        for (const char *refusal :
             {"unknown command", "takes no argument", "needs one argument", "needs two arguments"})
            QVERIFY2(!run.err.contains(refusal), run.err.constData());
    }
};

QTEST_GUILESS_MAIN(TestManuals)
#include "tst_manuals.moc"
