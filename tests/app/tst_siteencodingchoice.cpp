// The Site window's encoding line, headless: what a file was read as and how sure the detector
// was, another encoding chosen and the file read again in it, and the choice kept per file in
// the settings store for the next window.

#include "app/site/siteencodingchoice.h"
#include "app/site/sitewindow.h"
#include "dispatch/trafficrecorder.h"
#include "protocol/codepage.h"
#include "settings/settingsstore.h"
#include "settings/siteencodings.h"

#include "../common/sitefixture.h"

#include <QComboBox>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

using namespace lanvor;

namespace {

// Chinese door names and texts, as a Chinese spreadsheet saves them: GBK, no BOM.
QByteArray gbkSheet()
{
    const QString text = QStringLiteral("door,host,controller,reader,mode,title,message\r\n"
                                        "大门,127.0.0.1,01,1,1,欢迎光临,请刷卡进入\r\n"
                                        "后门,127.0.0.1,01,2,1,员工通道,请出示工卡\r\n"
                                        "仓库,127.0.0.1,01,3,1,仓库重地,闲人免进\r\n");
    return CodePage(QStringLiteral("GBK")).encode(text);
}

SiteOpenOptions gbkWire()
{
    SiteOpenOptions options;
    options.wireCodePage = QStringLiteral("GBK");
    return options;
}

std::unique_ptr<SiteWindow> siteWindow(TrafficRecorder *traffic, const QString &settings)
{
    auto window = std::make_unique<SiteWindow>(traffic, gbkWire);
    if (!settings.isEmpty())
        window->rememberEncodingsIn(SettingsLocation{settings, {}});
    window->show();
    return window;
}

// As the operator picks an item of the drop-down.
void choose(SiteWindow &w, const QString &encoding)
{
    QComboBox *box = w.encodingChoice()->box();
    const int index = box->findData(encoding);
    QVERIFY2(index >= 0, qPrintable(encoding));
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

QString chosen(const SiteWindow &w)
{
    return w.encodingChoice()->box()->currentData().toString();
}

QString readText(const SiteWindow &w)
{
    return w.encodingChoice()->readLabel()->text();
}

} // namespace

class TestSiteEncodingChoice : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A GBK sheet opens read as the detector found it, and says how sure it was; another
    // encoding chosen reads the file again in it at once, and a new window on the same file
    // reads it so again; another file keeps the detector's choice; Automatic forgets it.
    void theChoiceRereadsTheFileAndIsKeptPerFile()
    {
        QTemporaryDir dir;
        const QString site = writeSite(dir, gbkSheet(), {}, QStringLiteral("site.csv"));
        const QString other = writeSite(dir, gbkSheet(), {}, QStringLiteral("other.csv"));
        const QString settings = dir.filePath(QStringLiteral("settings.json"));
        TrafficRecorder traffic;

        auto first = siteWindow(&traffic, settings);
        QVERIFY(first->openSite(site));
        QCOMPARE(first->session().file().encoding, QStringLiteral("GB18030"));
        const std::optional<int> confidence = first->session().file().encodingConfidence;
        QVERIFY(confidence);
        QVERIFY(first->encodingChoice()->isVisible());
        QCOMPARE(readText(*first),
                 QStringLiteral("Read as GB18030 (confidence %1%)").arg(*confidence));
        QCOMPARE(chosen(*first), QString());
        QCOMPARE(first->session().doors().first().name, QStringLiteral("大门"));

        choose(*first, QStringLiteral("CP950"));
        QCOMPARE(first->session().file().encoding, QStringLiteral("CP950"));
        QCOMPARE(readText(*first), QStringLiteral("Read as Big5"));
        QVERIFY(first->session().doors().isEmpty() ||
                first->session().doors().first().name != QStringLiteral("大门"));
        // Read wrong, the file has errors: the choice stays at hand to put it right.
        QVERIFY(first->encodingChoice()->isVisible());
        QCOMPARE(chosen(*first), QStringLiteral("CP950"));
        first.reset();

        auto second = siteWindow(&traffic, settings);
        second->openSite(site);
        QCOMPARE(second->session().file().encoding, QStringLiteral("CP950"));
        QCOMPARE(chosen(*second), QStringLiteral("CP950"));
        QCOMPARE(readText(*second), QStringLiteral("Read as Big5"));

        QVERIFY(second->openSite(other));
        QCOMPARE(second->session().file().encoding, QStringLiteral("GB18030"));
        QCOMPARE(chosen(*second), QString());

        second->openSite(site);
        QCOMPARE(chosen(*second), QStringLiteral("CP950"));
        choose(*second, QString());
        QCOMPARE(second->session().file().encoding, QStringLiteral("GB18030"));
        QCOMPARE(second->session().doors().first().name, QStringLiteral("大门"));
        second.reset();

        auto third = siteWindow(&traffic, settings);
        QVERIFY(third->openSite(site));
        QCOMPARE(third->session().file().encoding, QStringLiteral("GB18030"));
        QCOMPARE(chosen(*third), QString());
    }

    // A choice holds while its file stays open, kept in a store or not: the file read again
    // (F5, or a save seen on disk) is read in it.
    void theChoiceHoldsWhenTheFileIsReadAgain()
    {
        QTemporaryDir dir;
        const QString site = writeSite(dir, gbkSheet(), {}, QStringLiteral("site.csv"));
        TrafficRecorder traffic;
        auto w = siteWindow(&traffic, QString());
        QVERIFY(w->openSite(site));
        choose(*w, QStringLiteral("CP1252"));
        QCOMPARE(w->session().file().encoding, QStringLiteral("CP1252"));
        w->reload();
        QCOMPARE(w->session().file().encoding, QStringLiteral("CP1252"));
        QCOMPARE(chosen(*w), QStringLiteral("CP1252"));
    }

    // The line and the drop-down speak the window's language.
    void theLineIsTranslated_data()
    {
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("automatic");
        QTest::newRow("Simplified")
            << ":/i18n/lanvorw6_zh_CN.qm" << QStringLiteral("按 GB18030 读取（可信度 %1%）")
            << QStringLiteral("自动（依文件内容判断）");
        QTest::newRow("Traditional")
            << ":/i18n/lanvorw6_zh_TW.qm" << QStringLiteral("按 GB18030 讀取（可信度 %1%）")
            << QStringLiteral("自動（依檔案內容判斷）");
    }

    void theLineIsTranslated()
    {
        QFETCH(QString, translation);
        QFETCH(QString, line);
        QFETCH(QString, automatic);
        QTemporaryDir dir;
        const QString site = writeSite(dir, gbkSheet(), {}, QStringLiteral("site.csv"));
        TrafficRecorder traffic;
        auto w = siteWindow(&traffic, QString());
        QVERIFY(w->openSite(site));
        QTranslator chinese;
        QVERIFY(chinese.load(translation));
        QCoreApplication::installTranslator(&chinese);
        const auto english = qScopeGuard([&] { QCoreApplication::removeTranslator(&chinese); });
        QTRY_COMPARE(readText(*w), line.arg(*w->session().file().encodingConfidence));
        QCOMPARE(w->encodingChoice()->box()->itemText(0), automatic);
    }
};

QTEST_MAIN(TestSiteEncodingChoice)
#include "tst_siteencodingchoice.moc"
