/*
 * Drives the real main window against a fake controller on the loopback address and checks what
 * the operator sees, what reaches the wire and what is stored. Most tests build a WindowFixture,
 * connect it through connectWindow() where they need a link, press widgets as a user would, wait
 * for the running action to end, and then compare the bytes the controller received, the tones,
 * the error boxes, the status line and the settings file. Recorders stand in for the speaker, the
 * error box and the file dialogs, so nothing blocks on a person. Timing matters: several actions
 * pause between lines, so bytes and tones carry times and recorders are emptied after connecting.
 */
#include "windowfixture.h"

#include "app/buttonpicture.h"
#include "app/desktopservices.h"
#include "app/statuspanel.h"
#include "app/trafficwindow.h"
#include "app/wirebytevalidator.h"
#include "dispatch/trafficrecorder.h"
#include "i18n/captiontable.h"
#include "link/controllerlink.h"
#include "protocol/codepage.h"
#include "protocol/titleicon.h"

#include "../common/fakecontroller.h"
#include "../settings/storefixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QWindow>

using namespace lanvor;

namespace {

// Text fields travel at a fixed length, the unused tail filled with 0x7F. A cleared title or
// installation text is therefore 16 of these bytes and a cleared message 128, sent after the
// ten-byte line prefix.
const QByteArray Fill16(16, '\x7f');
const QByteArray Fill128(128, '\x7f');

// Goes through real mouse events, so a disabled button ignores it. Calling the button's slot or
// the window's handler directly would not show whether the window had blocked the press.
void click(QPushButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// Spins the event loop until the window's action is over and returns false on timeout, so callers
// wrap it in QVERIFY. The default of 15 seconds leaves room for the longest action here, the icon
// upload of about nine seconds. Tests that expect an action to break off pass a shorter time.
bool waitForIdle(WindowFixture &f, int timeoutMs = 15000)
{
    return QTest::qWaitFor([&] { return !f.window->isActionRunning(); }, timeoutMs);
}

// The buttons that need a connection. The three clear buttons are left out on purpose, because
// they stay enabled while nothing is connected; tests that want them too add them to this list.
QList<QPushButton *> commandButtons(TfrmMain &w)
{
    return {w.btnMode, w.btnIcon, w.btnTitle, w.btnInstall, w.btnMessage, w.btnShow};
}

// The one-bit 128 x 16 icon file's header, then the given colour bitmap and a mask.
QByteArray iconFile(const QByteArray &bitmap)
{
    // The first 70 bytes are the icon directory (6), its entry (16), the bitmap header (40) and
    // two palette colours (8). The caller's bitmap must be 256 bytes, 128 x 16 pixels at one bit
    // each, to match that header. The mask has the same size and is all zero, which makes each
    // pixel opaque.
    return titleIconFile(TitleIcon{}).left(70) + bitmap + QByteArray(256, '\0');
}

} // namespace

// Types each character as a key press carrying that text (keyClicks knows ASCII keys only).
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        // A line edit inserts the text an event carries, whatever the key code, so an unknown key
        // will do for Chinese characters. sendEvent delivers at once, which lets the events live
        // on the stack and keeps the characters in order. Each UTF-16 unit becomes its own key
        // press, so a surrogate pair has to be sent another way.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Qt Test calls the private slots in the order they are declared. A slot whose name ends in _data
// fills a table, and the slot of the same name without the ending runs once for each row. Tests
// keep their windows and controllers as local objects, so one row does not inherit a connection or
// settings from another.
class TestMainWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startsWithItsDesignAndCaptions()
    {
        WindowFixture f;
        TfrmMain &w = *f.window;
        // The list holds the two-digit numbers 00 to 99, so the index equals the controller
        // number. Other tests rely on that: selecting index 1 must put 01 on the wire.
        QCOMPARE(w.cmbID->count(), 100);
        QCOMPARE(w.cmbID->itemText(0), QString("00"));
        QCOMPARE(w.cmbID->itemText(99), QString("99"));
        QCOMPARE(w.cmbID->currentText(), QString("00"));
        QCOMPARE(w.cmbMD->currentText(), QString("1"));
        QCOMPARE(w.cmbMode->currentText(), QString("No Title"));
        QCOMPARE(w.windowTitle(), QString("Lanvor for ZEPHW6 Utility V1.00"));
        QCOMPARE(w.btnConnect->text(), QString("&Connect Remote"));
        QCOMPARE(w.edTitle->text(), QString("ORVEN"));
        // Before a connection the command buttons are grey, yet the clear buttons can be pressed;
        // a press then sends nothing and says so in the status line.
        for (QPushButton *b : commandButtons(w))
            QVERIFY(!b->isEnabled());
        for (QPushButton *b : {w.btnConnect, w.btnClrTitle, w.btnClrInstall, w.btnClrMessage})
            QVERIFY(b->isEnabled());
        QCOMPARE(w.lblStatus->text(), QString("Not connected"));
        // No close, minimise or maximise box.
        QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(w.windowFlags() & Qt::WindowMinMaxButtonsHint));
    }

    // Each row gives a field, the wire's code page, the text typed and the part that must remain.
    // Fields are named by strings because the table is filled before any window exists; the test
    // turns the name into a widget later.
    void typingLimits_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");

        // A digit is acceptable in every field tested with it, the port included, and takes one
        // byte in CP1252, so only the length limit can stop the typing. The 300 characters cover
        // the longest input needed, 260 for the host.
        const QString sevens = QString(300, QLatin1Char('7'));
        // Host and port count characters.
        QTest::newRow("edIP, a full host name") << "edIP"
                                                << "CP1252" << sevens.left(260) << sevens.left(253);
        // Five characters are enough for the largest port, 65535.
        QTest::newRow("edPort") << "edPort"
                                << "CP1252" << sevens.left(9) << sevens.left(5);
        // The texts count bytes on the wire: 16/16/128/64.
        QTest::newRow("edTitle") << "edTitle"
                                 << "CP1252" << sevens.left(20) << sevens.left(16);
        QTest::newRow("edInstall") << "edInstall"
                                   << "CP1252" << sevens.left(20) << sevens.left(16);
        QTest::newRow("edMessage") << "edMessage"
                                   << "CP1252" << sevens.left(132) << sevens.left(128);
        QTest::newRow("edShow") << "edShow"
                                << "CP1252" << sevens.left(68) << sevens.left(64);
        const QString chinese = QString::fromUtf8("门禁系统设定程式读卡器显示标题文字");
        // Two bytes a character in GBK: 16 characters would need 32 bytes, so the first 8 fill the
        // title's 16 bytes exactly.
        QTest::newRow("16 GBK characters in the title")
            << "edTitle"
            << "GBK" << chinese.left(16) << chinese.left(8);
        // The letter takes 1 byte and seven characters take 14, which makes 15. The next character
        // would bring it to 17, so it is refused whole and one byte of the limit stays unused,
        // rather than half a character going on the wire.
        QTest::newRow("a double-byte character that would not fit whole")
            << "edTitle"
            << "GBK" << QLatin1Char('A') + chinese.left(9) << QLatin1Char('A') + chinese.left(7);
        // The 40 typed characters need 80 bytes in Big5; 32 of them make the 64 bytes the show
        // text may have.
        QTest::newRow("Big5 show text") << "edShow"
                                        << "BIG5" << QString::fromUtf8("門禁").repeated(20)
                                        << QString::fromUtf8("門禁").repeated(16);
        // Characters the code page lacks go out as a question mark, one byte each. The sample text
        // has 17 characters, so left(20) yields all 17 and the last one is refused at the limit of
        // 16.
        QTest::newRow("unencodable characters count as one byte each")
            << "edTitle"
            << "CP1252" << chinese.left(20) << chinese.left(16);
    }

    void typingLimits()
    {
        QFETCH(QString, edit);
        QFETCH(QString, codePage);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        WindowFixture f({}, codePage);
        TfrmMain &w = *f.window;
        const QHash<QString, QLineEdit *> edits = {
            {"edIP", w.edIP},           {"edPort", w.edPort},       {"edTitle", w.edTitle},
            {"edInstall", w.edInstall}, {"edMessage", w.edMessage}, {"edShow", w.edShow}};
        QLineEdit *field = edits.value(edit);
        // The fields start with remembered or designed text, such as ORVEN in the title. Left in
        // place, it would use up part of the limit and the expected lengths would be off.
        field->clear();
        typeText(field, typed);
        QCOMPARE(field->text(), kept);
    }

    // What was in the field already has priority: the pasted text is cut, not the text behind it.
    // This holds even though the paste goes in at the front.
    void pasteKeepsTheBeginningThatFits_data()
    {
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("result");
        const QString chinese = QString::fromUtf8("门禁系统设定程式读卡器");
        // The two letters already there leave 128 - 2 = 126 bytes, so 126 of the 200 pasted
        // characters stay.
        QTest::newRow("message, ASCII") << "CP1252"
                                        << "edMessage" << QString(200, QLatin1Char('x'))
                                        << QString(126, QLatin1Char('x')) + "ab";
        // The two letters leave 14 of 16 bytes, room for seven double-byte characters out of the
        // eleven pasted.
        QTest::newRow("title, GBK") << "GBK"
                                    << "edTitle" << chinese << chinese.left(7) + "ab";
    }

    void pasteKeepsTheBeginningThatFits()
    {
        QFETCH(QString, codePage);
        QFETCH(QString, edit);
        QFETCH(QString, pasted);
        QFETCH(QString, result);
        WindowFixture f({}, codePage);
        QLineEdit *field = edit == "edTitle" ? f.window->edTitle : f.window->edMessage;
        field->clear();
        QTest::keyClicks(field, "ab");
        // The cursor goes to the front with nothing selected, so the insertion replaces nothing
        // and lands before the letters. Cutting the whole text at its end would then lose "ab",
        // which is the mistake the expected text would reveal.
        field->home(false);
        // insert() hands the field the whole text in one step and validates the result, as a paste
        // does. Typing the same text would be checked one character at a time and would not test
        // the cut.
        field->insert(pasted);
        QCOMPARE(field->text(), result);
    }

    // A control character would end or shift the line on the wire: a paste that holds one is
    // refused whole, in each text field, and the field keeps what it had.
    void pastedControlCharactersAreRefused_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("pasted");
        QTest::newRow("title, NUL") << "edTitle" << QStringLiteral("T") + QChar(0) + "itle";
        // DEL is 0x7F, the very byte that fills the unused tail of a line, so a text holding it
        // could not be told from its padding.
        QTest::newRow("install, DEL") << "edInstall" << QStringLiteral("Gate\x7F");
        QTest::newRow("message, line break") << "edMessage" << QStringLiteral("Hi\nthere");
        QTest::newRow("show, C1 next line") << "edShow" << QString::fromUtf8("a\u0085b");
        // Half a surrogate pair is no character in any code page. It is refused like a control
        // character, not counted as one unencodable byte.
        QTest::newRow("title, lone surrogate") << "edTitle" << QString(QChar(0xD800)) + "x";
    }

    void pastedControlCharactersAreRefused()
    {
        QFETCH(QString, edit);
        QFETCH(QString, pasted);
        WindowFixture f({}, QStringLiteral("CP1252"));
        TfrmMain &w = *f.window;
        const QMap<QString, QLineEdit *> fields{{"edTitle", w.edTitle},
                                                {"edInstall", w.edInstall},
                                                {"edMessage", w.edMessage},
                                                {"edShow", w.edShow}};
        QLineEdit *field = fields.value(edit);
        field->clear();
        QTest::keyClicks(field, "ab");
        field->home(false);
        field->insert(pasted);
        // The refusal covers the whole paste: the harmless letters around the control character
        // must not slip in either.
        QCOMPARE(field->text(), QStringLiteral("ab"));
        // Printable text is still taken.
        field->insert(QStringLiteral("x"));
        // The letter lands in front, which also shows that the refused paste left the cursor at
        // the start of the field.
        QCOMPARE(field->text(), QStringLiteral("xab"));
    }

    // A character outside the basic plane is two UTF-16 units: the limit takes it back whole,
    // never leaving half of it (a lone surrogate) in the field.
    void typingLimitNeverSplitsASurrogatePair_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("kept");
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // 4 bytes in UTF-8
        // With the four-byte character, 12 letters make 16 bytes and fit, 13 make 17 and 15 make
        // 19. In both overlong cases the whole pair must go, even where dropping one byte would be
        // enough to reach the limit.
        QTest::newRow("fits exactly") << QString(12, QLatin1Char('a')) << QString(12, 'a') + emoji;
        QTest::newRow("one byte over") << QString(13, QLatin1Char('a')) << QString(13, 'a');
        QTest::newRow("three bytes over") << QString(15, QLatin1Char('a')) << QString(15, 'a');
    }

    void typingLimitNeverSplitsASurrogatePair()
    {
        QFETCH(QString, before);
        QFETCH(QString, kept);
        QLineEdit field;
        // The validator learns the byte count through the function it is given, so UTF-8 can stand
        // in for a code page here. That matters because this character takes four bytes in UTF-8,
        // which gives overruns of one to three bytes. The field is the validator's parent and
        // deletes it.
        field.setValidator(new WireByteValidator(
            16, [](const QString &text) { return text.toUtf8().size(); }, &field));
        field.setText(before);
        field.end(false);
        // One key press carrying the whole pair, as an input method sends it.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, emoji);
        QApplication::sendEvent(&field, &press);
        QCOMPARE(field.text(), kept);
        QCOMPARE(field.cursorPosition(), kept.size());
        // The validator alone, given the text as it stands after the key.
        WireByteValidator validator(16, [](const QString &text) { return text.toUtf8().size(); });
        QString input = before + emoji;
        int position = int(input.size());
        // validate() may rewrite the text and cursor it is given. An overlong text is shortened in
        // place and then reported as acceptable, so the field keeps what fits instead of rejecting
        // the key outright. For 13 letters the text goes from 15 units back to 13, and the
        // position must follow, or it would point past the end.
        QCOMPARE(validator.validate(input, position), QValidator::Acceptable);
        QCOMPARE(input, kept);
        QCOMPARE(position, int(kept.size()));
    }

    // Limits apply to editing and not to loading, so a stored text that is too long is shown as it
    // was saved. From then on a change may only make it shorter until it fits.
    void rememberedLongTextsLoadWholeAndOnlyShrink()
    {
        const QString longTitle = QString::fromUtf8("门禁系统设定程式读卡器");
        WindowFixture f(QStringLiteral(R"({"Title": "%1", "Message": "%2"})")
                            .arg(longTitle, QString(140, QLatin1Char('m')))
                            .toUtf8(),
                        "GBK");
        TfrmMain &w = *f.window;
        QCOMPARE(w.edTitle->text(), longTitle); // 22 bytes, more than the field's 16
        QCOMPARE(w.edMessage->text().size(), 140);
        for (QLineEdit *field : {w.edTitle, w.edMessage}) {
            const QString loaded = field->text();
            field->end(false);
            QTest::keyClick(field, Qt::Key_Backspace);
            // One Backspace takes the title from 22 to 20 bytes and the message from 140 to 139,
            // both still over their limits of 16 and 128. The deletion is accepted all the same;
            // otherwise the operator could not shorten the text at all.
            QCOMPARE(field->text(), loaded.chopped(1));
            typeText(field, "y");
            // The typed letter is refused, because the text is still longer than the field allows,
            // even though it would only refill the place just freed.
            QCOMPARE(field->text(), loaded.chopped(1));
        }
    }

    // The font configuration may still be being read on another thread while the window is
    // built: nothing may lay text out (as a line edit does when it is made) before the window
    // has asked whether the fonts are ready, or the configuration is read twice at once. The
    // order of building must leave the designed first stop where it was.
    void buildsNoLineEditBeforeTheFontsAreReady()
    {
        // The window is built by hand here, since the test needs its own fontsReady callback in
        // place before the constructor runs. The folder, recorders and services are declared
        // before the window, so they are destroyed after it and its pointers to them stay valid.
        QTemporaryDir folder;
        RecordingErrors errors;
        RecordingTone tone{true};
        lanvor::WindowServices services;
        services.errors = &errors;
        services.tone = &tone;
        services.settingsPath = folder.filePath("LanvorW6Utility.json");
        // Counts the line edits alive in the whole application, since the window under
        // construction offers no members to inspect yet.
        auto lineEdits = [] {
            qsizetype edits = 0;
            for (QWidget *widget : QApplication::allWidgets())
                edits += qobject_cast<QLineEdit *>(widget) != nullptr;
            return edits;
        };
        int asked = 0;
        // A value no count can have, so a callback that never ran cannot look like a match.
        qsizetype editsWhenAsked = -1;
        services.fontsReady = [&] {
            // Runs inside the window's constructor. The count taken at this moment is compared
            // with the one from before construction: a difference means that a line edit was
            // created too early.
            ++asked;
            editsWhenAsked = lineEdits();
        };
        const qsizetype editsBefore = lineEdits();
        TfrmMain w(services);
        // Asked exactly once, which also proves that the constructor did ask, as the comparison
        // below would mean nothing otherwise.
        QCOMPARE(asked, 1);
        QCOMPARE(editsWhenAsked, editsBefore);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Focus arrives with the window's activation, which the window system reports later, so
        // the check is repeated until it holds.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.edIP));
    }

    void geometryAndTabOrder()
    {
        WindowFixture f;
        TfrmMain &w = *f.window;
        // Positions are compared in pixels because the layout is a fixed design: child rectangles
        // are relative to their parent, so the picture label's position counts from the icon panel
        // and not from the window.
        QCOMPARE(w.designArea()->size(), QSize(415, 533));
        // Fixed in size: the design area exactly, the width too; the status area's height comes
        // from the font's metrics, which Qt 6.8 rounds one pixel apart for the minimum and the
        // hint, so the height may differ by that pixel and no more.
        QCOMPARE(w.minimumSize().width(), 415);
        QCOMPARE(w.maximumSize().width(), 415);
        QVERIFY2(qAbs(w.minimumSize().height() - w.maximumSize().height()) <= 1,
                 qPrintable(QStringLiteral("minimum height %1, maximum %2")
                                .arg(w.minimumSize().height())
                                .arg(w.maximumSize().height())));
        QVERIFY(w.maximumSize().height() >= w.designArea()->height());
        QCOMPARE(w.btnConnect->geometry(), QRect(8, 40, 401, 33));
        QCOMPARE(w.pnIcon->geometry(), QRect(4, 160, 268, 44));
        QCOMPARE(w.imgTitle->geometry(), QRect(3, 1, 258, 36));
        QCOMPARE(w.edShow->geometry(), QRect(8, 400, 401, 28));
        QCOMPARE(w.btnExit->geometry(), QRect(8, 495, 401, 33));
        // The wanted tab order, starting at the host field. It differs from the order on screen:
        // Exit, for example, comes right after the language buttons.
        const QList<QWidget *> expected = {
            w.edIP,          w.edPort,   w.btnConnect, w.btnEng,      w.btnGB,         w.btnBIG5,
            w.btnExit,       w.btnTitle, w.edTitle,    w.btnClrTitle, w.btnIcon,       w.btnInstall,
            w.btnClrInstall, w.btnMode,  w.cmbMode,    w.btnMessage,  w.btnClrMessage, w.btnShow,
            w.cmbID,         w.cmbMD,    w.edInstall,  w.edMessage,   w.edShow};
        for (qsizetype i = 1; i < expected.size(); ++i) {
            QWidget *next = expected[i - 1]->nextInFocusChain();
            // The focus chain is a ring through all child widgets, including labels and helper
            // widgets that Tab does not stop at. Those are stepped over until the next widget of
            // the list turns up, which must be the one expected. Widgets that take focus but are
            // not in the list, such as those of the status area, are passed over too.
            while (next->focusPolicy() == Qt::NoFocus || !expected.contains(next))
                next = next->nextInFocusChain();
            QCOMPARE(next, expected[i]);
        }
    }

    // Follows one link through its life: connected, closed by the controller, connected again.
    // Buttons, status line and title of the next action must follow the state of the link without
    // the operator doing anything.
    void connectSwitchesTheButtons()
    {
        FakeController controller;
        WindowFixture f;
        TfrmMain &w = *f.window;
        QVERIFY(connectWindow(f, controller));
        QCOMPARE(f.tone.played.size(), 1); // the connect beep
        for (QPushButton *b : commandButtons(w))
            QVERIFY(b->isEnabled());
        QVERIFY(!w.btnConnect->isEnabled());
        QVERIFY(w.ActiveSocket);
        QCOMPARE(w.lblStatus->text(), QString("Connected to 127.0.0.1:%1").arg(controller.port()));

        // The peer closes: back to not connected, without a message.
        controller.closePeer();
        QTRY_VERIFY(w.btnConnect->isEnabled());
        for (QPushButton *b : commandButtons(w))
            QVERIFY(!b->isEnabled());
        QVERIFY(w.btnClrTitle->isEnabled());
        // A controller that closes an idle link is a normal event and is told in the status line
        // alone, with no error box.
        QCOMPARE(f.errors.shown, QStringList());
        QVERIFY(QRegularExpression(
                    QString("^Connection closed by 127.0.0.1:%1 at \\d\\d:\\d\\d:\\d\\d$")
                        .arg(controller.port()))
                    .match(w.lblStatus->text())
                    .hasMatch());

        // Reconnect through the same path, and the command lines go through it again.
        ControllerLink *socket = w.ActiveSocket;
        // Forgets the closed connection, so that what follows is about the new one.
        controller.peer = nullptr;
        QVERIFY(connectWindow(f, controller));
        // The window keeps its link object and reconnects it. A second object would leave two sets
        // of signals able to act on the same buttons.
        QCOMPARE(w.ActiveSocket, socket);
        click(w.btnMode);
        QVERIFY(controller.waitForBytes(10));
        // The controller number 00 and the mode digit 0 come from the lists' first entries. The
        // exact comparison also shows that nothing from the first connection was sent again.
        QCOMPARE(controller.received, QByteArray("RE1-00J1L0"));
    }

    // The box text is the short message and the detail says in plain words what to do about it.
    // The beep tells two groups apart: input that is rejected before an attempt makes none, while
    // an attempt that fails after it began makes one.
    void connectErrors_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("beeps");
        QTest::addColumn<QString>("detail");
        QTest::newRow("port not a number")
            << "127.0.0.1"
            << "abc"
            << "'abc' is not a valid integer value." << 0
            << "The port \"abc\" is not a number: type the controller's port, such as 5001.";
        QTest::newRow("empty port")
            << "127.0.0.1"
            << ""
            << "'' is not a valid integer value." << 0
            << "The port \"\" is not a number: type the controller's port, such as 5001.";
        QTest::newRow("empty host")
            << ""
            << "5001"
            << "No address specified." << 0
            << "Type the controller's address or host name into Remote Host.";
        // A port with no listener can only be found at run time, so the row carries a marker that
        // the test replaces in both the field and the expected detail.
        QTest::newRow("refused")
            << "127.0.0.1"
            << "@closed"
            << "Asynchronous socket error 10061." << 1
            << "Could not connect to 127.0.0.1:@closed: the connection was refused.";
        // The top-level name "invalid" is reserved and never resolves, so the lookup fails on any
        // network.
        QTest::newRow("unresolvable")
            << "no-such-host.invalid"
            << "5001"
            << "Windows socket error: No such host is known (11001), on API 'ASync Lookup'" << 1
            << "Could not find no-such-host.invalid: no such host is known.";
    }

    void connectErrors()
    {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, box);
        QFETCH(int, beeps);
        QFETCH(QString, detail);
        WindowFixture f;
        TfrmMain &w = *f.window;
        w.edIP->setText(host);
        w.edPort->setText(port == "@closed" ? QString::number(FakeController::closedPort()) : port);
        click(w.btnConnect);
        // Lookup and connection failures arrive through the event loop, so the box is awaited. The
        // comparison with a one-entry list also rejects a second box for the same failure.
        QTRY_COMPARE(f.errors.shown, QStringList{box});
        // Read back from the field, so that the expected detail names the very port that was
        // tried. Asking for a closed port again could give another number.
        const QString closed = w.edPort->text();
        QCOMPARE(f.errors.details, QStringList{QString(detail).replace("@closed", closed)});
        QCOMPARE(f.tone.played.size(), beeps);
        QVERIFY(w.btnConnect->isEnabled());
        for (QPushButton *b : commandButtons(w))
            QVERIFY(!b->isEnabled());
    }

    // Expected bytes for controller 01, reader 1 and the second title mode. Two lines mean a text
    // followed by the mode line after the given pause. Office and Welcome are the texts the window
    // starts with; the title and the show text are set by the test.
    void buttonsSendTheirLines_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<int>("pauseMs");

        QTest::newRow("mode") << "btnMode" << QList<QByteArray>{"RE1-01J1L1"} << 0;
        // Five letters and 11 fill bytes make the title's 16. The second line is the same as the
        // one the mode button sends.
        QTest::newRow("title") << "btnTitle"
                               << QList<QByteArray>{"RE1-01J1L1ABCDE" + QByteArray(11, '\x7f'),
                                                    "RE1-01J1L1"}
                               << 1000;
        QTest::newRow("clear title")
            << "btnClrTitle" << QList<QByteArray>{"RE1-01J1L1" + Fill16, "RE1-01J1L1"} << 800;
        // Six letters and ten fill bytes make 16; the message below needs 7 + 121 = 128.
        QTest::newRow("install") << "btnInstall"
                                 << QList<QByteArray>{"RE1-01J1L3Office" + QByteArray(10, '\x7f')}
                                 << 0;
        QTest::newRow("clear install")
            << "btnClrInstall" << QList<QByteArray>{"RE1-01J1L3" + Fill16} << 0;
        QTest::newRow("message") << "btnMessage"
                                 << QList<QByteArray>{"RE1-01J1L4Welcome" + QByteArray(121, '\x7f')}
                                 << 0;
        QTest::newRow("clear message")
            << "btnClrMessage" << QList<QByteArray>{"RE1-01J1L4" + Fill128} << 0;
        // The accented letter is the single byte 0xE9 in CP1252, so 5 text bytes and 59 fill bytes
        // make 64. Counted as UTF-8 it would take two bytes and the padding would come out one
        // short.
        QTest::newRow("show") << "btnShow"
                              << QList<QByteArray>{"RE1-01J1H" + QByteArray("H\xe9llo") +
                                                   QByteArray(59, '\x7f')}
                              << 0;
    }

    void buttonsSendTheirLines()
    {
        QFETCH(QString, button);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(int, pauseMs);
        FakeController controller;
        WindowFixture f;
        TfrmMain &w = *f.window;
        QVERIFY(connectWindow(f, controller));
        w.cmbID->setCurrentIndex(1);
        w.cmbMode->setCurrentIndex(1);
        w.edTitle->setText("ABCDE");
        w.edShow->setText(QString::fromUtf8("Héllo"));
        const QString messageBefore = w.edMessage->text();
        // Drops the beep of the connection, and both clocks start again just before the click, so
        // the recorded times count from the press of the button.
        f.tone.played.clear();
        controller.clock.restart();
        f.tone.clock.restart();

        const QHash<QString, QPushButton *> byName = {{"btnMode", w.btnMode},
                                                      {"btnTitle", w.btnTitle},
                                                      {"btnClrTitle", w.btnClrTitle},
                                                      {"btnInstall", w.btnInstall},
                                                      {"btnClrInstall", w.btnClrInstall},
                                                      {"btnMessage", w.btnMessage},
                                                      {"btnClrMessage", w.btnClrMessage},
                                                      {"btnShow", w.btnShow}};
        click(byName.value(button));
        // While the action runs, no other can start.
        QVERIFY(!w.btnMode->isEnabled());
        // Checked straight after the click, before the event loop has run again: the buttons are
        // blocked within the press itself, which leaves no gap for a second one.
        QVERIFY(!w.btnClrMessage->isEnabled());
        QVERIFY(waitForIdle(f));

        // As many chunks as lines means that each line arrived in one piece and none was sent
        // twice.
        QCOMPARE(controller.chunks.size(), lines.size());
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(controller.chunks[i].bytes.toHex(' '), lines[i].toHex(' '));
        if (lines.size() == 2) {
            const qint64 gap = controller.chunks[1].atMs - controller.chunks[0].atMs;
            // The gap between the two arrivals must match the pause to within 50 ms in either
            // direction; a line that comes early is as wrong as a late one.
            QVERIFY2(qAbs(gap - pauseMs) <= 50, qPrintable(QString("gap %1 ms").arg(gap)));
        }
        QCOMPARE(f.tone.played.size(), 1);
        QCOMPARE(f.tone.played[0].frequencyHz, 1000);
        QCOMPARE(f.tone.played[0].durationMs, 300);
        // The single beep marks the end of the action, so it may not sound before the pause is
        // over and the last line has gone.
        QVERIFY(f.tone.played[0].atMs >= pauseMs);
        // The traffic log holds exactly what went on the wire, line by line.
        TrafficRecorder *traffic = w.trafficRecorder();
        QCOMPARE(traffic->rowCount(), lines.size());
        for (int i = 0; i < lines.size(); ++i) {
            QCOMPARE(traffic->entry(i).line, controller.chunks[i].bytes);
            QCOMPARE(traffic->entry(i).controller, QByteArray("01"));
            QCOMPARE(traffic->entry(i).reader, QByteArray("1"));
            QCOMPARE(traffic->entry(i).port, controller.port());
        }
        // For the two-line buttons the closing line is logged as a mode command of its own and not
        // as part of the title command.
        QCOMPARE(traffic->entry(lines.size() - 1).command,
                 lines.size() == 2 ? Command::SetMode : traffic->entry(0).command);
        // Clear buttons blank the reader and leave the operator's text in the window, ready to be
        // sent again.
        QCOMPARE(w.edMessage->text(), messageBefore);
        QVERIFY(w.btnMode->isEnabled());
        QCOMPARE(f.errors.shown, QStringList());
    }

    // Patterns and not fixed texts, because the port is chosen at run time and the status ends
    // with the time of day. A close and a reset by the controller have different wordings.
    void statusSaysWhatHappened_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("status");
        QTest::newRow("message")
            << "message"
            << "^Message sent to 127\\.0\\.0\\.1:\\d+ 00/1, \\d\\d:\\d\\d:\\d\\d$";
        QTest::newRow("clear title")
            << "clear title"
            << "^Clear title sent to 127\\.0\\.0\\.1:\\d+ 00/1, \\d\\d:\\d\\d:\\d\\d$";
        QTest::newRow("not connected") << "clear before connecting"
                                       << "^Not connected: nothing was sent$";
        QTest::newRow("peer closes") << "peer closes"
                                     << "^Connection closed by 127.0.0.1:\\d+ at [\\d:]{8}$";
        QTest::newRow("peer resets") << "peer resets"
                                     << "^Connection to 127.0.0.1:\\d+ reset at [\\d:]{8}$";
        // Lookup, connecting and connected can follow each other faster than the test looks, so
        // any of the three is accepted.
        QTest::newRow("we switch") << "switch"
                                   << "^Looking up|^Connecting|^Connected to";
    }

    void statusSaysWhatHappened()
    {
        QFETCH(QString, event);
        QFETCH(QString, status);
        FakeController controller;
        WindowFixture f;
        TfrmMain &w = *f.window;
        if (event == "clear before connecting") {
            click(w.btnClrMessage);
        } else {
            QVERIFY(connectWindow(f, controller));
            if (event == "message")
                click(w.btnMessage);
            else if (event == "clear title")
                click(w.btnClrTitle);
            else if (event == "peer closes")
                controller.closePeer();
            else if (event == "peer resets")
                controller.resetPeer();
            else {
                QTest::keyClicks(w.edPort, "0");
                click(w.btnConnect);
            }
        }
        QVERIFY(waitForIdle(f));
        const QRegularExpression expected(status);
        // The news of a close or reset comes in through the event loop, after the action check has
        // already passed, so the status line is polled.
        QTRY_VERIFY2(expected.match(w.lblStatus->text()).hasMatch(),
                     qPrintable(w.lblStatus->text()));
    }

    void qtDialogsSpeakTheCaptionLanguage()
    {
        WindowFixture f;
        TfrmMain &w = *f.window;
        // This is the context from which Qt takes the texts of its standard dialog buttons. Asking
        // for it directly shows which translation is installed without opening a dialog.
        const QString english = QCoreApplication::translate("QPlatformTheme", "&Yes");
        click(w.btnGB);
        const QString simplified = QCoreApplication::translate("QPlatformTheme", "&Yes");
        QVERIFY2(simplified != english, qPrintable(simplified));
        QVERIFY(simplified.contains(QString::fromUtf8("是")));
        click(w.btnEng);
        // Going back to English must take the Chinese translation out again; otherwise it would
        // keep answering.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), english);
    }

    void trafficWindowAndLogFile()
    {
        FakeController controller;
        WindowFixture f;
        TfrmMain &w = *f.window;
        const QString logPath = f.folder.filePath("traffic.jsonl");
        // setLogFile() returns an error text, and an empty one means that the file could be
        // opened.
        QCOMPARE(w.trafficRecorder()->setLogFile(logPath), QString());
        click(w.btnClrMessage); // before any connection: nothing reaches the wire, nothing logged
        QVERIFY(waitForIdle(f));
        QCOMPARE(w.trafficRecorder()->rowCount(), 0);
        QVERIFY(connectWindow(f, controller));
        click(w.btnMessage);
        QVERIFY(waitForIdle(f));
        QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
        QVERIFY(w.trafficWindow());
        QTRY_VERIFY(w.trafficWindow()->isVisible());
        // The window is first opened after the message was sent and still lists it, so the
        // recorder collects lines whether or not anyone is watching.
        QCOMPARE(w.trafficWindow()->view()->model()->rowCount(), 1);
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        // One line break for one command: the log holds one JSON object on each line, written out
        // while the window is still running.
        QCOMPARE(text.count('\n'), 1);
        QVERIFY(text.contains("\"command\":\"message\""));
        // The fill byte is logged in readable form as a backslash and x7F. JSON doubles that
        // backslash and the C++ literal doubles both again, hence the four.
        QVERIFY(text.contains("RE1-00J1L4Welcome\\\\x7F"));
    }

    void counterShowsTheFocusedFieldOnTheWire()
    {
        const QString longTitle = QString::fromUtf8("门禁系统设定程式读卡器");
        WindowFixture f(QStringLiteral(R"({"Title": "%1"})").arg(longTitle).toUtf8(), "GBK");
        TfrmMain &w = *f.window;
        // Focus only moves for real inside an active window, and the counter follows the focus.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.edTitle->setFocus();
        // Eleven GBK characters take 22 bytes, 6 more than the title's 16. Only a stored text can
        // get this long, since typing stops at the limit, and the red warning tells the operator
        // what will be lost.
        QTRY_COMPARE(w.statusPanel->counter()->text(),
                     QString("Title: 22 / 16 bytes (GBK), 6 bytes will be cut"));
        QCOMPARE(w.statusPanel->counter()->palette().color(QPalette::WindowText), QColor(Qt::red));
        w.edMessage->setFocus();
        QTRY_COMPARE(w.statusPanel->counter()->text(), QString("Message: 7 / 128 bytes (GBK)"));
        QVERIFY(w.statusPanel->counter()->palette().color(QPalette::WindowText) != QColor(Qt::red));
        w.cmbID->setFocus();
        // A list has no length on the wire, so the counter goes blank instead of keeping the last
        // field's numbers.
        QTRY_COMPARE(w.statusPanel->counter()->text(), QString());
    }

    // The order of precedence is the command-line option, then the stored choice, then the page
    // that goes with the caption language. The two middle columns differ only where the language
    // decides, so pressing the Big5 button shows who is in charge.
    void wireCodePageFollowsTheOperator_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("atStart");
        QTest::addColumn<QString>("afterBig5");
        QTest::addColumn<QString>("listed"); // the list's entry: empty while following
        // Asked at run time, because the result depends on the machine the test runs on.
        const QString locale = CodePage::systemAnsiCodePage();
        QTest::newRow("English: the locale's") << QByteArray("{}") << "" << locale << "CP950"
                                               << "";
        QTest::newRow("Simplified: GBK") << QByteArray(R"({"LanguageFlag": "ChineseGB"})") << ""
                                         << "CP936"
                                         << "CP950"
                                         << "";
        QTest::newRow("a stored choice stays")
            << QByteArray(R"({"LanguageFlag": "ChineseGB", "CodePage": "CP1251"})") << ""
            << "CP1251"
            << "CP1251"
            << "windows-1251";
        // The stored spelling is kept for the page in use, apart from upper case, while the list
        // shows its own spelling. Both must lead to the same entry, or the list would seem to have
        // no selection.
        QTest::newRow("the stored spelling of the list")
            << QByteArray(R"({"CodePage": "windows-1251"})") << ""
            << "WINDOWS-1251"
            << "WINDOWS-1251"
            << "windows-1251";
        QTest::newRow("--codepage wins over all")
            << QByteArray(R"({"CodePage": "CP1251"})") << "CP1253"
            << "CP1253"
            << "CP1253"
            << "windows-1253";
    }

    void wireCodePageFollowsTheOperator()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, option);
        QFETCH(QString, atStart);
        QFETCH(QString, afterBig5);
        QFETCH(QString, listed);
        WindowFixture f(stored, option);
        TfrmMain &w = *f.window;
        QCOMPARE(w.wireCodePage().name(), atStart);
        QCOMPARE(w.statusPanel->codePages()->currentData().toString(), listed);
        // With the option given, a choice in the list could not take effect, so the list is
        // disabled.
        QCOMPARE(w.statusPanel->codePages()->isEnabled(), option.isEmpty());
        click(w.btnBIG5);
        QCOMPARE(w.wireCodePage().name(), afterBig5);
    }

    // Checking a code page loads its converter: only once the operator reaches the list, and a
    // page the system lacks leaves it then, the one in use staying whatever it is.
    void codePagesTheSystemLacksLeaveTheListWhenReached_data()
    {
        QTest::addColumn<bool>("byPopup");
        QTest::newRow("list opened") << true;
        QTest::newRow("focus moved to it") << false;
    }

    void codePagesTheSystemLacksLeaveTheListWhenReached()
    {
        QFETCH(bool, byPopup);
        QWidget window;
        StatusPanel panel(&window);
        // The page in use, CP936, comes after the missing one. Removing the missing entry shifts
        // its index down by one, so the selection is checked by its data and not by its position.
        panel.setCodePages({"CP1252", "NO-SUCH-PAGE", "CP936"}, "CP936", "CP1252");
        QComboBox *pages = panel.codePages();
        QCOMPARE(pages->count(), 4); // following the language, then the three
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Opening the list with the mouse and reaching it with Tab are separate paths in Qt; each
        // has to trigger the check on its own.
        if (byPopup) {
            pages->showPopup();
            pages->hidePopup();
        } else {
            window.activateWindow();
            pages->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(pages->hasFocus());
        }
        QTRY_COMPARE(pages->count(), 3);
        QCOMPARE(pages->findData("NO-SUCH-PAGE"), -1);
        // The entry carries the list's spelling, GBK, although the page was passed in as CP936.
        QCOMPARE(pages->currentData().toString(), QString("GBK"));
        // A later refill keeps it out.
        panel.setCodePages({"CP1252", "NO-SUCH-PAGE", "CP936"}, "CP1252", "CP1252");
        // The result of the check is remembered: the refill names the missing page again, and the
        // list is right at once, without being reached a second time.
        QCOMPARE(pages->count(), 3);
        QCOMPARE(pages->currentData().toString(), QString("windows-1252"));
    }

    // Two fonts, because the expected size is derived from font metrics. A width fixed for one
    // font would fail in the other.
    void codePageListSizedWithoutItsPopup_data()
    {
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        QTest::newRow("the status bar's type") << 12 << false;
        QTest::newRow("large and bold") << 23 << true;
    }

    void codePageListSizedWithoutItsPopup()
    {
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        QWidget window;
        StatusPanel panel(&window);
        QFont font = panel.font();
        font.setPixelSize(pixelSize);
        font.setBold(bold);
        panel.setFont(font);
        panel.setCodePages({"CP1252", "CP936", "CP950"}, "CP936", "CP1252");
        QComboBox *pages = panel.codePages();
        // As the toolkit sizes a list of ten characters and room for an icon, however long its
        // entries are.
        QComboBox toolkit;
        // A plain combo box with the same font and entries serves as the measure, so the test
        // holds for any style or platform without pixel values of its own.
        toolkit.setFont(pages->font());
        for (int i = 0; i < pages->count(); ++i)
            toolkit.addItem(pages->itemText(i));
        toolkit.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        toolkit.setMinimumContentsLength(10);
        QCOMPARE(pages->sizeHint(), toolkit.sizeHint());
        QCOMPARE(pages->minimumSizeHint(), toolkit.minimumSizeHint());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Looks for an existing popup view without asking pages->view(), which would create one.
        // Finding none shows that neither sizing nor showing the panel built it.
        QVERIFY(!pages->findChild<QAbstractItemView *>());
        pages->showPopup();
        QTRY_VERIFY(pages->view()->isVisible());
        pages->hidePopup();
        // The size must not change once the popup exists, or the status area would shift after the
        // first use of the list.
        QCOMPARE(pages->sizeHint(), toolkit.sizeHint());
    }

    void aCodePageChosenInTheStatusBarIsRemembered()
    {
        // The empty second argument means no code page option; with one, the list would be
        // disabled.
        WindowFixture f(R"({"LanguageFlag": "ChineseBIG5"})", QString());
        TfrmMain &w = *f.window;
        QComboBox *pages = w.statusPanel->codePages();
        QCOMPARE(pages->currentIndex(), 0);
        // In the caption language, Traditional Chinese here.
        QCOMPARE(pages->currentText(), QString::fromUtf8("隨語言切換（Big5）"));
        const int gbk = pages->findData("GBK");
        QVERIFY(gbk > 0);
        QCOMPARE(pages->itemText(gbk), QString::fromUtf8("GBK — 簡體中文"));
        QCOMPARE(pages->itemText(pages->findData("Big5")), QString::fromUtf8("Big5 — 繁體中文"));
        QCOMPARE(pages->itemText(pages->findData("windows-1252")),
                 QString::fromUtf8("windows-1252 — 西歐語言"));
        pages->setCurrentIndex(gbk);
        // activated is the signal for a choice made by a user, and setCurrentIndex() does not send
        // it, so the test sends it itself. That difference lets the window move the selection
        // without storing it as the operator's choice.
        Q_EMIT pages->activated(gbk);
        // Shown and stored with the same spelling.
        QCOMPARE(w.wireCodePage().name(), QString("GBK"));
        // Already in the file before the window closes, so the choice survives even if the program
        // does not end normally.
        QVERIFY(f.storedSettings().contains("\"CodePage\": \"GBK\""));
        click(w.btnEng); // a language switch no longer moves it
        QCOMPARE(w.wireCodePage().name(), QString("GBK"));
        QCOMPARE(pages->currentData().toString(), QString("GBK"));

        // The first entry gives the choice back to the language.
        click(w.btnBIG5);
        Q_EMIT pages->activated(0);
        // Big5 was picked just before, so giving the choice back takes effect at once and does not
        // wait for the next language switch. The empty string in the store stands for following
        // the language.
        QCOMPARE(w.wireCodePage().name(), QString("CP950"));
        QCOMPARE(pages->currentIndex(), 0);
        QVERIFY(f.storedSettings().contains("\"CodePage\": \"\""));
        click(w.btnGB);
        QCOMPARE(w.wireCodePage().name(), QString("CP936"));
        QCOMPARE(pages->currentText(), QString::fromUtf8("随语言切换（GBK）"));
        click(w.btnEng);
        QCOMPARE(pages->currentText(),
                 QString("Follow language (%1)")
                     .arg(codePageDisplayName(CodePage::systemAnsiCodePage())));
        // The index found at the start still holds: a language switch changes the wording of the
        // entries and not their order.
        QCOMPARE(pages->itemText(gbk), QString::fromUtf8("GBK — Simplified Chinese"));
    }

    void unencodableTextIsSentOnlyWhenTheOperatorAgrees_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("declined: nothing goes") << false;
        QTest::newRow("agreed: sent with ?") << true;
    }

    void unencodableTextIsSentOnlyWhenTheOperatorAgrees()
    {
        QFETCH(bool, answer);
        FakeController controller;
        WindowFixture f;
        TfrmMain &w = *f.window;
        QVERIFY(connectWindow(f, controller));
        // The recorder answers the question for the operator, since a real box would stop the
        // test.
        f.confirmation.answer = answer;
        w.edMessage->setText(QString::fromUtf8("Hi 门禁系"));
        click(w.btnMessage);
        // The question names the field, the characters, and a code page that carries them.
        QCOMPARE(f.confirmation.asked,
                 QStringList{QString::fromUtf8(
                     "Message: 3 characters not in windows-1252: 门 禁 系\n"
                     "They will show as ? on the reader. Send anyway?\n"
                     "GBK \u2014 Simplified Chinese carries them: choose it in the code page "
                     "list below the window.")});
        // Checked right after the click: declining leaves no action to wait for, and the status
        // line says that nothing went out.
        if (!answer)
            QCOMPARE(w.lblStatus->text(), QString("Nothing was sent"));
        QVERIFY(waitForIdle(f));
        // Gives bytes still under way time to arrive; without it the empty result of the declined
        // case would prove little.
        QTest::qWait(50);
        // Three characters become three question marks. With "Hi " that makes 6 bytes, and 122
        // fill bytes complete the 128.
        QCOMPARE(controller.received,
                 answer ? "RE1-00J1L4Hi ???" + QByteArray(122, '\x7f') : QByteArray());
        w.edMessage->setText("plain");
        click(w.btnMessage);
        // The count stays at the one question from before, so encodable text goes out without
        // asking.
        QCOMPARE(f.confirmation.asked.size(), 1); // nothing to ask
        QVERIFY(waitForIdle(f));
    }

    void everyButtonThatChangesStateWaitsForTheAction_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::newRow("before any connection") << false;
        QTest::newRow("connected") << true;
    }

    void everyButtonThatChangesStateWaitsForTheAction()
    {
        QFETCH(bool, connected);
        FakeController controller;
        WindowFixture f;
        TfrmMain &w = *f.window;
        if (connected)
            QVERIFY(connectWindow(f, controller));
        const QList<QPushButton *> all = {
            w.btnConnect, w.btnEng,      w.btnGB,         w.btnBIG5,    w.btnExit,
            w.btnTitle,   w.btnClrTitle, w.btnIcon,       w.btnInstall, w.btnClrInstall,
            w.btnMode,    w.btnMessage,  w.btnClrMessage, w.btnShow};
        QList<bool> before;
        for (QPushButton *b : all)
            before.append(b->isEnabled());
        // Clear title suits both rows: it works without a connection and its pause of 800 ms
        // leaves time to look at the buttons while it runs.
        click(w.btnClrTitle);
        for (QPushButton *b : all)
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName() + b->text()));
        QVERIFY(waitForIdle(f));
        // Every button returns to its own earlier state. Enabling all of them after the action
        // would offer commands without a connection.
        for (qsizetype i = 0; i < all.size(); ++i)
            QCOMPARE(all[i]->isEnabled(), before[i]);
        QCOMPARE(w.btnConnect->isEnabled(), !connected);
    }

    void aConnectionMadeDuringAnActionGetsNoneOfItsLines()
    {
        FakeController controller;
        WindowFixture f;
        TfrmMain &w = *f.window;
        w.edIP->setText("127.0.0.1");
        w.edPort->setText(QString::number(controller.port()));
        click(w.btnConnect);
        // The connection needs the event loop, which has not run since the first click, so this
        // action starts while there is no link.
        click(w.btnClrTitle); // before the connection is made
        QVERIFY(controller.waitForPeer());
        QTRY_VERIFY(w.btnConnect->isEnabled() == false && w.ActiveSocket);
        QVERIFY(w.isActionRunning()); // the connection came during the pause
        QVERIFY(waitForIdle(f));
        QTest::qWait(50);
        // An action belongs to the link it began with. This one began with none, so even its
        // second line, due after the connection came up, stays unsent. A lone mode line would
        // otherwise reach a controller that had never received the text before it.
        QCOMPARE(controller.received, QByteArray());
        QCOMPARE(f.errors.shown, QStringList());
    }

    void oneClickMakesOneConnectAttempt()
    {
        FakeController controller;
        WindowFixture f;
        QVERIFY(connectWindow(f, controller));
        // Leaves time for a second attempt to show up, which a click handled twice would cause.
        QTest::qWait(300);
        QCOMPARE(controller.connections, 1);
    }

    void windowWearsItsOwnIcon()
    {
        WindowFixture f;
        const QIcon icon = f.window->windowIcon();
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(16, 16)});
        QCOMPARE(icon.pixmap(16).toImage(), lanvor::windowIcon().pixmap(16).toImage());
    }

    void clearButtonsBeforeAnyConnection_data()
    {
        // An index and not a button, because the window does not exist when the table is filled.
        QTest::addColumn<int>("which");
        QTest::newRow("clear title") << 0;
        QTest::newRow("clear install") << 1;
        QTest::newRow("clear message") << 2;
    }

    void clearButtonsBeforeAnyConnection()
    {
        QFETCH(int, which);
        WindowFixture f;
        TfrmMain &w = *f.window;
        QPushButton *button =
            QList<QPushButton *>{w.btnClrTitle, w.btnClrInstall, w.btnClrMessage}[which];
        QElapsedTimer clock;
        clock.start();
        click(button);
        QVERIFY(waitForIdle(f));
        QCOMPARE(f.tone.played.size(), 1);
        QCOMPARE(f.errors.shown, QStringList());
        QVERIFY(w.ActiveSocket == nullptr);
        // The pause between the two lines is kept although neither is sent, so the beep comes no
        // sooner than it would with a connection.
        if (which == 0)
            QVERIFY(f.tone.played[0].atMs >= 800);
    }

    void iconUploadSendsNineLinesAndDrawsThePreview()
    {
        QTemporaryDir dir;
        QByteArray bitmap;
        for (int row = 0; row < 16; ++row)
            bitmap += "\x7f" + QByteArray(15, '\xff'); // leftmost column black
        QFile file(dir.filePath("left.ico"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(iconFile(bitmap));
        file.close();

        FakeController controller;
        WindowFixture f;
        TfrmMain &w = *f.window;
        QVERIFY(connectWindow(f, controller));
        w.cmbID->setCurrentIndex(1);
        w.cmbMode->setCurrentIndex(1);
        f.dialog.answer = file.fileName();
        f.tone.played.clear();
        controller.clock.restart();

        // How long the event loop ever goes without turning during the upload: reported here,
        // held to its target by scripts/bench.sh.
        QElapsedTimer sinceTick;
        // Each tick notes the time since the previous one. A tick due every 5 ms that comes late
        // shows how long something held up the event loop, and the largest gap is kept. The clock
        // starts before the ticker so that the first gap is measured as well.
        qint64 worstStall = 0;
        QTimer ticker;
        ticker.setInterval(5);
        connect(&ticker, &QTimer::timeout, &ticker,
                [&] { worstStall = std::max(worstStall, sinceTick.restart()); });
        sinceTick.start();
        ticker.start();

        click(w.btnIcon);
        // Nothing has been remembered yet, so the dialog starts in the current folder.
        QCOMPARE(f.dialog.startFolders, QStringList{QDir::currentPath()});
        QVERIFY(!w.designArea()->isEnabled());
        // There is no override cursor object when none is set, so the arrow is compared in its
        // place and the test fails with a readable value instead of a crash.
        QCOMPARE(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape()
                                                : Qt::ArrowCursor,
                 Qt::WaitCursor);
        // The fourth segment is due about four seconds in. Waiting for it proves that progress is
        // shown during the upload and not only at its end.
        QTRY_VERIFY_WITH_TIMEOUT(w.lblStatus->text().contains("segment 4 of 8"), 8000);
        QVERIFY(waitForIdle(f));
        ticker.stop();

        QCOMPARE(controller.chunks.size(), 9);
        QCOMPARE(controller.chunks[0].bytes, QByteArray("RE1-01J1L1"));
        // A segment is a ten-byte prefix and 64 hex digits, which are 32 bytes for a block of 16 x
        // 16 pixels. The 16 black pixels of the left column give two FF bytes, 16 bytes apart, so
        // a byte holds eight pixels of one column: first the upper half of the block, then the
        // lower.
        QCOMPARE(controller.chunks[1].bytes,
                 "RE1-01J1M0FF" + QByteArray(30, '0') + "FF" + QByteArray(30, '0'));
        qint64 worstPacing = 0;
        for (int i = 1; i < 9; ++i) {
            QCOMPARE(controller.chunks[i].bytes.size(), 74);
            // Line i is due i seconds after the first. Measuring from the first line and not from
            // the previous one makes small delays add up: 20 ms lost at each step would show as
            // 160 ms at the eighth segment.
            worstPacing = std::max(worstPacing, qAbs(controller.chunks[i].atMs -
                                                     controller.chunks[0].atMs - 1000 * i));
        }
        qInfo("icon upload: worst event-loop stall %lld ms, worst pacing error %lld ms", worstStall,
              worstPacing);
        QVERIFY2(worstPacing <= 50, qPrintable(QString::number(worstPacing)));
        QCOMPARE(f.tone.played.size(), 1);
        // The last segment goes at 8 seconds and is followed by a full second like the others, so
        // the beep comes no earlier than 9.
        QVERIFY(f.tone.played[0].atMs >= 9000);
        // Sent in "Text Title" mode, where the reader draws no icon: the status says so.
        const QString iconMode = caption(Caption::IconTextTitle, 0);
        QVERIFY2(w.lblStatus->text().startsWith("Title icon sent to 127.0.0.1:"),
                 qPrintable(w.lblStatus->text()));
        QVERIFY2(w.lblStatus->text().endsWith(
                     QString("; the reader shows icons only in the \"%1\" mode").arg(iconMode)),
                 qPrintable(w.lblStatus->text()));
        // The traffic log holds the mode and the eight segments, byte for byte.
        QCOMPARE(w.trafficRecorder()->rowCount(), 9);
        for (int i = 0; i < 9; ++i) {
            QCOMPARE(w.trafficRecorder()->entry(i).line, controller.chunks[i].bytes);
            QCOMPARE(w.trafficRecorder()->entry(i).command,
                     i == 0 ? Command::SetMode : Command::TitleIconSegment);
        }

        QVERIFY(w.designArea()->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        const QImage &preview = w.previewPicture();
        QCOMPARE(preview.size(), QSize(258, 36));
        // The preview shows each icon pixel as a 2 x 2 square from the top left corner. Column 0
        // therefore covers x 0 and 1 down to y 31, x 2 is already white, and the rest of the 258 x
        // 36 picture beyond 256 x 32 stays white.
        QCOMPARE(preview.pixelColor(0, 0), QColor(Qt::black));
        QCOMPARE(preview.pixelColor(1, 31), QColor(Qt::black));
        QCOMPARE(preview.pixelColor(2, 0), QColor(Qt::white));
        QCOMPARE(preview.pixelColor(257, 35), QColor(Qt::white));
    }

    void iconDialogCancelledOrFileMissing()
    {
        FakeController controller;
        WindowFixture f;
        TfrmMain &w = *f.window;
        QVERIFY(connectWindow(f, controller));
        f.tone.played.clear();

        // An empty optional is a cancelled dialog. Nothing may follow from it: no blocked
        // controls, no wait cursor, no mode line and no beep.
        f.dialog.answer.reset();
        click(w.btnIcon);
        QVERIFY(w.designArea()->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!w.isActionRunning());
        QTest::qWait(100);
        QCOMPARE(controller.received, QByteArray());
        QCOMPARE(f.tone.played.size(), 0);

        f.dialog.answer = QStringLiteral("/nonexistent/missing.ico");
        click(w.btnIcon);
        QVERIFY(waitForIdle(f));
        // With a file chosen that cannot be read, the action still starts: the mode line goes out
        // and the beep sounds, but no segment follows and the preview stays empty.
        QCOMPARE(controller.received, QByteArray("RE1-00J1L0"));
        QCOMPARE(f.tone.played.size(), 1);
        QCOMPARE(f.errors.shown, QStringList());
        QVERIFY(w.previewPicture().isNull());
        QVERIFY(w.designArea()->isEnabled());
    }

    // The icon dialog opens where the operator last chose a file, while that folder exists.
    void iconDialogStartsInTheFolderUsedLast()
    {
        QTemporaryDir icons;
        FakeController controller;
        WindowFixture f;
        TfrmMain &w = *f.window;
        QVERIFY(connectWindow(f, controller));

        f.dialog.answer.reset(); // cancelled: nothing to remember
        click(w.btnIcon);
        f.dialog.answer = icons.filePath("missing.ico");
        click(w.btnIcon);
        QVERIFY(waitForIdle(f));
        click(w.btnIcon);
        QVERIFY(waitForIdle(f));
        // The folder is stored when the file is chosen, without waiting for Exit, and even though
        // that file does not exist.
        QCOMPARE(QJsonDocument::fromJson(f.storedSettings())["IconFolder"].toString(),
                 icons.path());
        // Removes the remembered folder, so that the last opening has to fall back to the current
        // one.
        QVERIFY(icons.remove());
        f.dialog.answer.reset();
        click(w.btnIcon);
        // The four openings in order: nothing remembered, still nothing after a cancelled dialog,
        // the folder just used, and the current folder again once the remembered one is gone.
        QCOMPARE(f.dialog.startFolders, (QStringList{QDir::currentPath(), QDir::currentPath(),
                                                     icons.path(), QDir::currentPath()}));
    }

    // An operator whose settings cannot be saved hears it once, before the first connect.
    void settingsThatCannotBeSavedAreSaidOnce()
    {
        FakeController controller;
        WindowFixture f({}, QStringLiteral("CP1252"), false);
        TfrmMain &w = *f.window;
        // Shown from the start in place of "Not connected", and it names the file, so the operator
        // can do something about it before typing in settings.
        QCOMPARE(w.lblStatus->text(),
                 QString("Settings will not be saved: %1 cannot be written").arg(f.settingsPath));
        QVERIFY(connectWindow(f, controller));
        QVERIFY(!w.lblStatus->text().contains("Settings"));
        click(w.btnConnect); // Connect again: the old link closes, the note stays gone
        QTRY_VERIFY(w.btnMode->isEnabled());
        QVERIFY(!w.lblStatus->text().contains("Settings"));

        // The counterpart with a store that can be written: the note must not appear there.
        WindowFixture savable;
        QCOMPARE(savable.window->lblStatus->text(), QString("Not connected"));
    }

    // A store the operator may read but not write is still read: the window starts with what
    // it holds, and says once that nothing will be saved.
    void aStoreThatCannotBeWrittenIsReadAndSaidOnce()
    {
        WindowFixture f(R"({"IDNo": 42, "MDNo": 6, "ModeNo": 1, "Title": "Gate"})");
        // The fixture was only needed to write the store. Its window goes before the permissions
        // change, so the one built below is the only one to meet the read-only file.
        f.window.reset();
        // Readable and not writable, in a folder not writable either; root reads it as another
        // user, to whom the bits apply.
        storefixture::setPermissions(f.folder.path(), 0555);
        storefixture::setPermissions(f.settingsPath, 0444);
        WindowServices services;
        services.errors = &f.errors;
        services.tone = &f.tone;
        services.iconDialog = &f.dialog;
        services.confirmation = &f.confirmation;
        services.iconSaveDialog = &f.saveDialog;
        services.settingsPath = f.settingsPath;
        services.codePage = QStringLiteral("CP1252");
        {
            // The other identity covers only the construction of the window, during which the
            // store is read and tested for writing. It ends with this block, so the rights are
            // back when the folder is made writable again.
            storefixture::AsOperator asOperator;
            if (!asOperator.ok())
                QSKIP("running as root without the right to act as another user");
            f.window = std::make_unique<TfrmMain>(services);
        }
        storefixture::setPermissions(f.folder.path(), 0755); // so that the folder can go
        TfrmMain &w = *f.window;
        w.show();
        QCOMPARE(w.cmbID->currentText(), QString("42"));
        QCOMPARE(w.cmbMD->currentText(), QString("6"));
        QCOMPARE(w.edTitle->text(), QString("Gate"));
        QCOMPARE(w.lblStatus->text(),
                 QString("Settings will not be saved: %1 cannot be written").arg(f.settingsPath));
    }

    void peerClosingMidUploadEndsIt()
    {
        FakeController controller;
        WindowFixture f;
        TfrmMain &w = *f.window;
        QVERIFY(connectWindow(f, controller));
        f.tone.played.clear();
        f.dialog.answer = f.folder.filePath("blank.ico");
        QFile blank(*f.dialog.answer);
        QVERIFY(blank.open(QIODevice::WriteOnly));
        blank.write(titleIconFile(TitleIcon()));
        blank.close();
        click(w.btnIcon);
        // Ten bytes of mode line and the first segment of 74: the upload is under way, with seven
        // segments still to come.
        QVERIFY(controller.waitForBytes(10 + 74, 5000));
        controller.closePeer();
        // The remaining segments would take about seven seconds, so being idle within three means
        // the upload was broken off.
        QVERIFY(waitForIdle(f, 3000));
        // One box only, although several segments were left. Contrast an idle link, where a close
        // by the controller is no error.
        QCOMPARE(
            f.errors.shown,
            QStringList{"Windows socket error: An existing connection was forcibly closed by the "
                        "remote host (10054), on API 'send'"});
        QVERIFY(w.designArea()->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(w.btnConnect->isEnabled());
        // Longer than the second between two segments, so a timer left running would show itself
        // by another line or by the final beep.
        QTest::qWait(1200);
        QCOMPARE(f.tone.played.size(), 0);
        QCOMPARE(controller.received.size(), 10 + 74);
    }

    void peerResetDuringTitlePause()
    {
        FakeController controller;
        WindowFixture f;
        TfrmMain &w = *f.window;
        QVERIFY(connectWindow(f, controller));
        f.tone.played.clear();
        click(w.btnTitle);
        // The title line of 10 + 16 bytes has arrived and the mode line is a second away, so the
        // reset falls into the pause.
        QVERIFY(controller.waitForBytes(26));
        controller.resetPeer();
        QVERIFY(waitForIdle(f, 3000));
        QCOMPARE(f.errors.shown, QStringList{"Asynchronous socket error 10054."});
        QVERIFY(w.btnConnect->isEnabled());
        QTest::qWait(1200);
        // No beep, since it would tell the operator that the title had been sent completely.
        QCOMPARE(f.tone.played.size(), 0);
    }

    void exitAndCloseSaveTerminationDoesNot()
    {
        {
            WindowFixture f;
            f.window->edTitle->setText("Lobby");
            f.window->terminate();
            QVERIFY(!f.window->isVisible());
            // Empty because the store was never written: terminate() closes the window but drops
            // the changes.
            QCOMPARE(f.storedSettings(), QByteArray());
        }
        WindowFixture f;
        f.window->edTitle->setText("Lobby");
        f.window->cmbMD->setCurrentIndex(4);
        click(f.window->btnExit);
        QVERIFY(!f.window->isVisible());
        const QByteArray stored = f.storedSettings();
        QVERIFY(stored.contains("\"Title\": \"Lobby\""));
        QVERIFY(stored.contains("\"MDNo\": 4"));
        // The language is stored once the operator picks one. Until then the key stays out of the
        // file, even when all other settings are saved.
        QVERIFY(!stored.contains("LanguageFlag"));
    }

    // Stores of several shapes, with what the window shows and what Exit writes back. Together the
    // rows fix the defaults, the values that are kept when a neighbour has the wrong type, and
    // what happens to numbers outside a list.
    void storedSettingsShapeTheWindow_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("shown");     // edIP, cmbID, cmbMD, cmbMode, edTitle, caption
        QTest::addColumn<QStringList>("afterExit"); // fragments of the store after Exit

        QTest::newRow("no store") << QByteArray() << QStringList{"127.0.0.1", "00",    "1",
                                                                 "No Title",  "ORVEN", "&Exit"}
                                  << QStringList{R"("IDNo": 0)", R"("MDNo": 1)", R"("ModeNo": 0)"};
        // A missing reader number means 0 once there is a store, whereas without any store it is
        // 1, as in the row above.
        QTest::newRow("only LanguageFlag")
            << QByteArray(R"({"LanguageFlag": "ChineseBIG5"})")
            << QStringList{"127.0.0.1", "00",
                           "0",         QString::fromUtf8("無標題"),
                           "ORVEN",     QString::fromUtf8("結束(&E)")}
            << QStringList{R"("MDNo": 0)", R"("LanguageFlag": "ChineseBIG5")"};
        // The string where a number belongs spoils more than itself: the host is still taken, but
        // the valid reader number 4 and the title give way to the defaults, and Exit then stores
        // reader 1.
        QTest::newRow("IDNo as a string")
            << QByteArray(R"({"RemoteHost": "10.0.0.9", "IDNo": "7", "MDNo": 4, "Title": "Lobby"})")
            << QStringList{"10.0.0.9", "00", "1", "No Title", "ORVEN", "&Exit"}
            << QStringList{R"("RemoteHost": "10.0.0.9")", R"("MDNo": 1)"};
        // Here the wrong type is in the language: the controller number and the title are kept,
        // while the mode falls back from 2 to 0.
        QTest::newRow("LanguageFlag as an integer")
            << QByteArray(R"({"IDNo": 7, "ModeNo": 2, "Title": "Lobby", "LanguageFlag": 1})")
            << QStringList{"127.0.0.1", "07", "0", "No Title", "Lobby", "&Exit"}
            << QStringList{R"("IDNo": 7)", R"("ModeNo": 0)"};
        // A number past the end of its list selects nothing, so the list shows an empty text. Exit
        // writes that back as -1, not as the number that was read.
        QTest::newRow("MDNo 9 and ModeNo 3 have no selection")
            << QByteArray(R"({"MDNo": 9, "ModeNo": 3})")
            << QStringList{"127.0.0.1", "00", "", "", "ORVEN", "&Exit"}
            << QStringList{R"("MDNo": -1)", R"("ModeNo": -1)"};
        // A host stored as empty stays empty and is not replaced by the default. The title of 31
        // characters is shown and saved again in full, although only 16 bytes fit on the wire.
        QTest::newRow("empty RemoteHost, long title")
            << QByteArray(R"({"RemoteHost": "", "Title": "A title far longer than sixteen"})")
            << QStringList{"", "00", "0", "No Title", "A title far longer than sixteen", "&Exit"}
            << QStringList{R"("RemoteHost": "")", R"("Title": "A title far longer than sixteen")"};
        QTest::newRow("not a store")
            << QByteArray("\x00garbage{")
            << QStringList{"127.0.0.1", "00", "1", "No Title", "ORVEN", "&Exit"}
            << QStringList{R"("IDNo": 0)"};
    }

    void storedSettingsShapeTheWindow()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, afterExit);
        WindowFixture f(stored);
        TfrmMain &w = *f.window;
        QCOMPARE(w.edIP->text(), shown[0]);
        QCOMPARE(w.cmbID->currentText(), shown[1]);
        QCOMPARE(w.cmbMD->currentText(), shown[2]);
        QCOMPARE(w.cmbMode->currentText(), shown[3]);
        QCOMPARE(w.edTitle->text(), shown[4]);
        QCOMPARE(w.btnExit->text(), shown[5]);
        click(w.btnExit);
        const QByteArray after = f.storedSettings();
        // Looks for fragments, since the rest of the file does not matter to the row; the whole
        // store is printed when one is missing.
        for (const QString &fragment : afterExit)
            QVERIFY2(after.contains(fragment.toUtf8()), after.constData());
    }

    void languageButtonsSwitchCaptionsAndKeepTheMode_data()
    {
        QTest::addColumn<int>("picked");
        QTest::newRow("no title") << 0;
        QTest::newRow("text title") << 1;
        QTest::newRow("text and icon title") << 2;
    }

    void languageButtonsSwitchCaptionsAndKeepTheMode()
    {
        QFETCH(int, picked);
        WindowFixture f("{\"ModeNo\": 2}");
        TfrmMain &w = *f.window;
        QCOMPARE(w.cmbMode->currentIndex(), 2); // the remembered mode, at start-up
        // A language switch gives the mode list new texts. The selection is kept by position,
        // because the text selected before no longer exists in the new language.
        w.cmbMode->setCurrentIndex(picked);
        click(w.btnGB);
        QCOMPARE(w.windowTitle(), QString::fromUtf8("门禁系统ZEPHW6设定程式 V1.00"));
        QCOMPARE(w.btnExit->text(), QString::fromUtf8("结束(&E)"));
        QCOMPARE(w.cmbMode->currentIndex(), picked);
        QCOMPARE(w.cmbMode->itemText(2), QString::fromUtf8("图文标题"));
        // Written on the press of the button, without Exit.
        QVERIFY(f.storedSettings().contains("\"LanguageFlag\": \"ChineseGB\""));
        click(w.btnBIG5);
        QCOMPARE(w.lblMD->text(), QString::fromUtf8("讀卡機ID:"));
        QCOMPARE(w.cmbMode->currentIndex(), picked);
        click(w.btnEng);
        QCOMPARE(w.btnShow->text(), QString("&Show Message"));
        QCOMPARE(w.cmbMode->currentIndex(), picked);
        QVERIFY(f.storedSettings().contains("\"LanguageFlag\": \"English\""));
    }

    void editingTheAddressWhileConnectedSwitchesControllers()
    {
        FakeController first;
        FakeController second;
        WindowFixture f;
        TfrmMain &w = *f.window;
        QVERIFY(connectWindow(f, first));
        QVERIFY(!w.btnConnect->isEnabled());
        // Typing over a selection replaces it, so the field passes through shorter port numbers on
        // the way to the new one, as it does for an operator.
        w.edPort->selectAll();
        QTest::keyClicks(w.edPort, QString::number(second.port()));
        // Connect comes back as soon as the fields differ from the connected address, without
        // closing the old link first.
        QVERIFY(w.btnConnect->isEnabled());
        click(w.btnConnect);
        QVERIFY(second.waitForPeer());
        QTRY_VERIFY(w.btnMode->isEnabled());
        QVERIFY(!w.btnConnect->isEnabled());
        QTRY_VERIFY(first.peer->state() != QAbstractSocket::ConnectedState ||
                    first.peer->bytesAvailable() == 0); // the first link was closed
        click(w.btnMode);
        QVERIFY(second.waitForBytes(10));
        QTest::qWait(50);
        // The first controller got no byte before, during or after the switch; the mode line went
        // to the new link alone.
        QCOMPARE(first.received, QByteArray());
        QCOMPARE(f.errors.shown, QStringList());
    }

    // While the fields name another controller, nothing goes anywhere: not to the old one under
    // the new one's name. The connected address is always in sight.
    void fieldsNamingAnotherControllerSendNothing()
    {
        FakeController first;
        FakeController second;
        WindowFixture f;
        TfrmMain &w = *f.window;
        const QString designed = caption(Caption::WindowCaption, 0);
        QCOMPARE(w.windowTitle(), designed);
        QVERIFY(connectWindow(f, first));
        const QString connected = QString("127.0.0.1:%1").arg(first.port());
        QCOMPARE(w.windowTitle(), designed + QString::fromUtf8(" — ") + connected);
        // Nine buttons: with a connection present, the clear buttons must be blocked as well,
        // although they may be pressed when there is none.
        const QList<QPushButton *> sending = commandButtons(w)
                                             << w.btnClrTitle << w.btnClrInstall << w.btnClrMessage;

        w.edPort->selectAll();
        QTest::keyClicks(w.edPort, QString::number(second.port()));
        for (QPushButton *b : sending)
            QVERIFY2(!b->isEnabled(), qPrintable(b->text()));
        QVERIFY(w.btnConnect->isEnabled());
        QCOMPARE(w.lblStatus->text(), QString("Connected to %1; press Connect for 127.0.0.1:%2")
                                          .arg(connected)
                                          .arg(second.port()));
        // The title goes on naming the controller that is really connected, not the one being
        // typed.
        QCOMPARE(w.windowTitle(), designed + QString::fromUtf8(" — ") + connected);
        w.edIP->setText("127.0.0.2");
        QCOMPARE(w.lblStatus->text(), QString("Connected to %1; press Connect for 127.0.0.2:%2")
                                          .arg(connected)
                                          .arg(second.port()));
        // Enter on a disabled button does nothing either.
        w.btnMessage->setFocus();
        QTest::keyClick(w.btnMessage, Qt::Key_Return);
        QVERIFY(!w.isActionRunning());

        // The same address again, the port in another spelling: sending is back.
        w.edIP->setText("127.0.0.1");
        // A dollar sign marks a hexadecimal number, so 5001 may be typed as $1389. The address is
        // compared by value: the text differs but the port is the same, and sending is allowed
        // again. Four hex digits and the sign just fit the field's five characters.
        w.edPort->setText(QString("$%1").arg(first.port(), 0, 16));
        for (QPushButton *b : sending)
            QVERIFY2(b->isEnabled(), qPrintable(b->text()));
        QVERIFY(!w.btnConnect->isEnabled());
        QCOMPARE(w.lblStatus->text(), QString("Connected to %1").arg(connected));
        click(w.btnMode);
        QVERIFY(first.waitForBytes(10));
        QVERIFY(waitForIdle(f));
        // The mode line is the first and only thing the old controller got.
        QCOMPARE(first.received, QByteArray("RE1-00J1L0"));
        QVERIFY(!second.peer);
        QVERIFY(QRegularExpression(
                    QString("^Mode sent to %1 00/1, ").arg(QRegularExpression::escape(connected)))
                    .match(w.lblStatus->text())
                    .hasMatch());

        first.closePeer();
        // Once the link is closed the title must no longer name an address.
        QTRY_COMPARE(w.windowTitle(), designed);
    }

    // Connect going grey must not hand the focus to the next tab stop, a language button, where
    // the next Enter would switch the language.
    void focusAfterConnectGoesToTheControllerList_data()
    {
        QTest::addColumn<bool>("enterInPortField");
        QTest::newRow("Enter in the port field") << true;
        QTest::newRow("Enter on Connect") << false;
    }

    void focusAfterConnectGoesToTheControllerList()
    {
        QFETCH(bool, enterInPortField);
        FakeController controller;
        // Starting in Chinese makes an unwanted press of the English button visible, as it would
        // change the language.
        WindowFixture f(R"({"LanguageFlag": "ChineseGB"})");
        TfrmMain &w = *f.window;
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.edPort->setText(QString::number(controller.port()));
        // Enter in the port field also connects, so both ways lead to the same focus.
        QWidget *pressed = enterInPortField ? static_cast<QWidget *>(w.edPort) : w.btnConnect;
        pressed->setFocus();
        QTest::keyClick(pressed, Qt::Key_Return);
        QVERIFY(controller.waitForPeer());
        QTRY_VERIFY(w.btnMode->isEnabled());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.cmbID));
        // Impatient extra presses of Enter go to whatever has the focus. On the controller list
        // they do nothing; on a language button they would switch and store another language.
        for (int i = 0; i < 2; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(w.LanguageIndex, 1);
        QVERIFY(f.storedSettings().contains("ChineseGB"));
    }

    void iconDialogOpensOnIconsAndPicturesTogether()
    {
        const QStringList filters = DesktopIconFileDialog::iconFileFilter().split(";;");
        // A file dialog starts on the first filter, so icons and pictures must be together in that
        // one for the operator to see both without switching.
        QVERIFY(filters.size() > 1);
        for (const char *pattern : {"*.ico", "*.png", "*.bmp", "*.gif", "*.jpg", "*.svg"})
            QVERIFY2(filters.first().contains(QLatin1String(pattern)), pattern);
    }

    void fieldsForSiteNetworks()
    {
        WindowFixture f;
        TfrmMain &w = *f.window;
        // 240 letters and the 13 characters of the ending make 253, the longest a host name may be
        // in text form. The two extra letters must be refused.
        const QString longName = QString(240, QLatin1Char('a')) + ".example.site";
        w.edIP->clear();
        QTest::keyClicks(w.edIP, longName + "zz");
        QCOMPARE(w.edIP->text(), longName); // 253 characters
        QCOMPARE(w.cmbID->maxVisibleItems(), 20);
        QCOMPARE(w.btnClrTitle->toolTip(), QString("Clear title"));
        QCOMPARE(w.btnClrInstall->toolTip(), QString("Clear installation text"));
        QCOMPARE(w.btnClrMessage->toolTip(), QString("Clear message"));
    }

    void enterPressesTheFocusedButtonAndFocusComesBack()
    {
        FakeController controller;
        WindowFixture f;
        TfrmMain &w = *f.window;
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY(connectWindow(f, controller));
        w.btnMessage->setFocus();
        QTest::keyClick(w.btnMessage, Qt::Key_Return);
        QVERIFY(controller.waitForBytes(138));
        QVERIFY(waitForIdle(f));
        // The button is disabled while its action runs and loses the focus by that. Without
        // handing it back, the next Enter would press some other button.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.btnMessage));
        // The keypad's Enter is a different key code from Return, so it is tested separately. The
        // second message brings the total to twice 138 bytes, the ten-byte prefix and 128 bytes of
        // text.
        QTest::keyClick(w.btnMessage, Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(controller.waitForBytes(2 * 138));
        QVERIFY(waitForIdle(f));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.btnMessage));
    }

    void englishButtonGreysOutWhenDisabled()
    {
        WindowFixture f;
        TfrmMain &w = *f.window;
        const QPalette palette = w.btnEng->palette();
        QCOMPARE(palette.color(QPalette::Active, QPalette::ButtonText), QColor(Qt::red));
        // A colour set for the whole palette would stay red on a disabled button and make it look
        // usable.
        QVERIFY(palette.color(QPalette::Disabled, QPalette::ButtonText) != QColor(Qt::red));
    }

    void closingFromTheTitleBarSavesLikeExit()
    {
        FakeController controller;
        WindowFixture f;
        TfrmMain &w = *f.window;
        QVERIFY(connectWindow(f, controller));
        w.edTitle->setText("Lobby");
        click(w.btnTitle); // an action in its pause
        QVERIFY(controller.waitForBytes(26));
        // Closing through the native window takes the path of a request from the desktop and not
        // that of the Exit button; both must save.
        w.windowHandle()->close(); // as the window manager's close box or Alt+F4 does
        QVERIFY(!w.isVisible());
        QVERIFY(!w.isActionRunning());
        QVERIFY(f.storedSettings().contains("\"Title\": \"Lobby\""));
        // Longer than the one-second pause of the title action, so its mode line would have
        // arrived by now had the pause outlived the window.
        QTest::qWait(1200);
        QCOMPARE(controller.received.size(), 26); // nothing after the line in flight
        QCOMPARE(f.errors.shown, QStringList());
    }

    void errorBoxLooksAsDesigned()
    {
        WindowFixture f;
        MessageBoxErrorDisplay display(nullptr);
        display.setOwner(f.window.get());
        // showError() returns without waiting for the operator, which is why both errors can be
        // reported before the first box is even looked at.
        display.showError("Asynchronous socket error 10061",
                          "Could not connect to 10.0.0.5:5001: the connection was refused.");
        display.showError("second");
        QMessageBox *box = nullptr;
        // The box opens from the event loop and is modal, so it is found as the application's
        // active modal widget. The extra parentheses keep the assignment apart from a comparison.
        QTRY_VERIFY((box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())));
        QCOMPARE(box->parentWidget(), f.window.get()); // centred over the window
        QCOMPARE(box->windowTitle(), QString("Lanvor Sample for RMV2"));
        // The box adds the full stop that the reported text lacks.
        QCOMPARE(box->text(), QString("Asynchronous socket error 10061."));
        QCOMPARE(box->informativeText(),
                 QString("Could not connect to 10.0.0.5:5001: the connection was refused."));
        // Wide enough that the title bar shows the whole title.
        QVERIFY(box->width() >
                QFontMetrics(box->font()).horizontalAdvance(box->windowTitle()) + 80);
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
        // Clicking the button, as the operator does, is what releases the queue for the second
        // error.
        box->button(QMessageBox::Ok)->click();
        // The next error waits for the first box and then shows.
        QTRY_VERIFY((box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) &&
                    box->text() == "second.");
        // The last box is closed too, so that no modal window stays open when the test ends.
        box->button(QMessageBox::Ok)->click();
    }
};

// Creates a QApplication, which widgets need, and runs the class above. The class is declared in a
// source file, so its generated meta-object code has to be included at the end; without it the
// slots would be missing and the program would not link.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
