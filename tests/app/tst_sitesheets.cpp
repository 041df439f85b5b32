// The Site window's sheets both ways: a new site from the template opened at once, the open
// site exported as built, and a site file saved under a new name that asks once whether to go
// on with its readers' history, the answer kept per file.
//
// With LANVOR_SHOTS set to a folder, screenshots() writes the README's pictures of them there.

#include "windowfixture.h"

#include "app/site/sitedoormodel.h"
#include "app/site/sitesheetactions.h"
#include "app/site/sitetemplatedialog.h"
#include "app/site/sitewindow.h"
#include "dispatch/sitestate.h"
#include "dispatch/trafficrecorder.h"

#include "../common/sitefixture.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

using namespace lanvor;

namespace {

// Runs the Site window by itself, without the main window, and follows sheets out of it and back
// in. The window gets its code page, caption language and confirmation from a callback; the
// scripted confirmation gives a set answer and keeps each question, so the number asked shows
// whether the window asked again. Readers' state is seeded in the .state.json file beside a site
// before that site is opened, because the plan compares the file with it. File dialogs are
// replaced by hooks that have to be set before the button is pressed.
SiteOpenOptions simplified(Confirmation *confirmation)
{
    SiteOpenOptions options;
    options.wireCodePage = QStringLiteral("GBK");
    options.confirmation = confirmation;
    // Index 1 is the Simplified captions; the template dialog starts from the same index, and 2
    // there gives Traditional.
    options.languageIndex = 1;
    return options;
}

} // namespace

class TestSiteSheets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void newSiteFromTemplateOpensIt()
    {
        QTemporaryDir dir;
        TrafficRecorder traffic;
        ScriptedConfirmation confirmation;
        SiteWindow window(&traffic, [&] { return simplified(&confirmation); });
        window.show();
        SiteTemplateDialog *shown = nullptr;
        // The hook hands over the dialog while the click is being handled, so it is set first. The
        // click returns with the dialog still open, which lets the test fill it in.
        window.sheets()->dialogShown = [&](QWidget *dialog) {
            shown = qobject_cast<SiteTemplateDialog *>(dialog);
        };
        QTest::mouseClick(window.sheets()->templateButton(), Qt::LeftButton);
        QVERIFY(shown);
        // In the caption language unless the operator picks another.
        QCOMPARE(shown->languageBox()->currentIndex(), 1);
        // Differs from the caption language on purpose: the Traditional headings and names checked
        // below can then only come from this choice.
        shown->languageBox()->setCurrentIndex(2);
        const QString path = dir.filePath("new.csv");
        shown->pathEdit()->setText(path);
        // Accepting writes the file and opens it in the same call, so the session can be checked
        // at once.
        shown->accept();
        QCOMPARE(window.session().path(), path);
        QVERIFY(window.session().isUsable());
        QCOMPARE(window.session().doors().size(), 3);
        QCOMPARE(window.session().doors()[0].name, QStringLiteral("前門"));
        QCOMPARE(window.session().doors()[0].groups, QStringList{QStringLiteral("入口")});
        // The file starts with a UTF-8 byte order mark, directly followed by the first heading.
        QVERIFY(fileBytes(path).startsWith("\xEF\xBB\xBF門,主機,"));
    }

    void exportWritesTheSiteAsBuilt()
    {
        QTemporaryDir dir;
        // No port column is given, so both doors get 5001, as the state key and the exported sheet
        // show. Hall's message holds a comma and has to stay quoted on its way through.
        const QString site = writeSite(dir,
                                       "门,主机,控制器,读头,讯息\n"
                                       "大厅,10.0.0.5,01,1,\"请刷卡, 谢谢\"\n"
                                       "后门,10.0.0.5,01,2,欢迎\n",
                                       {});
        // Only Hall's message is on record, without a time or a result; the back door is left
        // unknown to the state.
        SiteReaderState hall;
        hall.field(SiteField::Message) = SiteFieldState{"请刷卡, 谢谢", false, {}};
        // The key is host:port/controller/reader, with the default port written out. An empty
        // string returned means it was stored; otherwise it is the error.
        QCOMPARE(storeReaderState(site + ".state.json", "10.0.0.5:5001/01/1", hall), QString());
        TrafficRecorder traffic;
        ScriptedConfirmation confirmation;
        SiteWindow window(&traffic, [&] { return simplified(&confirmation); });
        QVERIFY(window.openSite(site));
        const QString sheet = dir.filePath("as-built.csv");
        QString suggested;
        // Stands in for the save dialog: it notes the path offered and returns another, so the
        // test sees both the suggestion and that the answer is what gets written.
        window.sheets()->setSaveDialog([&](QWidget *, const QString &offered) {
            suggested = offered;
            return std::optional<QString>(sheet);
        });
        QVERIFY(window.sheets()->exportButton()->isEnabled());
        QTest::mouseClick(window.sheets()->exportButton(), Qt::LeftButton);
        QCOMPARE(suggested, dir.filePath("site-as-built.csv"));
        const QByteArray bytes = fileBytes(sheet);
        // The sheet tells what the readers are known to show, not what the file wants. Hall has
        // its recorded message; the back door's message stays empty, without the wanted text, and
        // its notes say that the message was never sent. Lines end in CRLF.
        QVERIFY2(
            bytes.startsWith(QStringLiteral("\uFEFF门,主机,埠,控制器,读卡机,标题模式,标题,"
                                            "安装位置,讯息,图示,分组,备注,时间,结果\r\n"
                                            "大厅,10.0.0.5,5001,01,1,,,,\"请刷卡, 谢谢\",,,,,\r\n"
                                            "后门,10.0.0.5,5001,01,2,,,,,,,从未传送: 讯息,,\r\n")
                                 .toUtf8()),
            bytes.constData());
        // Opened as a site, it has no state of its own; with the site's: nothing to apply.
        QVERIFY(window.openSite(sheet));
        // One question in all: the first open asked nothing, and the sheet, having no state beside
        // it, asked whether to go on with the site's.
        QCOMPARE(confirmation.asked.size(), 1);
        QCOMPARE(window.session().statePath(), site + ".state.json");
        QCOMPARE(window.session().doors().size(), 2);
        // Hall's message equals the recorded one, and the back door's cell is empty, which asks
        // for nothing to be sent.
        for (int door = 0; door < 2; ++door)
            QCOMPARE(window.session().plan(door).changes.size(), 0);
    }

    void aRenamedSiteAsksOnceForItsHistory()
    {
        QTemporaryDir dir;
        const QByteArray text = "door,host,controller,reader,message\n"
                                "Hall,10.0.0.5,01,1,Hi\n"
                                "Gate,10.0.0.5,01,2,Yo\n";
        const QString old = writeSite(dir, text, {}, "site.csv");
        SiteReaderState hall;
        // Hall is on record with the very text the file wants, Gate not at all. That gives the "1
        // of its 2 readers" in the question and the two plans compared below.
        hall.field(SiteField::Message) = SiteFieldState{"Hi", false, {}};
        QCOMPARE(storeReaderState(old + ".state.json", "10.0.0.5:5001/01/1", hall), QString());
        const QString renamed = writeSite(dir, text, {}, "site v2.csv");
        // Settings go to a file in the temporary folder, so the remembered answers are this test's
        // own and the user's settings stay untouched.
        const SettingsLocation settings{dir.filePath("settings.json"), {}};

        TrafficRecorder traffic;
        ScriptedConfirmation confirmation;
        auto options = [&] {
            SiteOpenOptions o;
            o.wireCodePage = QStringLiteral("CP1252");
            o.confirmation = &confirmation;
            return o;
        };
        {
            // This window is gone at the end of the block. The next one shares no session with it,
            // so only settings.json can carry the answer over.
            SiteWindow window(&traffic, options);
            // Has to come before openSite(), which looks up the remembered answer. In spite of the
            // name, the choice of state is kept there as well as the encodings.
            window.rememberEncodingsIn(settings);
            QVERIFY(window.openSite(renamed));
            QCOMPARE(confirmation.asked.size(), 1);
            QVERIFY2(confirmation.asked[0].contains("site.csv.state.json beside it knows 1 of "
                                                    "its 2 readers"),
                     qPrintable(confirmation.asked[0]));
            QCOMPARE(window.session().statePath(), old + ".state.json");
            // Going on with the old state, Hall has nothing to send, while Gate's "Yo" was never
            // recorded and makes one change.
            QCOMPARE(window.session().plan(0).changes.size(), 0);
            QCOMPARE(window.session().plan(1).changes.size(), 1);
            // Reading the file again must not ask again, even within the same window.
            window.reload();
            QCOMPARE(confirmation.asked.size(), 1);
        }
        // Another run: the answer is remembered for the file.
        SiteWindow window(&traffic, options);
        window.rememberEncodingsIn(settings);
        QVERIFY(window.openSite(renamed));
        QCOMPARE(confirmation.asked.size(), 1);
        QCOMPARE(window.session().statePath(), old + ".state.json");

        // "No" starts the file's own history, and is remembered as well.
        const QString third = writeSite(dir, text, {}, "site v3.csv");
        // The scripted answer was yes until here. A new file name is needed, since the answer for
        // "site v2.csv" is already settled.
        confirmation.answer = false;
        QVERIFY(window.openSite(third));
        QCOMPARE(confirmation.asked.size(), 2);
        QCOMPARE(window.session().statePath(), defaultStatePath(third));
        // A refusal is remembered too: the second open leaves the count at 2.
        QVERIFY(window.openSite(third));
        QCOMPARE(confirmation.asked.size(), 2);
    }

    void screenshots()
    {
        QTemporaryDir dir;
        const QString shots = qEnvironmentVariable("LANVOR_SHOTS");
        // A fixed moment in UTC instead of the clock, so the records behind the pictures do not
        // change with the day they are taken.
        const QDateTime sent(QDate(2026, 12, 15), QTime(16, 40), Qt::UTC);
        // Records one reader as successfully sent, with mode, title and message. The install text
        // is left out, so a door that wants one still has a change to show.
        auto record = [&](const QString &site, const QString &key, const QString &title,
                          const QString &message) {
            SiteReaderState state;
            state.field(SiteField::Mode) = SiteFieldState{"1", false, sent};
            state.field(SiteField::Title) = SiteFieldState{title, false, sent};
            state.field(SiteField::Message) = SiteFieldState{message, false, sent};
            state.result = "ok";
            state.when = sent;
            QCOMPARE(storeReaderState(site + ".state.json", key, state), QString());
        };

        // A sheet with Chinese headers, in the Simplified captions.
        const QString chinese =
            writeSite(dir,
                      "门, 主机 ,端口,控制器,读头,标题模式,标题,安装位置,讯息,备注\n"
                      "大厅,10.0.0.5,,01,1,1,大厅,一楼大厅,请刷卡,电梯旁\n"
                      "后门,10.0.0.5,,01,2,1,后门,后门,欢迎光临,\n"
                      "停车场,10.0.0.6,5002,02,0,0,-,停车场入口,请刷卡进门,\n",
                      {}, "站点.csv");
        record(chinese, "10.0.0.5:5001/01/1", "大厅", "请刷卡");
        QTranslator translation;
        QVERIFY(translation.load(QStringLiteral(":/i18n/lanvorw6_zh_CN.qm")));
        // Installed before the window is built, so that its captions are made in Chinese from the
        // start.
        QCoreApplication::installTranslator(&translation);
        TrafficRecorder traffic;
        ScriptedConfirmation confirmation;
        {
            SiteWindow window(&traffic, [&] { return simplified(&confirmation); });
            window.resize(1180, 560);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QVERIFY(window.openSite(chinese));
            QCOMPARE(window.session().doors().size(), 3);
            // Proves that the translation is in use before the picture is taken.
            QCOMPARE(window.sheets()->exportButton()->text(), QStringLiteral("汇出竣工表(&X)..."));
            window.view()->resizeColumnsToContents();
            // The encoding line is set by the read; let its layout catch up before the grab.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QImage shot = window.grab().toImage();
            QVERIFY(!shot.isNull());
            if (!shots.isEmpty())
                QVERIFY(shot.save(QDir(shots).filePath("site-chinese-headers-cn.png")));
        }
        // The Chinese window has already been destroyed with its block. From here on new windows
        // get English captions.
        QCoreApplication::removeTranslator(&translation);

        // The template dialog, in English.
        const QString english = writeSite(dir,
                                          "door,host,port,controller,reader,mode,title,install,"
                                          "message,notes\n"
                                          "Lobby,10.0.0.5,,01,1,1,Lobby,Ground floor,\"Show your "
                                          "card, please\",by the lift\n"
                                          "Back door,10.0.0.5,,01,2,1,Back door,,Welcome,\n"
                                          "Car park,10.0.0.6,5002,02,0,0,-,Car park,,\n",
                                          {});
        // The recorded message lacks the file's ", please", so the Lobby shows a message that
        // differs from the one wanted.
        record(english, "10.0.0.5:5001/01/1", "Lobby", "Show your card");
        SiteWindow window(&traffic, [&] {
            SiteOpenOptions options;
            options.wireCodePage = QStringLiteral("CP1252");
            options.confirmation = &confirmation;
            return options;
        });
        window.resize(1180, 560);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.openSite(english));
        SiteTemplateDialog *dialog = nullptr;
        window.sheets()->dialogShown = [&](QWidget *shown) {
            dialog = qobject_cast<SiteTemplateDialog *>(shown);
        };
        QTest::mouseClick(window.sheets()->templateButton(), Qt::LeftButton);
        QVERIFY(dialog);
        // Filled in for the picture only, as the dialog is rejected afterwards and the English
        // site stays open for the export.
        dialog->pathEdit()->setText(dir.filePath("new-site.csv"));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const QImage templateShot = dialog->grab().toImage();
        QVERIFY(!templateShot.isNull());
        if (!shots.isEmpty())
            QVERIFY(templateShot.save(QDir(shots).filePath("site-template-en.png")));
        dialog->reject();

        // The export, opened as the site it describes: the site's state, nothing to send.
        const QString sheet = dir.filePath("site-as-built.csv");
        window.sheets()->setSaveDialog(
            [&](QWidget *, const QString &) { return std::optional<QString>(sheet); });
        // Called without the button this time; it returns the path written, which here is the one
        // the save hook gave.
        QCOMPARE(window.sheets()->exportAsBuilt(), sheet);
        QVERIFY(window.openSite(sheet));
        // The scripted answer is yes, so the sheet takes over the state of the site it was
        // exported from.
        QCOMPARE(window.session().statePath(), english + ".state.json");
        window.view()->resizeColumnsToContents();
        const QImage exportShot = window.grab().toImage();
        QVERIFY(!exportShot.isNull());
        if (!shots.isEmpty())
            QVERIFY(exportShot.save(QDir(shots).filePath("site-export-en.png")));
    }
};

QTEST_MAIN(TestSiteSheets)
#include "tst_sitesheets.moc"
