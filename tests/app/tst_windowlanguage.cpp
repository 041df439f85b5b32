// Our texts outside the caption table follow the caption language: the language buttons switch
// them at once, texts already shown included, and the window starts in the stored language.
// The expected Chinese comes from the .ts files, so the built-in translations must be theirs.

#include "windowfixture.h"

#include "app/picturedialog.h"
#include "app/statuspanel.h"
#include "app/trafficwindow.h"
#include "i18n/captiontable.h"

#include "../common/fakecontroller.h"
#include "../common/tsfile.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTableView>
#include <QToolButton>

using namespace lanvor;

namespace {

bool waitForIdle(WindowFixture &f, int timeoutMs = 15000)
{
    return QTest::qWaitFor([&] { return !f.window->isActionRunning(); }, timeoutMs);
}

// Our texts in one language: the .ts file's translations, or the texts themselves for English.
class Texts
{
public:
    explicit Texts(const QString &language)
    {
        if (language.isEmpty())
            return;
        m_file = readTsFile(qEnvironmentVariable("LANVORW6_SOURCE") +
                            QStringLiteral("/i18n/lanvorw6_%1.ts").arg(language));
        m_translated = true;
    }
    QString error() const { return m_file.error; }
    QString operator()(const char *context, const char *source) const
    {
        const QString text = QString::fromUtf8(source);
        if (!m_translated)
            return text;
        const QString translation = m_file.translation(QString::fromLatin1(context), text);
        // An empty answer would let a missing translation pass as "unchanged".
        return translation.isEmpty() ? QStringLiteral("<no translation of %1>").arg(text)
                                     : translation;
    }

private:
    TsFile m_file;
    bool m_translated = false;
};

QPushButton *languageButton(TfrmMain &w, int languageIndex)
{
    return QList<QPushButton *>{w.btnEng, w.btnGB, w.btnBIG5}.at(languageIndex);
}

} // namespace

class TestWindowLanguage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void languageButtonsSwitchTextsAlreadyShown_data()
    {
        QTest::addColumn<int>("languageIndex");
        QTest::addColumn<QString>("language");
        QTest::newRow("Simplified") << int(LanguageSimplified) << "zh_CN";
        QTest::newRow("Traditional") << int(LanguageTraditional) << "zh_TW";
    }

    void languageButtonsSwitchTextsAlreadyShown()
    {
        QFETCH(int, languageIndex);
        QFETCH(QString, language);
        const Texts english{QString()};
        const Texts chinese{language};
        QCOMPARE(chinese.error(), QString());

        FakeController controller;
        WindowFixture f;
        TfrmMain &w = *f.window;
        QVERIFY(connectWindow(f, controller));
        QTest::mouseClick(w.btnMessage, Qt::LeftButton);
        QVERIFY(waitForIdle(f));
        static const QRegularExpression sent(
            QStringLiteral("^Message sent to (127\\.0\\.0\\.1:\\d+) 00/1, (\\S+)$"));
        const auto match = sent.match(w.lblStatus->text());
        QVERIFY2(match.hasMatch(), qPrintable(w.lblStatus->text()));
        const QString to = match.captured(1);
        const QString when = match.captured(2);
        w.openTrafficWindow();
        TrafficWindow *traffic = w.trafficWindow();
        QVERIFY(traffic);
        QVERIFY(QTest::qWaitForWindowActive(traffic)); // before the main window takes it back
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.edTitle->setFocus(); // "ORVEN": the counter shows its 5 bytes
        QTRY_VERIFY(!w.statusPanel->counter()->text().isEmpty());

        // Everything a switch must reach, in one language.
        auto expectTexts = [&](const Texts &text, int captionColumn) {
            QCOMPARE(w.lblStatus->text(),
                     text("lanvor::TfrmMain", "%1 sent to %2 %3/%4, %5")
                         .arg(text("lanvor::TfrmMain", "Message"), to, "00", "1", when));
            QCOMPARE(w.statusPanel->counter()->text(),
                     text("ByteCounter", "%1: %2 / %3 bytes (%4)")
                         .arg(text("ByteCounter", "Title"), "5", "16", "windows-1252"));
            QCOMPARE(w.btnClrTitle->toolTip(), text("lanvor::TfrmMain", "Clear title"));
            QCOMPARE(w.statusPanel->trafficButton()->text(),
                     text("lanvor::StatusPanel", "Traffic"));
            QCOMPARE(w.statusPanel->codePages()->toolTip(),
                     text("lanvor::StatusPanel", "Code page of the texts on the wire"));
            // The Traffic window is a window of its own: it hears of the change a moment later.
            QTRY_COMPARE(traffic->windowTitle(), text("lanvor::TrafficWindow", "Traffic"));
            QCOMPARE(traffic->copyButton()->toolTip(),
                     text("lanvor::TrafficWindow",
                          "Copy the selected lines, or all of them, as JSON Lines"));
            QCOMPARE(traffic->view()->model()->headerData(0, Qt::Horizontal).toString(),
                     text("lanvor::TrafficRecorder", "Time"));
            // The designed captions still come from the caption table.
            QCOMPARE(w.btnExit->text(), caption(Caption::Exit, captionColumn));
            QCOMPARE(w.btnMessage->text(), caption(Caption::SetMessage, captionColumn));
        };

        // A failed comparison returns from the lambda only.
        expectTexts(english, LanguageEnglish);
        if (QTest::currentTestFailed())
            return;
        // click() presses without taking the focus, so the counter stays up.
        languageButton(w, languageIndex)->click();
        expectTexts(chinese, languageIndex);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(
            w.lblStatus->text() !=
            english("lanvor::TfrmMain", "%1 sent to %2/%3, %4").arg("Message", "00", "1", when));
        // The offscreen platform may have handed the Traffic window the focus meanwhile.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.edTitle->setFocus();
        QTRY_VERIFY(!w.statusPanel->counter()->text().isEmpty());
        w.btnEng->click();
        expectTexts(english, LanguageEnglish);
    }

    void startsInTheStoredLanguage_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("language"); // empty: English
        QTest::newRow("ChineseGB") << QByteArray(R"({"LanguageFlag": "ChineseGB"})") << "zh_CN";
        QTest::newRow("ChineseBIG5") << QByteArray(R"({"LanguageFlag": "ChineseBIG5"})") << "zh_TW";
        QTest::newRow("English") << QByteArray(R"({"LanguageFlag": "English"})") << "";
        QTest::newRow("none stored") << QByteArray() << "";
    }

    void startsInTheStoredLanguage()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, language);
        const Texts text{language};
        QCOMPARE(text.error(), QString());
        WindowFixture f(stored);
        TfrmMain &w = *f.window;
        // Set before the window first shows, not when a posted change arrives.
        QCOMPARE(w.lblStatus->text(), text("lanvor::TfrmMain", "Not connected"));
        QCOMPARE(w.btnClrMessage->toolTip(), text("lanvor::TfrmMain", "Clear message"));
        QCOMPARE(w.statusPanel->trafficButton()->toolTip(),
                 text("lanvor::StatusPanel", "Every line sent in this session (Ctrl+L)"));
        auto *cancel = w.findChild<QToolButton *>(QStringLiteral("iconUploadCancel"));
        QVERIFY(cancel);
        QTRY_COMPARE(cancel->text(), text("lanvor::IconUploadCancel", "Cancel"));
    }

    void errorBoxExplainsInTheCaptionLanguage()
    {
        const Texts text{QStringLiteral("zh_TW")};
        WindowFixture f;
        TfrmMain &w = *f.window;
        w.btnBIG5->click();
        w.edPort->setText(QStringLiteral("50o1"));
        QTest::mouseClick(w.btnConnect, Qt::LeftButton);
        // The error's own text is the designed one in every language; our sentence below it is
        // translated.
        QCOMPARE(f.errors.shown, QStringList{"'50o1' is not a valid integer value."});
        QCOMPARE(f.errors.details,
                 QStringList{text("lanvor::ErrorExplanation",
                                  "The port \"%1\" is not a number: type the controller's port, "
                                  "such as 5001.")
                                 .arg("50o1")});
    }

    void pictureDialogFollowsTheLanguage()
    {
        const Texts english{QString()};
        const Texts simplified{QStringLiteral("zh_CN")};
        WindowFixture f;
        TfrmMain &w = *f.window;
        w.btnGB->click();
        QImage picture(300, 40, QImage::Format_RGB32);
        picture.fill(Qt::white);
        PictureDialog dialog(picture, QStringLiteral("/pictures/logo.png"), PictureOptions{},
                             WindowServices{}, &w);
        auto expectTexts = [&](const Texts &text) {
            QTRY_COMPARE(dialog.windowTitle(),
                         text("lanvor::PictureDialog", "Title Icon from a Picture"));
            QCOMPARE(
                dialog.lblPicture->text(),
                text("lanvor::PictureDialog", "%1, %2 x %3 pixels").arg("logo.png", "300", "40"));
            QCOMPARE(dialog.btnUpload->text(), text("lanvor::PictureDialog", "&Upload"));
            QCOMPARE(dialog.lblThreshold->text(), text("lanvor::PictureDialog", "&Threshold:"));
        };
        expectTexts(simplified);
        if (QTest::currentTestFailed())
            return;
        w.btnEng->click();
        expectTexts(english);
    }
};

QTEST_MAIN(TestWindowLanguage)
#include "tst_windowlanguage.moc"
