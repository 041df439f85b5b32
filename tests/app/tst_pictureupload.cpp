// The title icon from any file in the window: the picture dialog, the question for files that
// are neither icons nor pictures, and cancelling an upload after the line in flight.
//
// With LANVOR_SHOTS set to a folder, screenshots() also writes the picture dialog's two
// screenshots there (docs/ holds the ones in the README).

#include "windowfixture.h"

#include "app/desktopservices.h"
#include "app/picturedialog.h"
#include "settings/settingsstore.h"
#include "settings/windowsettings.h"

#include "../common/fakecontroller.h"
#include "../common/picturefixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>

#include <functional>

using namespace lanvor;

namespace {

// Keeps the event loop turning until the window's action is over, so timers and socket traffic go
// on meanwhile. Returns at once when nothing runs, and false when timeoutMs passes first, so
// callers wrap it in QVERIFY.
bool waitForIdle(WindowFixture &f, int timeoutMs = 15000)
{
    return QTest::qWaitFor([&] { return !f.window->isActionRunning(); }, timeoutMs);
}

// Runs act on the picture dialog once it is up, from inside its own event loop.
void whenPictureDialogOpens(std::function<void(PictureDialog &)> act)
{
    // Has to be called before the click that opens the dialog: that click does not return until
    // the dialog closes, so only a timer already running can reach it. The lambda holds a copy of
    // act, but whatever act captured by reference must still be alive when the dialog appears.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        auto *dialog = qobject_cast<PictureDialog *>(QApplication::activeModalWidget());
        // Another modal widget, or a dialog not yet on screen, is passed over, and the next tick
        // looks again.
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before act runs, because act may turn the event loop itself and a second tick
        // would run it twice. Deletion is put off with deleteLater, since the timer is still
        // emitting and act lives in its connection.
        poll->stop();
        poll->deleteLater();
        act(*dialog);
    });
    poll->start();
}

// The line expected on the wire for segment s, 0 to 7: ten characters of head and index, then the
// segment in upper-case hex. A segment of 16 x 16 one-bit pixels is 32 bytes, so 64 digits, and
// the whole line is 74 bytes, the figure the cancel test counts with.
QByteArray segmentLine(const TitleIcon &icon, int s)
{
    return "RE1-00J1M" + QByteArray::number(s) + icon.segment(s).toByteArray().toHex().toUpper();
}

// Finds the button by its object name, so renaming it in the window makes this return null.
// Callers use the result without a check.
QAbstractButton *cancelButton(TfrmMain &w)
{
    return w.findChild<QAbstractButton *>(QStringLiteral("iconUploadCancel"));
}

// Parses the stored settings anew on each call. Text that is not a JSON object gives an empty
// object, in which contains() is false and toInt() is 0.
QJsonObject storedObject(const WindowFixture &f)
{
    return QJsonDocument::fromJson(f.storedSettings()).object();
}

} // namespace

// The dialog tests build a PictureDialog directly and hold its icon against convertPicture()
// called with the same options. The window tests put a file name in f.dialog.answer, click btnIcon
// and judge the upload by the bytes the FakeController received. They clear the played tones after
// connecting, so that later counts belong to the tested action alone.
class TestPictureUpload : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { installFontSubstitutions(); }

    void dialogConvertsLiveAsTheControlsMove()
    {
        const QImage logo = fixtures::wideLogo();
        WindowFixture f;
        // The empty options stand for the defaults, which the first check below pins at threshold
        // 128 with both boxes off.
        PictureDialog dialog(logo, "/pictures/logo.png", {}, {}, f.window.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.lblPicture->text(), QStringLiteral("logo.png, 1200 x 120 pixels"));

        // Holds the dialog's options, icon, preview and threshold label against one set of
        // options. The expected icon is converted afresh from the logo, so a control that moved
        // without a new conversion shows up here.
        auto check = [&](const PictureOptions &options) {
            QCOMPARE(dialog.options(), options);
            const TitleIcon expected = convertPicture(logo, options);
            QCOMPARE(dialog.icon().TitleIconSegments, expected.TitleIconSegments);
            const QImage &shown = dialog.previewPicture();
            QCOMPARE(shown.size(), QSize(256, 32));
            for (int y = 0; y < 32; ++y) {
                for (int x = 0; x < 256; ++x) {
                    // The preview draws each icon pixel as a 2 x 2 block, hence the halving:
                    // preview pixel (5, 31) is icon column 2, row 15.
                    const QColor want =
                        expected.TitleIconPixels[y / 2][x / 2] ? Qt::black : Qt::white;
                    if (shown.pixelColor(x, y) != want)
                        QFAIL(qPrintable(QString("preview pixel %1, %2").arg(x).arg(y)));
                }
            }
            QCOMPARE(dialog.lblThresholdValue->text(), QString::number(options.threshold));
        };
        check({128, false, false});
        dialog.sldThreshold->setFocus();
        // Page Up moves the slider by its page step of 16, from 128 to 144.
        QTest::keyClick(dialog.sldThreshold, Qt::Key_PageUp);
        check({144, false, false});
        dialog.sldThreshold->setValue(60);
        check({60, false, false});
        QTest::mouseClick(dialog.chkDither, Qt::LeftButton);
        check({60, true, false});
        QTest::mouseClick(dialog.chkInvert, Qt::LeftButton);
        check({60, true, true});
        // The second click turns dithering off again, while the threshold of 60 and the inversion
        // have to stay as they were.
        QTest::mouseClick(dialog.chkDither, Qt::LeftButton);
        check({60, false, true});
    }

    // A threshold that leaves one colour only makes a blank icon: the dialog says so.
    void dialogSaysWhenTheIconIsBlank_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<bool>("invert");
        QTest::addColumn<bool>("blank");
        // Blank means a single colour, whichever it is: threshold 0 leaves everything white, and
        // inverting that leaves everything black.
        QTest::newRow("threshold 0: all white") << 0 << false << true;
        QTest::newRow("threshold 0, inverted: all black") << 0 << true << true;
        QTest::newRow("threshold 128") << 128 << false << false;
    }

    void dialogSaysWhenTheIconIsBlank()
    {
        QFETCH(int, threshold);
        QFETCH(bool, invert);
        QFETCH(bool, blank);
        PictureDialog dialog(fixtures::wideLogo(), "logo.png", {128, false, false}, {});
        // At the starting options the logo gives both colours, so the label begins empty and any
        // text found later comes from the changes below.
        QCOMPARE(dialog.lblBlank->text(), QString());
        // In the threshold 128 row neither call changes a value, so no signal is sent and the
        // label must already be right from construction.
        dialog.chkInvert->setChecked(invert);
        dialog.sldThreshold->setValue(threshold);
        QCOMPARE(dialog.options(), (PictureOptions{threshold, false, invert}));
        QCOMPARE(isBlankTitleIcon(dialog.icon()), blank);
        QCOMPARE(dialog.lblBlank->text(),
                 blank ? QString("The icon is blank: try Invert or another threshold") : QString());
    }

    // All three options differ from the defaults, so one that the dialog ignored would be noticed.
    // The dialog is neither shown nor touched: controls and icon must agree as soon as it is
    // built.
    void dialogStartsFromTheGivenOptions()
    {
        PictureDialog dialog(fixtures::wideLogo(), "logo.png", {90, true, true}, {});
        QCOMPARE(dialog.sldThreshold->value(), 90);
        QVERIFY(dialog.chkDither->isChecked());
        QVERIFY(dialog.chkInvert->isChecked());
        QCOMPARE(dialog.icon().TitleIconSegments,
                 convertPicture(fixtures::wideLogo(), {90, true, true}).TitleIconSegments);
    }

    // Takes one dialog through a cancelled save, a good save and a failed one. The order matters:
    // savedAsIcon() is checked as false before the good save, and the error list as empty before
    // the failure, which is then the only entry.
    void saveAsIconWritesTheIconFile()
    {
        WindowFixture f;
        const QString picture = fixtures::write(f.folder, "wide-logo.png");
        WindowServices services;
        services.errors = &f.errors;
        services.iconSaveDialog = &f.saveDialog;
        PictureDialog dialog(fixtures::wideLogo(), picture, {100, true, false}, services);

        f.saveDialog.answer.reset(); // the operator cancels the save dialog
        QTest::mouseClick(dialog.btnSaveIcon, Qt::LeftButton);
        // The suggestion is the picture's own path with the suffix changed to .ico. It is recorded
        // even though the answer is a cancel.
        QCOMPARE(f.saveDialog.suggestions, QStringList{f.folder.filePath("wide-logo.ico")});
        QVERIFY(!dialog.savedAsIcon());

        f.saveDialog.answer = f.folder.filePath("logo.ico");
        QTest::mouseClick(dialog.btnSaveIcon, Qt::LeftButton);
        QVERIFY(dialog.savedAsIcon());
        QCOMPARE(dialog.lblNote->text(), QStringLiteral("Saved as logo.ico"));
        QFile file(*f.saveDialog.answer);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The bytes on disk must be those of the icon the dialog holds now, made with threshold
        // 100 and dithering.
        QCOMPARE(file.readAll(), titleIconFile(dialog.icon()));
        QCOMPARE(f.errors.shown, QStringList());

        // The folder does not exist, so the file cannot be opened for writing. The message goes on
        // with a reason after the colon, and only the part before it is compared.
        f.saveDialog.answer = f.folder.filePath("no/such/folder/logo.ico");
        QTest::mouseClick(dialog.btnSaveIcon, Qt::LeftButton);
        QCOMPARE(f.errors.shown.size(), 1);
        QVERIFY2(f.errors.shown[0].startsWith("Cannot write the icon file \"" +
                                              f.folder.filePath("no/such/folder/logo.ico") +
                                              "\": "),
                 qPrintable(f.errors.shown[0]));
    }

    void screenshots()
    {
        WindowFixture f;
        const QImage logo = fixtures::wideLogo();
        PictureDialog dialog(logo, "/pictures/orven-logo.png", {}, {}, f.window.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Grabbed before the click, so the two pictures differ by the dithering option. Their
        // equal size shows that the toggle does not change the layout.
        const QImage plain = dialog.grab().toImage();
        QTest::mouseClick(dialog.chkDither, Qt::LeftButton);
        const QImage dithered = dialog.grab().toImage();
        QCOMPARE(plain.size(), dithered.size());
        QVERIFY(plain != dithered);
        // The fade (icon row 5) and the grey blocks (row 11): solid runs without dithering,
        // dots with it. The 10:1 logo is 13 rows high, from row 1.
        const TitleIcon flat = convertPicture(logo, {});
        // Comes from the dialog at default options plus dithering, while flat uses the plain
        // defaults, so only dithering can tell the two apart.
        const TitleIcon dotted = dialog.icon();
        for (int row : {5, 11}) {
            int flatChanges = 0;
            int dottedChanges = 0;
            // Counts colour changes between neighbouring columns. The last x is 126 because each
            // step also reads x + 1, and 127 is the last column.
            for (int x = 16; x < 127; ++x) {
                flatChanges += flat.TitleIconPixels[row][x] != flat.TitleIconPixels[row][x + 1];
                dottedChanges +=
                    dotted.TitleIconPixels[row][x] != dotted.TitleIconPixels[row][x + 1];
            }
            // A solid run changes colour only at its ends, so three changes are allowed for the
            // flat icon. Dithered dots alternate, and more than 20 changes among the 111 pairs are
            // asked for.
            QVERIFY2(
                flatChanges <= 3 && dottedChanges > 20,
                qPrintable(
                    QString("row %1: %2 against %3").arg(row).arg(dottedChanges).arg(flatChanges)));
        }
        // A height of 13 rows from row 1 ends at row 13, so rows 0 and 15 lie outside the logo and
        // must stay white.
        for (int column = 0; column < 128; ++column) {
            QCOMPARE(flat.TitleIconPixels[0][column], 0);
            QCOMPARE(flat.TitleIconPixels[15][column], 0);
        }

        // Unset and empty are treated alike: nothing is saved, and the test is just the
        // comparisons above.
        const QString folder = qEnvironmentVariable("LANVOR_SHOTS");
        if (!folder.isEmpty()) {
            QVERIFY(plain.save(QDir(folder).filePath("picturedialog.png")));
            QVERIFY(dithered.save(QDir(folder).filePath("picturedialog-dithered.png")));
        }
    }

    void pictureUploadsWhatTheDialogShowsAndRemembersItsSettings()
    {
        FakeController controller;
        // IconInvert is left out on purpose for the first look at the dialog: a missing key has to
        // read as off, giving {100, true, false}.
        WindowFixture f(R"({"IDNo": 0, "MDNo": 1, "IconThreshold": 100, "IconDither": 1})");
        TfrmMain &w = *f.window;
        QVERIFY(connectWindow(f, controller));
        f.tone.played.clear();
        f.dialog.answer = fixtures::write(f.folder, "wide-logo.png");

        PictureOptions shownAtFirst;
        TitleIcon uploaded;
        // Starts as the wait cursor, so the comparison with the arrow fails if the callback never
        // ran or the dialog was left with a wait cursor.
        Qt::CursorShape cursor = Qt::WaitCursor;
        whenPictureDialogOpens([&](PictureDialog &dialog) {
            shownAtFirst = dialog.options();
            cursor = QApplication::overrideCursor()->shape();
            dialog.sldThreshold->setValue(150);
            QTest::mouseClick(dialog.chkInvert, Qt::LeftButton);
            // Taken before the Upload click closes the dialog, to be compared later with the lines
            // on the wire.
            uploaded = dialog.icon();
            QTest::mouseClick(dialog.btnUpload, Qt::LeftButton);
        });
        QTest::mouseClick(w.btnIcon, Qt::LeftButton);
        QCOMPARE(shownAtFirst, (PictureOptions{100, true, false}));
        QCOMPARE(cursor, Qt::ArrowCursor);
        // Dithering was never clicked: it is on because the stored settings had it on.
        QCOMPARE(uploaded.TitleIconSegments,
                 convertPicture(fixtures::wideLogo(), {150, true, true}).TitleIconSegments);
        // The options are read back while the upload is still running, so they must be stored when
        // it starts, not when it succeeds.
        const QJsonObject stored = storedObject(f);
        QCOMPARE(stored.value("IconThreshold").toInt(), 150);
        QCOMPARE(stored.value("IconDither").toInt(), 1);
        QCOMPARE(stored.value("IconInvert").toInt(), 1);
        QVERIFY(w.isActionRunning());
        QVERIFY(cancelButton(w)->isVisible());

        QVERIFY(waitForIdle(f));
        // One mode line and eight segment lines, each arriving as a chunk of its own.
        QCOMPARE(controller.chunks.size(), 9);
        QCOMPARE(controller.chunks[0].bytes, QByteArray("RE1-00J1L0"));
        for (int s = 0; s < 8; ++s)
            QCOMPARE(controller.chunks[s + 1].bytes, segmentLine(uploaded, s));
        // One tone for the whole upload, not one for each line.
        QCOMPARE(f.tone.played.size(), 1);
        QVERIFY(!cancelButton(w)->isVisible());
        QCOMPARE(f.confirmation.asked, QStringList());
        // The preview in the window shows the uploaded icon.
        QCOMPARE(w.previewPicture().pixelColor(0, 0),
                 uploaded.TitleIconPixels[0][0] ? QColor(Qt::black) : QColor(Qt::white));
    }

    // Moves the slider before pressing Esc, so the test also shows that an abandoned change is not
    // stored.
    void cancellingThePictureDialogSendsNothing()
    {
        FakeController controller;
        WindowFixture f;
        TfrmMain &w = *f.window;
        QVERIFY(connectWindow(f, controller));
        f.tone.played.clear();
        f.dialog.answer = fixtures::write(f.folder, "wide-logo.png");
        whenPictureDialogOpens([](PictureDialog &dialog) {
            dialog.sldThreshold->setValue(10);
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        QTest::mouseClick(w.btnIcon, Qt::LeftButton);
        QVERIFY(!w.isActionRunning());
        QVERIFY(w.designArea()->isEnabled());
        // No override cursor may outlive the cancelled dialog, or the window would go on showing
        // it.
        QVERIFY(!QApplication::overrideCursor());
        // Gives a stray line time to arrive before the test concludes that nothing was sent.
        QTest::qWait(200);
        QCOMPARE(controller.received, QByteArray());
        QCOMPARE(f.tone.played.size(), 0);
        QVERIFY(!storedObject(f).contains("IconThreshold"));
    }

    // A file that is neither a whole one-bit icon nor a picture is refused with an error; the
    // mode line that a later click sends is the first thing on the wire.
    void otherFilesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        // The two ways to fail: contents that are no image at all, and an icon file that starts
        // well but ends too soon.
        QTest::newRow("text file") << "notes.txt" << fixtures::contents("notes.txt");
        QTest::newRow("icon cut at 318 bytes")
            << "cut.ico" << fixtures::contents("one-bit.ico").left(318);
    }

    void otherFilesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        FakeController controller;
        WindowFixture f;
        TfrmMain &w = *f.window;
        QVERIFY(connectWindow(f, controller));
        f.tone.played.clear();
        QFile file(f.folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        // Closing flushes the contents, so the window reads the whole file when the click opens
        // it.
        file.close();
        f.dialog.answer = file.fileName();
        QTest::mouseClick(w.btnIcon, Qt::LeftButton);
        // The message names the file without its folder.
        QCOMPARE(
            f.errors.shown,
            QStringList{"\"" + name + "\" is neither a whole one-bit icon file nor a picture."});
        QCOMPARE(f.confirmation.asked, QStringList());
        QVERIFY(!w.isActionRunning());
        QVERIFY(w.designArea()->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(f.tone.played.size(), 0);
        // The refusal must not block later work. The mode line is 10 bytes, and comparing
        // everything received shows that nothing went out before it.
        QTest::mouseClick(w.btnMode, Qt::LeftButton);
        QVERIFY(controller.waitForBytes(10));
        QCOMPARE(controller.received, QByteArray("RE1-00J1L0"));
    }

    void cancelStopsAfterTheLineInFlight_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::addColumn<int>("segments"); // sent before the cancel
        QTest::newRow("Esc after two segments") << true << 2;
        QTest::newRow("Cancel button after the mode line") << false << 0;
    }

    void cancelStopsAfterTheLineInFlight()
    {
        QFETCH(bool, escape);
        QFETCH(int, segments);
        FakeController controller;
        WindowFixture f;
        TfrmMain &w = *f.window;
        QVERIFY(connectWindow(f, controller));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.windowHandle()));
        f.tone.played.clear();
        // A whole one-bit icon skips the picture dialog, so the click below returns with the
        // upload already under way.
        f.dialog.answer = fixtures::write(f.folder, "one-bit.ico");
        QVERIFY(!cancelButton(w)->isVisible());

        QTest::mouseClick(w.btnIcon, Qt::LeftButton);
        QVERIFY(cancelButton(w)->isVisible());
        const qsizetype sent = 10 + 74 * segments;
        // Waiting for exactly these bytes places the cancel after the last expected line and
        // before the next one.
        QVERIFY(controller.waitForBytes(sent));
        if (escape)
            QTest::keyClick(&w, Qt::Key_Escape);
        else
            QTest::mouseClick(cancelButton(w), Qt::LeftButton);

        // At once: idle, usable, the status says how far it got.
        QVERIFY(!w.isActionRunning());
        // The icon box shows what the reader has now: the segments sent, the rest unknown.
        const QImage &box = w.previewPicture();
        if (segments == 0) {
            QVERIFY(box.isNull()); // the reader keeps what it had
        } else {
            const TitleIcon sentIcon = readTitleIconFile(*f.dialog.answer).value();
            for (int y = 0; y < 32; ++y) {
                for (int x = 0; x < 256; ++x) {
                    const QColor shown = box.pixelColor(x, y);
                    // A segment is 16 icon columns, drawn 32 pixels wide: after two segments x
                    // below 64 is known. Beyond that the box must show neither black nor white, so
                    // that unsent parts cannot pass for icon pixels.
                    const bool known = x < 2 * 16 * segments;
                    const QColor want =
                        sentIcon.TitleIconPixels[y / 2][x / 2] ? Qt::black : Qt::white;
                    if (known ? shown != want : (shown == Qt::black || shown == Qt::white))
                        QFAIL(qPrintable(QString("icon box pixel %1, %2").arg(x).arg(y)));
                }
            }
        }
        QCOMPARE(w.lblStatus->text(),
                 QString("Icon upload cancelled after segment %1 of 8").arg(segments));
        QVERIFY(w.designArea()->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(w.btnIcon->isEnabled());
        QVERIFY(!cancelButton(w)->isVisible());
        // Nothing more goes, and no tone sounds.
        QTest::qWait(1500);
        QCOMPARE(controller.received.size(), sent);
        // The mode line plus the segments sent, with no partial line after them.
        QCOMPARE(controller.chunks.size(), 1 + segments);
        QCOMPARE(f.tone.played.size(), 0);
        QCOMPARE(f.errors.shown, QStringList());

        // Esc outside an upload cancels nothing: the next action runs whole.
        QTest::mouseClick(w.btnMode, Qt::LeftButton);
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(waitForIdle(f));
        // The cancelled upload sounded nothing, so this single tone belongs to the mode action,
        // which Esc did not stop.
        QCOMPARE(f.tone.played.size(), 1);
        QVERIFY(controller.waitForBytes(sent + 10));
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestPictureUpload)
#include "tst_pictureupload.moc"
