// lanvorw6ctl on a site file in a code page it was not told: found from the bytes whatever the
// locale, and said on standard error.

#include "../common/senderprocess.h"
#include "../common/sitefixture.h"

#include "protocol/codepage.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// runSender() under another locale.
SenderRun runSenderIn(const QString &locale, const QStringList &arguments)
{
    QProcess process;
    // Has to come before the environment is read back: setProcessEnvironment() replaces the whole
    // set, so anything prepareSender() put there survives only by being copied along.
    prepareSender(process);
    QProcessEnvironment environment = process.processEnvironment();
    // LC_ALL outranks LANG and the other LC_ variables, so the locale of the machine running the
    // test has no say.
    environment.insert("LC_ALL", locale);
    process.setProcessEnvironment(environment);
    process.setArguments(arguments);
    process.start();
    if (!process.waitForStarted())
        return {-1, {}, {}};
    // Gives the run 20 seconds. The negative codes, -1 for not started and -2 for still running,
    // match no status a test here expects, so either one fails its comparison.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000))
        return {-2, {}, {}};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

} // namespace

class TestCliSiteEncoding : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A sheet a Chinese spreadsheet saved in GBK, planned under a locale whose code page is
    // windows-1252: the doors by their names, the encoding said once.
    void plansAGbkSheetUnderAUtf8Locale_data()
    {
        // QTest ties this table to the test by the _data suffix and runs the test once per row.
        QTest::addColumn<QString>("locale");
        QTest::newRow("C.UTF-8") << "C.UTF-8";
        QTest::newRow("en_US.UTF-8") << "en_US.UTF-8";
    }

    void plansAGbkSheetUnderAUtf8Locale()
    {
        QFETCH(QString, locale);
        QTemporaryDir dir;
        const QByteArray gbk =
            lanvor::CodePage(QStringLiteral("GBK"))
                .encode(QStringLiteral("door,host,controller,reader,mode,title,message\r\n"
                                       "大门,127.0.0.1,01,1,1,Welcome,Show your card\r\n"
                                       "后门,127.0.0.1,01,2,1,Staff,Show your card\r\n"));
        // Guards the premise: 大 is B4 F3 in GBK, and B4 cannot begin a UTF-8 character, so the
        // sheet cannot pass as UTF-8.
        QVERIFY(!gbk.isValidUtf8());
        const QString site = writeSite(dir, gbk, {});
        // --codepage is the code page texts are sent in, not the sheet's, so the sheet's encoding
        // still has to be detected.
        const SenderRun plan = runSenderIn(locale, {"--codepage", "GBK", "plan", site});
        QCOMPARE(plan.exitCode, 0);
        const QString err = QString::fromUtf8(plan.err);
        // GB18030 extends GBK, hence the other name. The path is escaped because its dots would
        // match any character; the confidence must lie between 1 and 99.
        const QRegularExpression said(
            QStringLiteral("^lanvorw6ctl: %1: read as GB18030 \\(confidence [1-9][0-9]?%\\)\n$")
                .arg(QRegularExpression::escape(site)));
        QVERIFY2(said.match(err).hasMatch(), qPrintable(err));
        const QString out = QString::fromUtf8(plan.out);
        // The sheet has no port column, so 5001 is the default.
        QVERIFY2(out.contains(QStringLiteral("大门 (127.0.0.1:5001 01/1)\n")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("后门 (127.0.0.1:5001 01/2)\n")), qPrintable(out));
        // These are the bytes of 大门, B4 F3 C3 C5, as windows-1252 would show them.
        QVERIFY2(!out.contains(QStringLiteral("´óÃÅ")), qPrintable(out));
    }

    // Told, or UTF-8, nothing is said; UTF-8 but for a byte is refused, its row named.
    void saysOnlyWhatItDetected()
    {
        QTemporaryDir dir;
        const QString utf8 = writeSite(dir,
                                       "door,host,controller,reader,mode,title\n"
                                       "Caf\xC3\xA9,127.0.0.1,01,1,1,Hi\n",
                                       {}, "utf8.csv");
        SenderRun plan = runSenderIn("C.UTF-8", {"plan", utf8});
        QCOMPARE(plan.exitCode, 0);
        QCOMPARE(plan.err, QByteArray());

        const QString named = writeSite(dir,
                                        lanvor::CodePage(QStringLiteral("GBK"))
                                            .encode(QStringLiteral("door,host,controller,reader\n"
                                                                   "大门,127.0.0.1,01,1\n")),
                                        {}, "named.csv");
        // Unlike --codepage, --site-encoding names the encoding of the file itself, so there is no
        // guess to report.
        plan = runSenderIn("C.UTF-8", {"--site-encoding", "GBK", "plan", named});
        QCOMPARE(plan.exitCode, 0);
        QCOMPARE(plan.err, QByteArray());

        const QString almost = writeSite(dir,
                                         "door,host,controller,reader,mode,title\n"
                                         "Caf\xC3\xA9,127.0.0.1,01,1,1,Hi\n"
                                         "Gate,127.0.0.1,01,2,1,Hi\xFF\n",
                                         {}, "almost.csv");
        plan = runSenderIn("C.UTF-8", {"plan", almost});
        QCOMPARE(plan.exitCode, 2);
        QCOMPARE(QString::fromUtf8(plan.err),
                 QStringLiteral("lanvorw6ctl: %1:3: not UTF-8 (byte 0xFF at column 25); save the "
                                "sheet as UTF-8 or name its encoding\n")
                     .arg(almost));
        // The sound Café row before the bad one is not planned either.
        QCOMPARE(plan.out, QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestCliSiteEncoding)
#include "tst_clisiteencoding.moc"
