// What the Site window says about the link, in the caption language: socket errors in plain
// words, the Buses pane and the results after a language switch, and the traffic of a site
// apply with its texts.

#include "app/site/sitedoormodel.h"
#include "app/site/sitewindow.h"
#include "dispatch/sitestate.h"
#include "dispatch/trafficrecorder.h"
#include "link/socketerrors.h"

#include "../common/fakecontroller.h"
#include "../common/sitefixture.h"

#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <memory>

using namespace lanvor;

namespace {

// The window's own translation of language ("zh_CN", "zh_TW"), installed while it lives; none
// for English.
class Language
{
public:
    // An empty language leaves m_loaded false, so nothing is installed or removed. Otherwise
    // "zh_CN" loads :/i18n/lanvorw6_zh_CN.qm, and a translation that fails to load is not
    // installed. A constructor cannot fail the test itself, so callers ask ok() next.
    explicit Language(const QString &language)
    {
        if (language.isEmpty())
            return;
        m_loaded = m_translator.load(QStringLiteral(":/i18n/lanvorw6_%1.qm").arg(language));
        if (m_loaded)
            QCoreApplication::installTranslator(&m_translator);
    }
    // Takes the translator out before the member is destroyed, also when a failed check leaves the
    // test early. Widgets hear of the change through posted events, so their texts follow only
    // once the event loop turns.
    ~Language()
    {
        if (m_loaded)
            QCoreApplication::removeTranslator(&m_translator);
    }
    // Expects the language given to the constructor: English counts as fine although nothing was
    // loaded for it.
    bool ok(const QString &language) const { return language.isEmpty() || m_loaded; }

private:
    // Qt keeps only a pointer to an installed translator and does not own it, so it has to live as
    // long as this object.
    QTranslator m_translator;
    bool m_loaded = false;
};

// SiteWindow is given this function itself rather than its result. CP1252 has the accented letter
// that the traffic test sends.
SiteOpenOptions cp1252()
{
    SiteOpenOptions options;
    options.wireCodePage = QStringLiteral("CP1252");
    return options;
}

// Reads the model's display text instead of the painted table, with door as the row number. An
// index outside the model gives an empty string.
QString cell(const SiteWindow &w, int door, int column)
{
    return w.model()->index(door, column).data().toString();
}

} // namespace

// The first tests call the wording functions directly; the others open a site file in a SiteWindow
// and read its model, bus list or traffic. English is what shows with no translator installed, so
// the switching tests compare it before and after a Language object lives in an inner block.
class TestSiteLanguage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void socketErrorsInPlainWords_data()
    {
        QTest::addColumn<QString>("errorText"); // as the link gives it, or as a record keeps it
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");

        // Written out in full, while the later rows build their texts with the link's own
        // functions, so both the literal form and the generated ones are recognised.
        const QString refused = QStringLiteral("Asynchronous socket error 10061");
        QTest::newRow("refused, English") << refused << ""
                                          << "the connection was refused";
        QTest::newRow("refused, Simplified") << refused << "zh_CN"
                                             << "连线被拒绝";
        QTest::newRow("refused, Traditional") << refused << "zh_TW"
                                              << "連線被拒絕";
        // A site's record and the error display keep the text with a period added.
        QTest::newRow("refused as recorded, Simplified") << refused + u'.' << "zh_CN"
                                                         << "连线被拒绝";

        const QString timedOut = asyncSocketErrorText(SocketError::TimedOut);
        QTest::newRow("timed out, English") << timedOut << ""
                                            << "the controller did not answer";
        QTest::newRow("timed out, Simplified") << timedOut << "zh_CN"
                                               << "控制器没有回应";
        QTest::newRow("timed out, Traditional") << timedOut << "zh_TW"
                                                << "控制器沒有回應";

        // An error that comes back from the call itself has another wording than an asynchronous
        // one, yet must lead to the same kind of plain sentence.
        const QString unreachable =
            windowsSocketErrorText(SocketError::HostUnreachable, QStringLiteral("connect"));
        QTest::newRow("unreachable at once, English") << unreachable << ""
                                                      << "the host cannot be reached";
        QTest::newRow("unreachable at once, Simplified") << unreachable << "zh_CN"
                                                         << "无法连到该主机";
        QTest::newRow("unreachable at once, Traditional") << unreachable << "zh_TW"
                                                          << "無法連到該主機";
        // Joins both variations: the wording of a failed call and the period that a record adds.
        const QString network =
            windowsSocketErrorText(SocketError::NetworkUnreachable, QStringLiteral("connect")) +
            u'.';
        QTest::newRow("network unreachable as recorded, Traditional") << network << "zh_TW"
                                                                      << "無法連到該網路";

        // A failed lookup names another operation than connect does; the plain text must not
        // depend on it.
        const QString noSuchHost =
            windowsSocketErrorText(SocketError::HostNotFound, QStringLiteral("ASync Lookup"));
        QTest::newRow("no such host, English") << noSuchHost << ""
                                               << "no such host is known";
        QTest::newRow("no such host, Simplified") << noSuchHost << "zh_CN"
                                                  << "找不到这个主机名称";
        QTest::newRow("no such host, Traditional") << noSuchHost << "zh_TW"
                                                   << "找不到這個主機名稱";

        // Nothing better to say: the text as it is.
        QTest::newRow("a number without words") << "Asynchronous socket error 10099"
                                                << "zh_CN"
                                                << "Asynchronous socket error 10099";
        QTest::newRow("no number") << "the controller took no data for 5 s"
                                   << "zh_CN"
                                   << "the controller took no data for 5 s";
    }

    void socketErrorsInPlainWords()
    {
        QFETCH(QString, errorText);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        // Installed before plainLinkError() is called, because the wording is chosen during that
        // call. An empty language tests the English source text.
        const Language installed(language);
        QVERIFY(installed.ok(language));
        QCOMPARE(plainLinkError(errorText), expected);
    }

    // check and apply word a host no one knows alike.
    void aNameNotFoundReadsTheSameInCheckAndApply()
    {
        const QString lookup =
            windowsSocketErrorText(SocketError::HostNotFound, QStringLiteral("ASync Lookup"));
        QCOMPARE(siteFailureText(lookup), QStringLiteral("no such host is known"));
        // The same failure after errorDisplayText(), the form a record keeps, must give the same
        // words as the raw text above.
        QCOMPARE(siteFailureText(errorDisplayText(lookup)),
                 QStringLiteral("no such host is known"));
        // Other failures keep their text, with plain words beside a bare number.
        QCOMPARE(siteFailureText(QStringLiteral("Asynchronous socket error 10061.")),
                 QStringLiteral("Asynchronous socket error 10061 (the connection was refused)"));
    }

    // A failure recorded by the last run reads in the caption language, and follows a switch.
    void resultsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Simplified") << "zh_CN"
                                    << "失败: 连线被拒绝";
        QTest::newRow("Traditional") << "zh_TW"
                                     << "失敗: 連線被拒絕";
    }

    void resultsFollowTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        // The sheet has no port column, so the door gets port 5001, as the key of the stored
        // record below shows.
        const QString site = writeSite(dir,
                                       "door,host,controller,reader,message\n"
                                       "Hall,10.0.0.5,1,1,Hi\n",
                                       {});
        SiteReaderState record;
        record.door = QStringLiteral("Hall");
        record.result = QStringLiteral("failed");
        // The record keeps the English error text with its number, and not a translated sentence,
        // which is what lets the window word it in whichever language is current.
        record.error = errorDisplayText(asyncSocketErrorText(SocketError::ConnectionRefused));
        record.when = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
        // The key has to match the door in the sheet: host and port, the controller as two digits,
        // then the reader, so controller 1 becomes "01". An empty string back means it was stored.
        // This comes before the window opens the site, which then finds it as the last run's
        // result.
        QCOMPARE(storeReaderState(defaultStatePath(site), "10.0.0.5:5001/01/1", record), QString());

        TrafficRecorder traffic;
        SiteWindow w(&traffic, cp1252);
        w.show();
        QVERIFY(w.openSite(site));
        QCOMPARE(cell(w, 0, SiteDoorModel::ResultColumn),
                 QStringLiteral("failed: the connection was refused"));
        {
            // Lives until the inner block closes; the comparison after the block then shows that
            // the column returns to English.
            const Language installed(language);
            QVERIFY(installed.ok(language));
            // Read straight after the install, with no turn of the event loop in between, so the
            // cell's text has to be made when it is asked for.
            QCOMPARE(cell(w, 0, SiteDoorModel::ResultColumn), expected);
        }
        QCOMPARE(cell(w, 0, SiteDoorModel::ResultColumn),
                 QStringLiteral("failed: the connection was refused"));
    }

    // The Buses pane's lines, written when each check ended, are written again on a switch; a
    // check still under way says so in the new language.
    void busesPaneFollowsTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        // Ends at the opening bracket, because what follows in the line varies from run to run and
        // cannot be compared.
        QTest::addColumn<QString>("reachable"); // %1 the bus
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("notFound");
        QTest::newRow("Simplified") << "zh_CN"
                                    << "%1 可以连线（"
                                    << "%1 拒绝连线"
                                    << "找不到 %1";
        QTest::newRow("Traditional") << "zh_TW"
                                     << "%1 可以連線（"
                                     << "%1 拒絕連線"
                                     << "找不到 %1";
    }

    void busesPaneFollowsTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, reachable);
        QFETCH(QString, refused);
        QFETCH(QString, notFound);
        QTemporaryDir dir;
        FakeController listening;
        // Nothing listens on this port, so connecting to it is refused.
        const quint16 closed = FakeController::closedPort();
        // The ports in the list replace @1 and @2 in order. The three rows give one bus for each
        // outcome: one that listens, one that refuses, and a name under .test, a domain reserved
        // so that it does not resolve. Their host and port pairs differ, so they are not merged
        // into one bus.
        const QString site = writeSite(dir,
                                       "door,host,port,controller,reader,message\n"
                                       "Hall,127.0.0.1,@1,1,1,Hi\n"
                                       "Gate,127.0.0.1,@2,1,1,Hi\n"
                                       "Yard,nowhere.test,@1,1,1,Hi\n",
                                       {listening.port(), closed});
        TrafficRecorder traffic;
        SiteWindow w(&traffic, cp1252);
        w.show();
        QVERIFY(w.openSite(site));
        QTest::mouseClick(w.checkButton(), Qt::LeftButton);
        // All three lines are there as soon as the click returns, before the checks have ended.
        QCOMPARE(w.busList()->count(), 3);
        // The button is enabled again when the checks are over. The generous limit leaves room for
        // a slow name lookup.
        QTRY_VERIFY_WITH_TIMEOUT(w.checkButton()->isEnabled(), 15000);
        const QString hall = QStringLiteral("127.0.0.1:%1").arg(listening.port());
        const QString gate = QStringLiteral("127.0.0.1:%1").arg(closed);
        const QString yard = QStringLiteral("nowhere.test:%1").arg(listening.port());
        QCOMPARE(w.busList()->item(1)->text(), gate + QStringLiteral(" refused"));
        QCOMPARE(w.busList()->item(2)->text(), yard + QStringLiteral(" not found"));

        {
            const Language installed(language);
            QVERIFY(installed.ok(language));
            // The pane is rewritten when the language change event arrives, so the first line is
            // waited for. The other two are then compared at once, which relies on all lines being
            // rewritten together.
            QTRY_VERIFY2(w.busList()->item(0)->text().startsWith(reachable.arg(hall)),
                         qPrintable(w.busList()->item(0)->text()));
            QCOMPARE(w.busList()->item(1)->text(), refused.arg(gate));
            // The tooltip repeats the line and has to be rewritten with it.
            QCOMPARE(w.busList()->item(1)->toolTip(), refused.arg(gate));
            QCOMPARE(w.busList()->item(2)->text(), notFound.arg(yard));
        }
        // Removing the translator is also announced by a posted event, so the return to English is
        // waited for too.
        QTRY_COMPARE(w.busList()->item(1)->text(), gate + QStringLiteral(" refused"));
        QVERIFY(w.busList()->item(0)->text().startsWith(hall + QStringLiteral(" reachable (")));
    }

    // The Traffic window's Text column shows a site apply's texts as it shows the main window's.
    void siteLinesCarryTheirText()
    {
        QTemporaryDir dir;
        FakeController controller;
        // The accented letter is written as its two UTF-8 bytes. It must survive being read from
        // the sheet, encoded as CP1252 for the wire and shown again as text.
        const QString site = writeSite(dir,
                                       "door,host,port,controller,reader,message,install\n"
                                       "Hall,127.0.0.1,@1,1,1,Caf\xc3\xa9,Gate 2\n",
                                       {controller.port()});
        TrafficRecorder traffic;
        SiteWindow w(&traffic, cp1252);
        // Cuts the pauses between lines to a hundredth, so the apply ends well within the limit
        // below.
        w.setPaceScale(0.01);
        w.show();
        QVERIFY(w.openSite(site));
        // No earlier run is recorded for this new site, so its only door counts as changed. The
        // call only starts the apply, and the next line waits for its end.
        w.applyChanged();
        QTRY_VERIFY_WITH_TIMEOUT(!w.isApplying(), 20000);
        // One row for each text sent to the door: its message and its install text.
        QCOMPARE(traffic.rowCount(), 2);
        QStringList texts;
        for (int row = 0; row < traffic.rowCount(); ++row) {
            QCOMPARE(traffic.entry(row).door, QStringLiteral("Hall"));
            texts << traffic.index(row, TrafficRecorder::TextColumn).data().toString();
        }
        // Sorted because the test is about the texts and not about which of them is sent first.
        texts.sort();
        QCOMPARE(texts, (QStringList{QStringLiteral("Café"), QStringLiteral("Gate 2")}));
    }
};

// Makes main() with a QApplication for the windows; the .moc include below it is needed for the
// Q_OBJECT class in this file.
QTEST_MAIN(TestSiteLanguage)
#include "tst_sitelanguage.moc"
