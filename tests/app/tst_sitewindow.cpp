// The Site window, headless, against loopback controllers: the table and its marks, a bad
// file's errors, a door picked into the main window, applies with their record, Cancel, and a
// manual send recorded for a door of the open site.

#include "windowfixture.h"

#include "app/site/siteapply.h"
#include "app/site/sitedoormodel.h"
#include "app/site/sitewindow.h"
#include "app/statuspanel.h"
#include "dispatch/sitestate.h"
#include "dispatch/trafficrecorder.h"
#include "protocol/codepage.h"
#include "protocol/commandline.h"
#include "widgets/displayview.h"

#include "../common/fakecontroller.h"
#include "../common/senderprocess.h"
#include "../common/sitefixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

using namespace lanvor;

namespace {

// A fixed UTC moment stamped on the seeded records. A test that reads it back from the table
// converts it with toLocalTime first, so the comparison holds in whatever time zone the machine
// runs.
const QDateTime Earlier(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);

// Puts the bytes as given under the temporary folder and returns the full path. A failed open or a
// short write ends the whole run through qFatal, so callers use the path without checking it. The
// QFile closes on return, which flushes the bytes before a window reads them.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// "title=Hall,message=?" as a reader's record: ? unknown.
SiteReaderState recordOf(const QString &door, const QString &fields, const QString &result = "ok")
{
    // Builds a record by matching each "name=value" item against siteFieldName, so
    // "mode=1,title=Hall,message=?" yields mode "1", title "Hall" and an unknown message with an
    // empty value. Fields not mentioned stay as a new SiteReaderState has them, which the window
    // reads as never sent.
    SiteReaderState state;
    state.door = door;
    state.result = result;
    state.when = Earlier;
    // Items are split at commas before anything else, so a value here cannot contain one. Inside
    // an item the value is everything after the first "=", and later "=" signs stay part of it. A
    // name that matches no field adds nothing to the record.
    for (const QString &item : fields.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = item.section(QLatin1Char('='), 0, 0);
        const QString value = item.section(QLatin1Char('='), 1);
        for (int f = 0; f < SiteFieldCount; ++f) {
            if (siteFieldName(SiteField(f)) == name)
                state.fields[f] =
                    SiteFieldState{value == "?" ? QString() : value, value == "?", Earlier};
        }
    }
    return state;
}

// Handed to SiteWindow as a callable, not as a value, so the window asks for its options itself. A
// fixed code page keeps the planned bytes the same whatever the language of the machine.
SiteOpenOptions cp1252()
{
    SiteOpenOptions options;
    options.wireCodePage = QStringLiteral("CP1252");
    return options;
}

// The window is shown because child widgets report isVisible() only under a visible parent, and
// several tests check that. It keeps the traffic pointer's target in use, so the recorder has to
// be declared before the window and thus destroyed after it. The unique_ptr lets a test destroy
// the window in the middle of an apply.
std::unique_ptr<SiteWindow> siteWindow(TrafficRecorder *traffic)
{
    auto window = std::make_unique<SiteWindow>(traffic, cp1252);
    window->show();
    return window;
}

// Takes the door's row in the source model, which is its index in the session. Filtering and
// sorting happen in the proxy and therefore never change what these arguments mean. The int result
// is compared with int(Mark::...).
int mark(const SiteWindow &w, int door, int column)
{
    return w.model()->index(door, column).data(SiteDoorModel::MarkRole).toInt();
}

// The displayed text of a cell, addressed like mark() by the door's index in the session and not
// by the row on screen.
QString cell(const SiteWindow &w, int door, int column)
{
    return w.model()->index(door, column).data().toString();
}

// Every line an apply of the door would send now, in order.
QByteArray planned(const SiteSession &session, int door)
{
    // Joins the lines' bytes and drops their pauses, which gives what a FakeController should have
    // in received. It has to be called before the apply: once the record says the door is set, the
    // same plan comes back empty.
    QByteArray bytes;
    for (const PlannedLine &line : session.plan(door, false, true).plan.lines)
        bytes += line.bytes;
    return bytes;
}

// Opens site in w and starts applying what changed: the first line, once controller has it;
// empty when it never came.
QByteArray startApplying(SiteWindow &w, const QString &site, FakeController &controller)
{
    // An empty result covers two cases, a file that did not open and a line that did not arrive,
    // so callers check isEmpty() before they go on.
    if (!w.openSite(site))
        return {};
    // The bytes are copied before the apply starts, since the plan changes with the record. Door 0
    // needs at least one line to send, because first() on an empty list is not allowed. Callers
    // leave the pace scale alone, so the pause after a title keeps its full length and there is
    // time to act inside it.
    const QByteArray firstLine = w.session().plan(0, false, true).plan.lines.first().bytes;
    w.applyChanged();
    return controller.waitForBytes(firstLine.size()) ? firstLine : QByteArray();
}

// Runs the event loop while it waits, which lets the apply go on. It returns true at once when
// nothing is running, so by itself it does not prove that an apply ever started.
bool waitForApply(SiteWindow &w, int timeoutMs = 20000)
{
    return QTest::qWaitFor([&] { return !w.isApplying(); }, timeoutMs);
}

// As editors save: a new file renamed over the old one.
void saveAsAnEditorDoes(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file beside the target, and commit() renames it over the old
    // one. Without the commit the old file would stay as it was. A watch on the site therefore has
    // to cope with the file being replaced, not just rewritten.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        qFatal("cannot save %s", qPrintable(path));
}

QString currentDoorName(const SiteWindow &w)
{
    // A name and not an index, because an edit of the file can move a door to another row. No
    // current door is a negative index and gives an empty string.
    const int door = w.currentDoor();
    return door >= 0 ? w.session().doors()[door].name : QString();
}

using Mark = SiteDoorModel::Mark;

} // namespace

// QTest calls each private slot as a test, and a slot ending in _data supplies the rows for the
// test of the same name. Most tests write a site file into a temporary folder, seed its record if
// they need one, open the window, take the planned bytes and then compare them with what the fake
// controllers received. The record on disk and the marks in the table are checked after that.
// Those that use WindowFixture go through the main window instead and reach the Site window from
// there.
class TestSiteWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Icon cells that lead out of the site's folder are read only when the operator says so,
    // asked once for all of them; saying no opens nothing.
    void iconsOutsideTheFolderAreReadOnlyWhenAllowed_data()
    {
        QTest::addColumn<bool>("allow");
        QTest::newRow("allowed") << true;
        QTest::newRow("refused") << false;
    }

    void iconsOutsideTheFolderAreReadOnlyWhenAllowed()
    {
        // The flag is both the scripted answer and the expected outcome: true leaves an open
        // session, one siteOpened signal and 3 rows, false leaves a closed session, no signal and
        // 0 rows.
        QFETCH(bool, allow);
        QTemporaryDir top;
        // Two sibling folders, so that "../other" really leads out of the folder that holds
        // site.csv.
        QVERIFY(QDir(top.path()).mkpath("site") && QDir(top.path()).mkpath("other"));
        QFile logo(top.filePath("other/logo.ico"));
        QVERIFY(logo.open(QIODevice::WriteOnly));
        logo.write(titleIconFile(TitleIcon{}));
        logo.close();
        // link.ico lies inside the site's folder by name and leads out only through its target, so
        // a check of the path's text alone would miss it.
        QVERIFY(QFile::link(logo.fileName(), top.filePath("site/link.ico")));
        const QString site = top.filePath("site/site.csv");
        QFile file(site);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Three icon cells name two files, one by a relative path and one through the link that
        // two doors share. A single question has to cover them all, in the order of the rows.
        file.write("door,host,controller,reader,mode,icon\n"
                   "Hall,10.0.0.5,1,1,2,../other/logo.ico\n"
                   "Yard,10.0.0.5,1,2,2,link.ico\n"
                   "Gate,10.0.0.5,1,3,2,link.ico\n");
        file.close();

        // Declared before the window because the options keep a pointer to it, and the window
        // calls the lambda whenever it needs options.
        ScriptedConfirmation confirmation;
        confirmation.answer = allow;
        TrafficRecorder traffic;
        SiteWindow w(&traffic, [&confirmation] {
            SiteOpenOptions options = cp1252();
            options.confirmation = &confirmation;
            return options;
        });
        // Attached before openSite, since a signal sent during the call would otherwise be missed.
        QSignalSpy opened(&w, &SiteWindow::siteOpened);
        QCOMPARE(w.openSite(site), allow);
        QCOMPARE(confirmation.asked.size(), 1);
        QVERIFY(confirmation.asked[0].contains("../other/logo.ico\nlink.ico\n"));
        QCOMPARE(w.session().isOpen(), allow);
        QCOMPARE(opened.size(), allow ? 1 : 0);
        QCOMPARE(w.model()->rowCount(), allow ? 3 : 0);

        // Without anyone to ask, nothing outside is read.
        SiteWindow unasked(&traffic, cp1252);
        QVERIFY(!unasked.openSite(site));
        QVERIFY(!unasked.session().isOpen());
    }

    void openingFillsTheTableAndMarksWhatPlanSends()
    {
        QTemporaryDir dir;
        TitleIcon icon;
        // The first index is the row and the second the column, so this one black pixel is looked
        // for further down at x 5, y 3. titleIconFromPixels then rebuilds the whole icon from the
        // pixels before it is written as a file.
        icon.TitleIconPixels[3][5] = 1;
        icon = titleIconFromPixels(icon.TitleIconPixels);
        writeFile(dir, "logo.ico", titleIconFile(icon));
        const QString site =
            writeFile(dir, "site.csv",
                      "door,host,controller,reader,mode,title,install,message,icon\n"
                      "Hall,10.0.0.5,1,1,1,Hall,,Hi,\n"
                      "Lobby,10.0.0.5,1,2,1,Lobby,Gate,-,\n"
                      "Yard,10.0.0.6,2,0,2,Yard,,,logo.ico\n"
                      "Back,10.0.0.6,2,1,,,,Closed,\n");
        const QString statePath = defaultStatePath(site);
        // Hall as the file wants; Lobby's title changed and its message unknown; Yard never sent;
        // Back's message cleared since.
        QVERIFY(storeReaderState(statePath, "10.0.0.5:5001/01/1",
                                 recordOf("Hall", "mode=1,title=Hall,message=Hi"))
                    .isEmpty());
        QVERIFY(storeReaderState(
                    statePath, "10.0.0.5:5001/01/2",
                    recordOf("Lobby", "mode=1,title=Hall,install=Gate,message=?", "failed"))
                    .isEmpty());
        QVERIFY(storeReaderState(statePath, "10.0.0.6:5001/02/1", recordOf("Back", "message=Open"))
                    .isEmpty());

        TrafficRecorder traffic;
        auto w = siteWindow(&traffic);
        QVERIFY(w->openSite(site));
        QCOMPARE(w->model()->rowCount(), 4);
        QCOMPARE(cell(*w, 1, SiteDoorModel::AddressColumn), QString("10.0.0.5:5001 01/2"));
        QCOMPARE(cell(*w, 1, SiteDoorModel::MessageColumn), QString("-"));
        QCOMPARE(cell(*w, 0, SiteDoorModel::LastSentColumn),
                 Earlier.toLocalTime().toString("yyyy-MM-dd HH:mm:ss"));
        QCOMPARE(cell(*w, 2, SiteDoorModel::LastSentColumn), QString("never"));
        QVERIFY(cell(*w, 1, SiteDoorModel::ResultColumn).startsWith("failed"));

        // One row for each way a mark comes about. An empty cell is not managed and gets no mark
        // even when nothing was ever sent, as with Yard's install. A recorded value equal to the
        // file's gives None, a different one Changed, an unknown one Unknown and a missing one
        // Never.
        const QList<std::tuple<int, int, Mark>> marks = {
            {0, SiteDoorModel::TitleColumn, Mark::None},
            {0, SiteDoorModel::ModeColumn, Mark::None},
            {1, SiteDoorModel::TitleColumn, Mark::Changed},
            {1, SiteDoorModel::InstallColumn, Mark::None},
            {1, SiteDoorModel::MessageColumn, Mark::Unknown},
            {2, SiteDoorModel::ModeColumn, Mark::Never},
            {2, SiteDoorModel::TitleColumn, Mark::Never},
            {2, SiteDoorModel::IconColumn, Mark::Never},
            {2, SiteDoorModel::InstallColumn, Mark::None}, // not managed
            {3, SiteDoorModel::MessageColumn, Mark::Changed},
            {3, SiteDoorModel::ModeColumn, Mark::None}, // not managed
        };
        for (const auto &[door, column, expected] : marks) {
            QVERIFY2(mark(*w, door, column) == int(expected),
                     qPrintable(QStringLiteral("door %1 column %2").arg(door).arg(column)));
            const QModelIndex index = w->model()->index(door, column);
            // The background is set for marked cells alone, so an invalid variant is how the model
            // says that a cell is as the file wants it.
            QCOMPARE(index.data(Qt::BackgroundRole).isValid(), expected != Mark::None);
        }
        QCOMPARE(w->model()->index(1, SiteDoorModel::TitleColumn).data(Qt::ToolTipRole).toString(),
                 QString("Apply sends this: changed from \"Hall\" to \"Lobby\""));
        // Unknown and Never count as changes too. Mode is Yard; title is Lobby and Yard; message
        // is Lobby, whose state is unknown, and Back; the icon is Yard's. Hall matches its record
        // and drops out, which leaves 3 of 4 doors.
        QCOMPARE(w->summaryLabel()->text(),
                 QString("3 of 4 doors to change: mode 1, title 2, message 2, icon 1"));

        // The icon cell shows the converted picture.
        const QImage picture = w->model()
                                   ->index(2, SiteDoorModel::IconColumn)
                                   .data(Qt::DecorationRole)
                                   .value<QImage>();
        QCOMPARE(picture.size(), QSize(128, 16));
        QCOMPARE(picture.pixelColor(5, 3), QColor(Qt::black));
        QCOMPARE(picture.pixelColor(6, 3), QColor(Qt::white));

        // The filter looks at names and texts; the columns sort.
        QTest::keyClicks(w->filterEdit(), "gate");
        // No door is called gate. Lobby is found through its install text "Gate", which also shows
        // that upper and lower case make no difference.
        QCOMPARE(w->proxy()->rowCount(), 1);
        QCOMPARE(w->proxy()->index(0, 0).data().toString(), QString("Lobby"));
        w->filterEdit()->clear();
        QCOMPARE(w->proxy()->rowCount(), 4);
        // Sorting reorders the proxy and leaves the source rows alone, so the order is read
        // through proxy() here: Back, Hall, Lobby, Yard.
        w->view()->sortByColumn(SiteDoorModel::DoorColumn, Qt::AscendingOrder);
        QCOMPARE(w->proxy()->index(0, 0).data().toString(), QString("Back"));
        QCOMPARE(w->proxy()->index(3, 0).data().toString(), QString("Yard"));
    }

    // Beside the table: the picked door as last sent, and as the file wants it when ticked.
    void theDisplayShowsLastSentOrWanted()
    {
        QTemporaryDir dir;
        const QString site = writeFile(dir, "site.csv",
                                       "door,host,controller,reader,mode,title,install,message\n"
                                       "Hall,10.0.0.5,1,1,1,Lobby,Gate,Hi\n");
        // The record holds three different states at once: a title that differs from the file's, a
        // message whose state is unknown, and no install at all.
        QVERIFY(storeReaderState(defaultStatePath(site), "10.0.0.5:5001/01/1",
                                 recordOf("Hall", "mode=1,title=Hall,message=?"))
                    .isEmpty());
        TrafficRecorder traffic;
        auto w = siteWindow(&traffic);
        QVERIFY(w->openSite(site));
        w->selectDoor(0);
        // The controller cell says 1 and the key says "01": the number is padded to the two digits
        // used on the wire.
        QCOMPARE(w->displayView()->readerKey(), std::optional<ReaderKey>(ReaderKey{"01", "1"}));

        QList<std::pair<SiteField, bool>> unsure;
        // False asks for the door as last sent. A field that was never sent and one that is
        // unknown both come back as empty text, so the list of unsure fields is what tells them
        // from a text that was really cleared. The note beside the display words the two reasons
        // differently.
        ReaderState shown = siteDisplayState(w->session(), 0, false, &unsure);
        QCOMPARE(shown.title, QString("Hall"));
        QCOMPARE(shown.install, QString());
        QCOMPARE(shown.message, QString());
        // Install never sent, message unknown; the icon is not the file's business here.
        QCOMPARE(unsure.size(), 2);
        QVERIFY(w->displayNote()->text().contains("Never sent: install\n"));
        QVERIFY(w->displayNote()->text().endsWith("(a send failed midway): message"));

        // With the box ticked the file's cells are shown instead, so the title goes from "Hall" to
        // "Lobby" and the two empty texts fill up. "Hall" in the note is the door's name, not its
        // title.
        w->wantedBox()->setChecked(true);
        shown = siteDisplayState(w->session(), 0, true);
        QCOMPARE(shown.mode, std::optional<int>(1));
        QCOMPARE(shown.title, QString("Lobby"));
        QCOMPARE(shown.install, QString("Gate"));
        QCOMPARE(shown.message, QString("Hi"));
        QVERIFY(w->displayNote()->text().startsWith("Hall after an apply"));
    }

    void aBadFileListsItsErrorsAndAppliesNothing()
    {
        QTemporaryDir dir;
        FakeController controller;
        // writeSite puts the ports from the list in place of @1, @2 and so on, counted from 1. The
        // file has two faults: controller 100 is out of range, and the last row uses the name Hall
        // a second time.
        const QString site = writeSite(dir,
                                       "door,host,port,controller,reader,message\n"
                                       "Hall,127.0.0.1,@1,1,1,Hi\n"
                                       "Gate,127.0.0.1,@1,100,1,Hi\n"
                                       "Hall,127.0.0.1,@1,2,1,Hi\n",
                                       {controller.port()}, "bad.csv");
        TrafficRecorder traffic;
        auto w = siteWindow(&traffic);
        QVERIFY(!w->openSite(site));
        QTableWidget *errors = w->errorsView();
        QVERIFY(errors->isVisible());
        QCOMPARE(errors->rowCount(), 2);
        // Rows are counted as a text editor counts them, with the header as row 1. Gate is
        // therefore row 3 and the second Hall row 4.
        QCOMPARE(errors->item(0, 0)->text(), QString("3"));
        QCOMPARE(errors->item(0, 1)->text(), QString("controller"));
        QVERIFY(!errors->item(0, 2)->text().isEmpty());
        QCOMPARE(errors->item(1, 0)->text(), QString("4"));
        QCOMPARE(errors->item(1, 1)->text(), QString("door"));
        // The first Hall row is fine by itself, but a file with any error shows no doors, so part
        // of a site cannot be applied by mistake.
        QCOMPARE(w->model()->rowCount(), 0);
        QVERIFY(!w->applyChangedButton()->isEnabled());
        QVERIFY(!w->checkButton()->isEnabled());
        // Called directly as well, because a disabled button stops a click but not a call. That
        // nothing was sent can be seen only by waiting: waitForPeer has to run out its 300 ms
        // without a connection, and no record may appear on disk.
        w->applyChanged();
        QVERIFY(!w->isApplying());
        QVERIFY(!controller.waitForPeer(300));
        QVERIFY(!QFile::exists(defaultStatePath(site)));

        // In Chinese the reasons are Chinese as well; the command line keeps them in English.
        QTranslator chinese;
        QVERIFY(chinese.load(QStringLiteral(":/i18n/lanvorw6_zh_TW.qm")));
        QCoreApplication::installTranslator(&chinese);
        // The file has to be opened again, for the reasons are put into words while it is read.
        // The text stays Chinese after the translator is removed, which is why it can be compared
        // afterwards.
        QVERIFY(!w->openSite(site));
        QCoreApplication::removeTranslator(&chinese);
        QCOMPARE(w->errorsView()->item(0, 2)->text(), QStringLiteral("「100」不是 0 到 99 的數字"));
    }

    // Every error row says where to look, also when no header names the cell.
    void everyErrorRowNamesItsColumn_data()
    {
        // The row is an int so that 0 can stand for an error that belongs to no row. The test
        // turns it into an empty text in the table.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("column");
        QTest::newRow("a bad cell")
            << QByteArray("door,host,controller,reader\nHall,10.0.0.5,100,1\n") << 2
            << "controller";
        // The comma in "Hello, World" is not quoted and splits the text in two: "Hello" is cell 5,
        // under message, and " World" is cell 6, for which the header has no name.
        QTest::newRow("a cell past the header")
            << QByteArray("door,host,controller,reader,message\nHall,10.0.0.5,1,1,Hello, World\n")
            << 2 << "cell 6, past the header";
        // The row itself is complete. The error is about a column that the header lacks, since a
        // title is not accepted without a mode.
        QTest::newRow("a title without a mode column")
            << QByteArray("door,host,controller,reader,title\nHall,10.0.0.5,1,1,Hi\n") << 2
            << "mode (missing)";
        QTest::newRow("a header without doors")
            << QByteArray("host,controller,reader\n10.0.0.5,1,1\n") << 1 << "door (missing)";
        // Neither a line end nor a fourth cell: the text stops after the controller's 1, so reader
        // is the first column that is missing.
        QTest::newRow("the last row cut short")
            << QByteArray("door,host,controller,reader,message\nHall,10.0.0.5,1") << 2
            << "reader (missing)";
        // A header alone is an error as well. There is no row to point at, so the row is 0 and the
        // column names the whole file.
        QTest::newRow("no doors") << QByteArray("door,host,controller,reader\n") << 0
                                  << "the whole file";
    }

    void everyErrorRowNamesItsColumn()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, row);
        QFETCH(QString, column);
        QTemporaryDir dir;
        const QString site = writeFile(dir, "site.csv", text);
        TrafficRecorder traffic;
        auto w = siteWindow(&traffic);
        QVERIFY(!w->openSite(site));
        QTableWidget *errors = w->errorsView();
        // The first error alone is compared. One fault may lead to more rows, and the test leaves
        // their number open.
        QVERIFY(errors->rowCount() >= 1);
        QCOMPARE(errors->item(0, 0)->text(), row > 0 ? QString::number(row) : QString());
        QCOMPARE(errors->item(0, 1)->text(), column);
    }

    // The window and lanvorw6ctl never apply one site at once: whichever comes second says who
    // holds it and sends nothing, and once it may, sends only what the first left to change.
    void anApplyBesideTheCommandLineTakesItsTurn()
    {
        QTemporaryDir dir;
        FakeController controller;
        const QString site = writeSite(dir,
                                       "door,host,port,controller,reader,mode,title,message\n"
                                       "Hall,127.0.0.1,@1,1,1,1,Hall,Hi\n"
                                       "Gate,127.0.0.1,@1,1,2,1,Gate,Welcome\n",
                                       {controller.port()}, "two.csv");
        TrafficRecorder traffic;
        auto w = siteWindow(&traffic);
        w->setPaceScale(0.02);
        QVERIFY(w->openSite(site));
        // Taken before either side applies. Once the command line has set Hall, the plan for it
        // would be empty and there would be nothing to compare the received bytes with.
        const QByteArray hall = planned(w->session(), 0);
        const QByteArray gate = planned(w->session(), 1);

        QProcess cli;
        prepareSender(cli);
        // Restricted to Hall so that Gate is left for the window, and both sides have something to
        // send.
        cli.setArguments({"--codepage", "CP1252", "--only", "Hall", "apply", site});
        cli.start();
        // The first byte at the controller proves that the other process is applying and so holds
        // the site. If the window tried sooner, it might win the site itself and the refusal would
        // not be seen.
        QVERIFY(controller.waitForBytes(1));
        w->applyChanged();
        QVERIFY(!w->isApplying());
        const QString held = QStringLiteral("an apply of two.csv runs since ");
        QVERIFY2(w->progressLabel()->text().startsWith(held),
                 qPrintable(w->progressLabel()->text()));
        // Waiting through the event loop, and not with a blocking wait on the process, keeps this
        // process handling its own events while the other one runs.
        QVERIFY(QTest::qWaitFor([&] { return cli.state() == QProcess::NotRunning; }, 20000));
        QCOMPARE(cli.exitCode(), 0);

        // Now the window holds the site, for the second of the title's pause at least.
        w->setPaceScale(1);
        w->applyChanged();
        QVERIFY(w->isApplying());
        // Started while the window pauses after Gate's title. Exit code 2 and the holder's text on
        // stderr are the refusal, the same wording the window showed in its label a moment ago.
        const SenderRun second = runSender({"--codepage", "CP1252", "apply", site});
        QCOMPARE(second.exitCode, 2);
        QVERIFY2(second.err.contains(held.toUtf8()), second.err.constData());
        QVERIFY(waitForApply(*w));
        QVERIFY(controller.waitForBytes((hall + gate).size()));
        // An exact match and not just a size: Hall's lines came once, from the command line, and
        // Gate's once, from the window. Had the window gone by the record as it was when it opened
        // the file, Hall's lines would be here twice.
        QCOMPARE(controller.received, hall + gate);
        QString why;
        const auto state = loadSiteState(defaultStatePath(site), &why);
        QVERIFY2(state, qPrintable(why));
        QCOMPARE(state->readers.size(), 2);
        for (const SiteReaderState &reader : state->readers)
            QCOMPARE(reader.result, QString("ok"));
    }

    void applyChangedSendsEachDoorItsLinesAndKeepsTheRecord()
    {
        QTemporaryDir dir;
        FakeController first;
        FakeController second;
        // Hall and Lobby share the first controller, with Gate between them on the second. The
        // file's order and the order on one connection are therefore different things.
        const QString site =
            writeSite(dir,
                      "door,host,port,controller,reader,mode,title,install,message\n"
                      "Hall,127.0.0.1,@1,1,1,1,Hall,,Hi\n"
                      "Gate,127.0.0.1,@2,2,0,,,Gate,\n"
                      "Lobby,127.0.0.1,@1,1,2,,,,Welcome\n",
                      {first.port(), second.port()}, "two.csv");
        TrafficRecorder traffic;
        auto w = siteWindow(&traffic);
        w->setPaceScale(0.02);
        QVERIFY(w->openSite(site));
        // Doors on one connection are sent one after the other in the file's order, so Hall's and
        // Lobby's lines can simply be joined. Gate has its own connection and is compared by
        // itself.
        const QByteArray toFirst = planned(w->session(), 0) + planned(w->session(), 2);
        const QByteArray toSecond = planned(w->session(), 1);
        // A line reads RE1-, the controller in two digits, J with the reader, L with the text's
        // number, then the text. Hall on controller 1, reader 1 gives 01J1L1 for its title, and
        // Gate on controller 2, reader 0 gives 02J0L3 for its install text.
        QVERIFY(toFirst.contains("RE1-01J1L1Hall"));
        QVERIFY(toSecond.startsWith("RE1-02J0L3Gate"));

        QTest::mouseClick(w->applyChangedButton(), Qt::LeftButton);
        // Checked straight after the click, before any waiting lets events run, so the buttons
        // have to change places at the moment the apply starts.
        QVERIFY(w->isApplying());
        QVERIFY(w->cancelButton()->isEnabled());
        QVERIFY(!w->applyChangedButton()->isEnabled());
        QVERIFY(waitForApply(*w));
        QVERIFY(first.waitForBytes(toFirst.size()));
        QVERIFY(second.waitForBytes(toSecond.size()));
        QCOMPARE(first.received, toFirst);
        QCOMPARE(second.received, toSecond);

        // Cells the file leaves empty are included on purpose: an apply must not leave a mark in a
        // column that a door does not manage.
        for (int door = 0; door < 3; ++door) {
            QCOMPARE(cell(*w, door, SiteDoorModel::ResultColumn), QString("ok"));
            for (int column = 0; column < SiteDoorModel::ColumnCount; ++column)
                QCOMPARE(mark(*w, door, column), int(Mark::None));
        }
        QCOMPARE(w->progressBar()->value(), 3);
        QVERIFY(w->progressLabel()->text().startsWith("3 of 3 doors set, 0 failed"));

        // The record on disk, the report and the traffic, as lanvorw6ctl apply leaves them.
        QString why;
        const auto state = loadSiteState(defaultStatePath(site), &why);
        QVERIFY2(state, qPrintable(why));
        // reader() returns a pointer into the loaded state, so the state has to stay alive as long
        // as hall is used. The key carries the fake controller's real port.
        const SiteReaderState *hall =
            state->reader(QStringLiteral("127.0.0.1:%1/01/1").arg(first.port()));
        QVERIFY(hall);
        QCOMPARE(hall->door, QString("Hall"));
        QCOMPARE(hall->result, QString("ok"));
        QCOMPARE(hall->field(SiteField::Title)->value, QString("Hall"));
        QCOMPARE(hall->field(SiteField::Message)->value, QString("Hi"));
        QVERIFY(state->reader(QStringLiteral("127.0.0.1:%1/02/0").arg(second.port())));
        QFile report(w->session().reportPath());
        QVERIFY(report.open(QIODevice::ReadOnly));
        // One JSON object to a line. Trimming drops the last line end, which would otherwise give
        // split() a fourth, empty piece.
        const QList<QByteArray> objects = report.readAll().trimmed().split('\n');
        QCOMPARE(objects.size(), 3);
        QStringList doors;
        for (const QByteArray &object : objects) {
            const QJsonObject json = QJsonDocument::fromJson(object).object();
            QCOMPARE(json.value("command").toString(), QString("apply"));
            QVERIFY(json.value("ok").toBool());
            doors.append(json.value("door").toString());
        }
        // Sorted before comparing, because the two connections run side by side and nothing fixes
        // which door finishes first.
        doors.sort();
        QCOMPARE(doors, QStringList({"Gate", "Hall", "Lobby"}));
        // The sum shows that the traffic holds all that was sent and nothing twice, and every
        // entry has to name the door it was sent for.
        int trafficBytes = 0;
        for (int row = 0; row < traffic.rowCount(); ++row) {
            trafficBytes += int(traffic.entry(row).line.size());
            QVERIFY(!traffic.entry(row).door.isEmpty());
        }
        QCOMPARE(trafficBytes, int(toFirst.size() + toSecond.size()));

        // A second apply finds nothing to send.
        const int connections = first.connections + second.connections;
        // Nothing differs from the record, so no apply begins. The unchanged connection count
        // shows that the controllers were not even contacted.
        w->applyChanged();
        QVERIFY(!w->isApplying());
        QVERIFY(w->progressLabel()->text().startsWith("Nothing to send"));
        QCOMPARE(first.connections + second.connections, connections);

        // Another file opened: nothing of this run is shown as if it were that file's.
        QVERIFY(w->openSite(site));
        QVERIFY(w->progressLabel()->text().isEmpty());
        // QProgressBar::reset() leaves the value one below the minimum, so -1 means no run, while
        // 0 would mean a run with no door set yet.
        QCOMPARE(w->progressBar()->value(), -1);
    }

    // Apply selected sends the chosen doors alone, however many others have changes.
    void applySelectedSendsOnlyTheSelectedDoors()
    {
        QTemporaryDir dir;
        FakeController controller;
        const QString site = writeSite(dir,
                                       "door,host,port,controller,reader,message\n"
                                       "Hall,127.0.0.1,@1,1,1,Hi\n"
                                       "Gate,127.0.0.1,@1,1,2,Open\n"
                                       "Yard,127.0.0.1,@1,1,3,Closed\n",
                                       {controller.port()}, "three.csv");
        TrafficRecorder traffic;
        auto w = siteWindow(&traffic);
        w->setPaceScale(0.02);
        QVERIFY(w->openSite(site));
        // Door 1 lies between two others that also have something to send, so a selection ignored
        // or shifted by one row would show in the received bytes.
        const QByteArray gate = planned(w->session(), 1);
        // Opening a file may leave a row selected. With none the button has to be disabled.
        w->view()->selectionModel()->clearSelection();
        QVERIFY(!w->applySelectedButton()->isEnabled());
        w->view()->selectRow(1);
        QVERIFY(w->applySelectedButton()->isEnabled());
        QTest::mouseClick(w->applySelectedButton(), Qt::LeftButton);
        QVERIFY(waitForApply(*w));
        QVERIFY(controller.waitForBytes(gate.size()));
        QCOMPARE(controller.received, gate);
        QCOMPARE(mark(*w, 0, SiteDoorModel::MessageColumn), int(Mark::Never));
        QCOMPARE(mark(*w, 1, SiteDoorModel::MessageColumn), int(Mark::None));
        QCOMPARE(mark(*w, 2, SiteDoorModel::MessageColumn), int(Mark::Never));
        // The summary is counted again after the apply: Gate has dropped out, and the messages of
        // Hall and Yard remain.
        QCOMPARE(w->summaryLabel()->text(), QString("2 of 3 doors to change: message 2"));
    }

    void cancelStopsAfterTheLineInFlight()
    {
        QTemporaryDir dir;
        FakeController controller;
        const QString site = writeSite(dir,
                                       "door,host,port,controller,reader,mode,title,message\n"
                                       "Hall,127.0.0.1,@1,1,1,1,Hall,Hi\n"
                                       "Gate,127.0.0.1,@1,1,2,1,Gate,Hi\n",
                                       {controller.port()}, "one.csv");
        TrafficRecorder traffic;
        auto w = siteWindow(&traffic);
        // The title's line, then its designed 1000 ms pause: Cancel falls inside it.
        const QByteArray firstLine = startApplying(*w, site, controller);
        QVERIFY(!firstLine.isEmpty());
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(w->view(), Qt::Key_Escape);
        QVERIFY(waitForApply(*w));
        // Exactly the title's line: the mode line that should follow the pause was not sent, nor
        // Hall's message, nor anything for Gate.
        QCOMPARE(controller.received, firstLine);
        QVERIFY(w->progressLabel()->text().contains("cancelled"));

        // The title is unknown now, the other door was never started.
        QVERIFY(w->session().reloadState());
        const SiteReaderState *hall = w->session().readerState(0);
        QVERIFY(hall);
        // The title is unknown because its line went out but the lines that belong to it did not
        // all follow. The message was not begun, so it has no entry at all, neither a value nor an
        // unknown one.
        QCOMPARE(hall->result, QString("interrupted"));
        QVERIFY(hall->field(SiteField::Title)->unknown);
        QVERIFY(!hall->field(SiteField::Message));
        QCOMPARE(mark(*w, 0, SiteDoorModel::TitleColumn), int(Mark::Unknown));
        const SiteReaderState *gate = w->session().readerState(1);
        // Either no record for Gate or one without a title will do. What matters is that a door
        // not started claims nothing about its title.
        QVERIFY(!gate || !gate->field(SiteField::Title));
    }

    // Esc on five buses at once, each in its first title's pause: each bus lets its line in
    // flight go and ends within the designed 1.5 s, the counts add up to the doors chosen, and
    // the buttons come back with every door's record on disk.
    void aCancelOnFiveBusesCountsEveryDoorOnce()
    {
        // Three doors on a bus leave two waiting when Esc comes, so stopped and not started doors
        // can be told apart in the counts. The end is accepted up to 1500 + 2500 = 4000 ms after
        // the key.
        constexpr int Buses = 5;
        constexpr int DoorsPerBus = 3;
        constexpr qint64 DesignedEndMs = 1500;
        constexpr qint64 MarginMs = 2500; // a loaded machine
        QTemporaryDir dir;
        std::array<FakeController, Buses> controllers;
        QByteArray text = "door,host,port,controller,reader,mode,title\n";
        QList<quint16> ports;
        for (int bus = 0; bus < Buses; ++bus) {
            ports.append(controllers[bus].port());
            for (int reader = 1; reader <= DoorsPerBus; ++reader)
                text += QStringLiteral("Door %1%2,127.0.0.1,@%3,1,%2,1,Title\n")
                            .arg(bus)
                            .arg(reader)
                            .arg(bus + 1)
                            .toLatin1();
        }
        const QString site = writeSite(dir, text, ports);
        TrafficRecorder traffic;
        auto w = siteWindow(&traffic);
        QVERIFY(w->openSite(site));
        // Readers 1 come first on their buses and share the same controller number and title, so a
        // single line serves for checking all five connections.
        const QByteArray title = setTitleLine({"01", "1"}, "Title");
        w->applyChanged();
        QVERIFY(w->isApplying());
        // All five have to be in their pause before the key is pressed. A bus still connecting
        // would have no door in flight, and the counts below would come out differently.
        for (FakeController &controller : controllers)
            QVERIFY(controller.waitForBytes(title.size()));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QElapsedTimer sinceEscape;
        sinceEscape.start();
        QTest::keyClick(w->view(), Qt::Key_Escape);
        // Waits for the button and not for isApplying(), because the time measured is the one
        // until the operator can use the window again.
        QVERIFY(QTest::qWaitFor([&] { return w->applyChangedButton()->isEnabled(); }, 20000));
        const qint64 endedMs = sinceEscape.elapsed();
        QVERIFY2(endedMs <= DesignedEndMs + MarginMs, qPrintable(QString::number(endedMs)));
        QVERIFY(!w->isApplying());
        for (FakeController &controller : controllers)
            QCOMPARE(controller.received.size(), title.size());

        // Each bus's door in flight stopped midway; the rest never started; none was set.
        QCOMPARE(w->progressLabel()->text(),
                 QString("0 of 15 doors set, 5 failed, 10 not started (cancelled)"));
        // The counts have to add up to the maximum: 5 buses with one door stopped midway and two
        // not started give 5 + 10 = 15. The bar's value counts doors set, not doors dealt with,
        // and so stays at 0.
        QCOMPARE(w->progressBar()->maximum(), Buses * DoorsPerBus);
        QCOMPARE(w->progressBar()->value(), 0);
        QString why;
        const auto state = loadSiteState(defaultStatePath(site), &why);
        QVERIFY2(state, qPrintable(why));
        // Doors that were never started get a record as well, also "interrupted". Only the unknown
        // title tells the five in flight from the other ten.
        QCOMPARE(state->readers.size(), Buses * DoorsPerBus);
        int unknownTitles = 0;
        for (const SiteReaderState &reader : state->readers) {
            QCOMPARE(reader.result, QString("interrupted"));
            // The pointer is tested first, since the doors not started have no title entry. The
            // bool then adds 0 or 1.
            unknownTitles +=
                reader.field(SiteField::Title) && reader.field(SiteField::Title)->unknown;
        }
        QCOMPARE(unknownTitles, Buses);
        // Nothing went to the doors never started: they were never sent anything.
        for (int door = 0; door < Buses * DoorsPerBus; ++door) {
            // Doors follow the file, three to a bus, so indexes 0, 3, 6, 9 and 12 are the ones
            // that were in flight. The title's line is the first of their two, and the mode line
            // the second.
            const bool first = door % DoorsPerBus == 0;
            QCOMPARE(cell(*w, door, SiteDoorModel::LastSentColumn) == "never", !first);
            QCOMPARE(cell(*w, door, SiteDoorModel::ResultColumn),
                     first ? QString("interrupted after 1 of 2 lines") : QString("interrupted"));
        }
    }

    // The window (or the program) closed during a door's pause: its record still says so, and
    // the door finished before it keeps its "ok".
    void closingMidwayRecordsTheDoorInFlight()
    {
        QTemporaryDir dir;
        FakeController controller;
        // Gate comes first and has a single message, so it is finished when Hall's title goes out.
        // Closing then finds one door done and one in its pause.
        const QString site = writeSite(dir,
                                       "door,host,port,controller,reader,mode,title,message\n"
                                       "Gate,127.0.0.1,@1,1,2,,,Hi\n"
                                       "Hall,127.0.0.1,@1,1,1,1,Hall,\n",
                                       {controller.port()}, "one.csv");
        TrafficRecorder traffic;
        auto w = siteWindow(&traffic);
        const QByteArray gate = startApplying(*w, site, controller);
        QVERIFY(!gate.isEmpty());
        const QByteArray hallTitle = setTitleLine({"01", "1"}, "Hall");
        // Hall's title at the controller means that Gate is behind us and Hall's pause has begun,
        // the moment the window has to be closed in.
        QVERIFY(controller.waitForBytes(gate.size() + hallTitle.size()));
        QCOMPARE(controller.received, gate + hallTitle);
        // Destroys the window while the apply is running. The record has to be complete when the
        // destructor returns, for nothing of this window is left to write it later, and the next
        // one reads the file at once.
        w.reset();

        // As the window shows the file when it is opened again.
        auto again = siteWindow(&traffic);
        QVERIFY(again->openSite(site));
        QCOMPARE(cell(*again, 0, SiteDoorModel::ResultColumn), QString("ok"));
        QCOMPARE(mark(*again, 0, SiteDoorModel::MessageColumn), int(Mark::None));
        QVERIFY(cell(*again, 1, SiteDoorModel::ResultColumn).startsWith("interrupted"));
        QCOMPARE(mark(*again, 1, SiteDoorModel::TitleColumn), int(Mark::Unknown));
        // The mode line follows the title's pause and was never sent, so the mode is Never and not
        // Unknown.
        QCOMPARE(mark(*again, 1, SiteDoorModel::ModeColumn), int(Mark::Never));
    }

    // The file as saved after the window opened it is what the next apply sends; the same door
    // stays picked wherever the edit moved it.
    void anEditOnDiskIsWhatTheNextApplySends_data()
    {
        // Three ways for an edit to get into the window: the apply reads the file itself, the F5
        // key, or the watch on the file without any help.
        QTest::addColumn<QString>("how");
        QTest::newRow("apply at once") << "apply";
        QTest::newRow("F5") << "F5";
        QTest::newRow("watched") << "watched";
    }

    void anEditOnDiskIsWhatTheNextApplySends()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        FakeController controller;
        const QByteArray header = "door,host,port,controller,reader,message\n";
        const QByteArray hall = "Hall,127.0.0.1,@1,1,1,Hi\n";
        const QByteArray gate = "Gate,127.0.0.1,@1,1,2,Open\n";
        const QString site = writeSite(dir, header + hall + gate, {controller.port()});
        TrafficRecorder traffic;
        auto w = siteWindow(&traffic);
        w->setPaceScale(0.02);
        QVERIFY(w->openSite(site));
        // A first apply puts Hall and Gate on record as sent. Without it the second one would send
        // all the doors, and an unchanged one could not be seen to be left out.
        w->applyChanged();
        QVERIFY(waitForApply(*w));
        w->selectDoor(1);
        QCOMPARE(currentDoorName(*w), QString("Gate"));
        // Everything received after this offset belongs to the second apply.
        const qsizetype before = controller.received.size();

        // A door above it, and Hall's message changed.
        QByteArray edited = header + "Yard,127.0.0.1,@1,1,3,Closed\n" + hall + gate;
        // "Hi" occurs once in the text, in Hall's message, so nothing else is changed. The port is
        // filled in by hand in the next step, because this save does not go through writeSite.
        edited.replace("Hi", "Bye");
        edited.replace("@1", QByteArray::number(controller.port()));
        saveAsAnEditorDoes(site, edited);
        auto *notice = w->findChild<QLabel *>("rereadNotice");
        QVERIFY(notice);
        if (how == "F5") {
            // Re-reading on F5 is finished when the key press returns, so the cell is compared
            // without waiting. Row 1 is now Hall, since Yard was put above it.
            QTest::keyClick(w.get(), Qt::Key_F5);
            QCOMPARE(cell(*w, 1, SiteDoorModel::MessageColumn), QString("Bye"));
            QVERIFY2(notice->text().startsWith("site.csv and its record re-read at "),
                     qPrintable(notice->text()));
        } else if (how == "watched") {
            // The watch reports through the event loop, so this case has to wait for the new text,
            // for 10 seconds at most.
            QTRY_COMPARE_WITH_TIMEOUT(cell(*w, 1, SiteDoorModel::MessageColumn), QString("Bye"),
                                      10000);
            QVERIFY2(notice->text().startsWith("site.csv changed on disk, re-read at "),
                     qPrintable(notice->text()));
            // Saved again: the watch outlives the rename.
            saveAsAnEditorDoes(site, QByteArray(edited).replace("Bye", "Later"));
            QTRY_COMPARE_WITH_TIMEOUT(cell(*w, 1, SiteDoorModel::MessageColumn), QString("Later"),
                                      10000);
        }
        QVERIFY(notice->isVisible() || how == "apply");

        w->applyChanged();
        QVERIFY(waitForApply(*w));
        QVERIFY2(notice->text().startsWith("site.csv changed on disk, re-read at ") || how == "F5",
                 qPrintable(notice->text()));
        QCOMPARE(w->model()->rowCount(), 3);
        // Gate was row 1 when it was picked and is row 2 after the edit. The choice follows the
        // door's name, for keeping the row would have moved it to Hall.
        QCOMPARE(currentDoorName(*w), QString("Gate"));
        const QByteArray message = how == "watched" ? "RE1-01J1L4Later" : "RE1-01J1L4Bye";
        QTRY_VERIFY(controller.received.mid(before).contains(message));
        const QByteArray after = controller.received.mid(before);
        // Yard is the first row now, so its line comes first, followed by Hall's changed message.
        // Gate equals its record, so its "Open" does not go out again.
        QVERIFY(after.startsWith("RE1-01J3L4Closed")); // Yard, the new door
        QVERIFY(!after.contains("Open"));
        QCOMPARE(mark(*w, 1, SiteDoorModel::MessageColumn), int(Mark::None));
    }

    // Another run's record (lanvorw6ctl apply) shows without reopening the file.
    void anotherRunsRecordShowsInTheMarks()
    {
        QTemporaryDir dir;
        const QString site = writeFile(dir, "site.csv",
                                       "door,host,controller,reader,message\n"
                                       "Hall,10.0.0.5,1,1,Hi\n");
        TrafficRecorder traffic;
        auto w = siteWindow(&traffic);
        QVERIFY(w->openSite(site));
        QCOMPARE(mark(*w, 0, SiteDoorModel::MessageColumn), int(Mark::Never));
        // Written straight to disk, past the window, as another process would do it. No record was
        // stored before the file was opened, so the window has to notice one that is new and not
        // just one that changes.
        QVERIFY(storeReaderState(defaultStatePath(site), "10.0.0.5:5001/01/1",
                                 recordOf("Hall", "message=Hi"))
                    .isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(mark(*w, 0, SiteDoorModel::MessageColumn), int(Mark::None),
                                  10000);
        QVERIFY2(w->findChild<QLabel *>("rereadNotice")
                     ->text()
                     .startsWith("The record of site.csv changed on disk, re-read at "),
                 qPrintable(w->findChild<QLabel *>("rereadNotice")->text()));
    }

    // With a filter set, a third button sends the shown doors alone; "Apply changed" says that
    // it covers every door.
    void applyShownSendsOnlyTheShownDoors()
    {
        QTemporaryDir dir;
        FakeController controller;
        const QString site = writeSite(dir,
                                       "door,host,port,controller,reader,message\n"
                                       "North Hall,127.0.0.1,@1,1,1,Hi\n"
                                       "Yard,127.0.0.1,@1,1,2,Open\n"
                                       "North Gate,127.0.0.1,@1,1,3,Closed\n",
                                       {controller.port()});
        TrafficRecorder traffic;
        auto w = siteWindow(&traffic);
        w->setPaceScale(0.02);
        QVERIFY(w->openSite(site));
        auto *shown = w->findChild<QPushButton *>("applyShownButton");
        QVERIFY(shown);
        QVERIFY(!shown->isVisible());
        QVERIFY(w->applyChangedButton()->toolTip().contains("every door"));
        QTest::keyClicks(w->filterEdit(), "north");
        QVERIFY(shown->isVisible());
        QVERIFY(shown->isEnabled());
        // The text carries an '&' for its keyboard shortcut, which is taken out before comparing.
        // "north" matches two of the three doors.
        QCOMPARE(shown->text().remove('&'), QString("Apply shown (2 doors)"));
        QVERIFY(w->applyChangedButton()->toolTip().contains("the doors the filter hides"));
        // planned() takes the session's indexes and not the rows on screen: with the filter set,
        // the second shown row is door 2. Yard lies between the two, so a mix-up of the two kinds
        // of index would send its line.
        const QByteArray expected = planned(w->session(), 0) + planned(w->session(), 2);
        QVERIFY(!expected.isEmpty());
        QTest::mouseClick(shown, Qt::LeftButton);
        QVERIFY(waitForApply(*w));
        QVERIFY(controller.waitForBytes(expected.size()));
        QCOMPARE(controller.received, expected);
        QCOMPARE(mark(*w, 1, SiteDoorModel::MessageColumn), int(Mark::Never));
        w->filterEdit()->clear();
        QVERIFY(!shown->isVisible());
    }

    // "@NAME" in the filter shows the doors of a group, as --only chooses them, and any other
    // text names and texts again; a group no door is in says which there are.
    void aGroupInTheFilterShowsItsDoors()
    {
        QTemporaryDir dir;
        // The word north appears in three places: as a group of Hall and Stairs, in the name of
        // North gate, and in Yard's message. The two kinds of filter therefore find different
        // doors. Groups are separated by a space, and their case does not matter.
        const QString site = writeFile(dir, "site.csv",
                                       "door,host,controller,reader,message,groups\n"
                                       "Hall,10.0.0.5,1,1,Hi,north lobby\n"
                                       "North gate,10.0.0.5,1,2,Hi,\n"
                                       "Stairs,10.0.0.5,1,3,Hi,North\n"
                                       "Yard,10.0.0.5,1,4,north side,\n");
        TrafficRecorder traffic;
        auto w = siteWindow(&traffic);
        QVERIFY(w->openSite(site));
        // Reads the names from the proxy in the order shown, so the comparisons cover both which
        // doors are left and how they are ordered.
        const auto shownDoors = [&w] {
            QStringList doors;
            for (int row = 0; row < w->proxy()->rowCount(); ++row)
                doors.append(w->proxy()->index(row, SiteDoorModel::DoorColumn).data().toString());
            return doors;
        };
        QCOMPARE(w->model()->index(0, SiteDoorModel::DoorColumn).data(Qt::ToolTipRole).toString(),
                 QString("Groups: north, lobby"));

        QTest::keyClicks(w->filterEdit(), "@North");
        QCOMPARE(shownDoors(), (QStringList{"Hall", "Stairs"}));
        auto *shown = w->findChild<QPushButton *>("applyShownButton");
        QVERIFY(shown);
        QCOMPARE(shown->text().remove('&'), QString("Apply shown (2 doors)"));
        QCOMPARE(w->filterEdit()->toolTip(), QString());
        // Without its '@' the same word is looked for in names and texts.
        w->filterEdit()->setText("north");
        // Hall and Stairs are missing although they are in the group: a plain word is not looked
        // for among the groups.
        QCOMPARE(shownDoors(), (QStringList{"North gate", "Yard"}));
        w->filterEdit()->setText("@nrth");
        // An unknown group leaves the table empty instead of showing all doors, so a misspelt name
        // cannot widen what "Apply shown" sends. The tooltip lists the groups that exist, sorted
        // and in lower case, with "north" and "North" as one.
        QCOMPARE(shownDoors(), QStringList());
        QCOMPARE(w->filterEdit()->toolTip(),
                 QString("No door is in group 'nrth'; the groups: lobby, north"));
        w->filterEdit()->clear();
        QCOMPARE(shownDoors(), (QStringList{"Hall", "North gate", "Stairs", "Yard"}));
        QCOMPARE(w->filterEdit()->toolTip(), QString());
    }

    void checkShowsEachBus()
    {
        QTemporaryDir dir;
        FakeController listening;
        const quint16 closed = FakeController::closedPort();
        const QString site = writeSite(dir,
                                       "door,host,port,controller,reader,message\n"
                                       "Hall,127.0.0.1,@1,1,1,Hi\n"
                                       "Gate,127.0.0.1,@2,1,1,Hi\n",
                                       {listening.port(), closed}, "check.csv");
        TrafficRecorder traffic;
        auto w = siteWindow(&traffic);
        QVERIFY(w->openSite(site));
        QTest::mouseClick(w->checkButton(), Qt::LeftButton);
        // The list has one entry for each address and port as soon as the button is clicked,
        // before any answer. The button is enabled again when the answers are in.
        QCOMPARE(w->busList()->count(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(w->checkButton()->isEnabled(), 15000);
        QVERIFY(w->busList()->item(0)->text().contains("reachable"));
        QCOMPARE(w->busList()->item(1)->text(), QStringLiteral("127.0.0.1:%1 refused").arg(closed));
        // A check connects and closes again. It sends no line, so the displays do not change.
        QVERIFY(listening.received.isEmpty());
    }

    // The main window's part: the Site button, the remembered file, a door picked into the
    // fields, and the record of a manual send.
    void aPickedDoorGoesToItsControllerAfterConnect()
    {
        // Two controllers: the main window is connected to one, while the picked door belongs to
        // the other. Bytes at the wrong one show up as such.
        FakeController connected;
        FakeController door;
        WindowFixture f;
        TfrmMain &w = *f.window;
        QVERIFY(connectWindow(f, connected));
        // writeFile does not fill in placeholders, so the port is put into the text here.
        const QString site =
            writeFile(f.folder, "site.csv",
                      "door,host,port,controller,reader,mode,title,install,message\n"
                      "Hall,127.0.0.1," +
                          QByteArray::number(door.port()) + ",03,2,1,Lobby,,Hi\n");
        f.siteDialog.answer = site;
        QTest::mouseClick(w.statusPanel->siteButton(), Qt::LeftButton);
        SiteWindow *sites = w.siteWindow();
        QVERIFY(sites && sites->isVisible());
        QCOMPARE(f.siteDialog.asked, 0); // nothing remembered yet, nothing asked
        // The Site button by itself only brought up the window. Ctrl+O in the main window is what
        // asks for a file, and the scripted dialog answers with the one set above.
        QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(f.siteDialog.asked, 1);
        QCOMPARE(sites->model()->rowCount(), 1);

        sites->view()->setFocus();
        sites->selectDoor(0);
        QTest::keyClick(sites->view(), Qt::Key_Return);
        QCOMPARE(w.edIP->text(), QString("127.0.0.1"));
        QCOMPARE(w.edPort->text(), QString::number(door.port()));
        QCOMPARE(w.cmbID->currentText(), QString("03"));
        QCOMPARE(w.cmbMD->currentText(), QString("2"));
        QCOMPARE(w.cmbMode->currentIndex(), 1);
        QCOMPARE(w.edTitle->text(), QString("Lobby"));
        QCOMPARE(w.edMessage->text(), QString("Hi"));
        QCOMPARE(w.edInstall->text(), QString()); // an empty cell, never sent: emptied

        // The fields name another controller: nothing goes until Connect.
        QVERIFY(!w.btnTitle->isEnabled());
        QVERIFY(w.btnConnect->isEnabled());
        QTest::mouseClick(w.btnConnect, Qt::LeftButton);
        QVERIFY(door.waitForPeer());
        QTRY_VERIFY(w.btnTitle->isEnabled());
        QTest::mouseClick(w.btnTitle, Qt::LeftButton);
        QByteArray title;
        // Setting a title takes more than one line, because the mode goes with it. The expected
        // bytes are all the plan's lines joined.
        for (const PlannedLine &line : setTitlePlan(Address{"03", "2"}, "Lobby", 1).lines)
            title += line.bytes;
        QVERIFY(door.waitForBytes(title.size()));
        QCOMPARE(door.received, title);
        QVERIFY(connected.received.isEmpty());
        // The mode line follows a pause, and the record is compared once the whole action has
        // ended.
        QTRY_VERIFY_WITH_TIMEOUT(!w.isActionRunning(), 10000);

        // The title went to the site's door: recorded as an apply records it.
        const SiteReaderState *hall = sites->session().readerState(0);
        QVERIFY(hall);
        QCOMPARE(hall->field(SiteField::Title)->value, QString("Lobby"));
        // The mode is recorded although only Set Title was clicked, since that action sent the
        // mode line as well.
        QCOMPARE(hall->field(SiteField::Mode)->value, QString("1"));

        // The site reopens with the window next time.
        QVERIFY(f.storedSettings().contains("site.csv"));
    }

    // A pick carries that door alone: a text its row leaves empty is what its reader was last
    // sent, or nothing; never the text of the door picked before. The main window comes forward
    // ready to connect to it.
    void aPickAfterAPickCarriesOnlyThatDoor()
    {
        FakeController connected;
        FakeController door;
        WindowFixture f;
        TfrmMain &w = *f.window;
        QVERIFY(connectWindow(f, connected));
        const QByteArray port = QByteArray::number(door.port());
        const QString site =
            writeFile(f.folder, "site.csv",
                      "door,host,port,controller,reader,mode,title,install,message\n"
                      "Hall,127.0.0.1," +
                          port +
                          ",03,2,1,Lobby,Front,Hi\n"
                          "Gate,127.0.0.1," +
                          port + ",03,3,,,,Open\n");
        // Gate's record gives a different source for each text its row leaves empty: the install
        // text is known as "Side" and the title is unknown. Its message comes from the file.
        QVERIFY(storeReaderState(defaultStatePath(site),
                                 QStringLiteral("127.0.0.1:%1/03/3").arg(door.port()),
                                 recordOf("Gate", "install=Side,title=?"))
                    .isEmpty());
        // Set before the window is opened, which takes its file from this scripted answer.
        f.siteDialog.answer = site;
        w.openSiteWindow(true);
        SiteWindow *sites = w.siteWindow();
        QCOMPARE(sites->model()->rowCount(), 2);

        sites->selectDoor(0);
        QTest::keyClick(sites->view(), Qt::Key_Return);
        QCOMPARE(w.edTitle->text(), QString("Lobby"));
        QCOMPARE(w.edInstall->text(), QString("Front"));
        QCOMPARE(w.cmbMode->currentIndex(), 1);

        sites->selectDoor(1);
        sites->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(sites));
        // visualRect gives coordinates within the viewport, so the mouse events go to the viewport
        // and not to the table itself.
        const QPoint gate = sites->view()->visualRect(sites->view()->currentIndex()).center();
        QTest::mouseClick(sites->view()->viewport(), Qt::LeftButton, {}, gate);
        QTest::mouseDClick(sites->view()->viewport(), Qt::LeftButton, {}, gate);
        QCOMPARE(w.cmbMD->currentText(), QString("3"));
        QCOMPARE(w.edTitle->text(), QString());         // unknown in the record: emptied
        QCOMPARE(w.edInstall->text(), QString("Side")); // as last sent
        QCOMPARE(w.edMessage->text(), QString("Open")); // from the file
        QCOMPARE(w.cmbMode->currentIndex(), 1);         // no empty choice: left as it was
        // The status line names the source of every field filled in: the file, the record,
        // emptied, or kept. The operator can see from it which texts do not come from the site.
        const QString status = w.statusPanel->state()->text();
        QVERIFY2(status.contains("message from the file") &&
                     status.contains("install as last sent") && status.contains("title emptied") &&
                     status.contains("mode kept"),
                 qPrintable(status));

        // Forward, on Connect: the fields name another controller than the connected one.
        QTRY_VERIFY(w.isActiveWindow());
        // With the focus on Connect a press of the space bar is enough, and the peer at the door's
        // controller shows that the new address was used and not the old one.
        QVERIFY(w.btnConnect->hasFocus());
        QTest::keyClick(w.btnConnect, Qt::Key_Space);
        QVERIFY(door.waitForPeer());
    }

    // The site's texts go out in the wire code page: a new one reads the file again.
    void anotherCodePageReadsTheSiteAgain()
    {
        WindowFixture f({}, QString()); // the code page follows the language
        TfrmMain &w = *f.window;
        const QString site = writeFile(f.folder, "site.csv",
                                       "door,host,controller,reader,mode,title\n"
                                       "\xe5\xa4\xa7\xe9\x97\xa8,10.0.0.5,1,1,1,"
                                       "\xe6\xac\xa2\xe8\xbf\x8e\n");
        f.siteDialog.answer = site;
        w.openSiteWindow(true);
        SiteWindow *sites = w.siteWindow();
        QVERIFY(!sites->session().isUsable()); // windows-1252 has no Chinese
        QCOMPARE(sites->errorsView()->item(0, 1)->text(), QString("title"));
        // The button changes the wire code page of the main window, and the open site has to
        // follow by itself: the test does not open the file again.
        QTest::mouseClick(w.btnGB, Qt::LeftButton);
        QCOMPARE(w.wireCodePage().name(), QString("CP936"));
        QVERIFY2(sites->session().isUsable(),
                 qPrintable(sites->session().file().errors.join('\n')));
        // The six UTF-8 bytes of the title cell have become four, two for each character, which is
        // the form that goes into the line.
        QCOMPARE(sites->session().doors().first().title.wire, QByteArray("\xbb\xb6\xd3\xad"));
    }

    // A manual Set Title whose connection goes in the title's pause: the title may or may not
    // show, and the mode line never went.
    void aManualTitleStoppedBeforeItsModeLineLeavesTheModeUnrecorded()
    {
        FakeController controller;
        WindowFixture f;
        TfrmMain &w = *f.window;
        const QString site =
            writeFile(f.folder, "site.csv",
                      "door,host,port,controller,reader,mode,title\n"
                      "Hall,127.0.0.1," +
                          QByteArray::number(controller.port()) + ",01,1,1,Hall\n");
        f.siteDialog.answer = site;
        w.openSiteWindow(true);
        SiteWindow *sites = w.siteWindow();
        QVERIFY(connectWindow(f, controller));
        w.cmbID->setCurrentIndex(1);
        w.cmbMD->setCurrentIndex(1);
        w.cmbMode->setCurrentIndex(1);
        w.edTitle->setText("Hall");
        QTest::mouseClick(w.btnTitle, Qt::LeftButton);
        // The title's line alone, without the mode line that a complete Set Title sends after it.
        const QByteArray title = setTitleLine({"01", "1"}, "Hall");
        QVERIFY(controller.waitForBytes(title.size()));
        // The connection is closed after the title has arrived and before its pause is over, so
        // the action ends with the mode line still waiting.
        controller.closePeer();
        QTRY_VERIFY_WITH_TIMEOUT(!w.isActionRunning(), 10000);
        QCOMPARE(controller.received, title);

        // Sent but not completed is Unknown; not sent at all is Never. The manual action keeps the
        // two apart in the same way as an interrupted apply.
        QCOMPARE(mark(*sites, 0, SiteDoorModel::TitleColumn), int(Mark::Unknown));
        QCOMPARE(mark(*sites, 0, SiteDoorModel::ModeColumn), int(Mark::Never));
        // And so it reads from the disk.
        QVERIFY(sites->openSite(site));
        QCOMPARE(mark(*sites, 0, SiteDoorModel::TitleColumn), int(Mark::Unknown));
        QCOMPARE(mark(*sites, 0, SiteDoorModel::ModeColumn), int(Mark::Never));
    }

    void aManualSetMessageIsRecordedForItsDoor()
    {
        FakeController controller;
        WindowFixture f;
        TfrmMain &w = *f.window;
        // Both doors are on the same controller and port and differ in the reader alone, so the
        // record has to be kept by reader for Gate to stay untouched.
        const QString site = writeFile(f.folder, "site.csv",
                                       "door,host,port,controller,reader,message\n"
                                       "Hall,127.0.0.1," +
                                           QByteArray::number(controller.port()) +
                                           ",01,1,Welcome\n"
                                           "Gate,127.0.0.1," +
                                           QByteArray::number(controller.port()) + ",01,2,Hi\n");
        f.siteDialog.answer = site;
        w.openSiteWindow(true);
        SiteWindow *sites = w.siteWindow();
        QCOMPARE(mark(*sites, 0, SiteDoorModel::MessageColumn), int(Mark::Never));
        QVERIFY(connectWindow(f, controller));
        w.cmbID->setCurrentIndex(1);
        w.cmbMD->setCurrentIndex(1);
        // The same text as in Hall's cell. With another one the door would be recorded too, but
        // its mark would turn to Changed and not disappear.
        w.edMessage->setText("Welcome");
        QTest::mouseClick(w.btnMessage, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.isActionRunning(), 10000);
        QVERIFY(controller.received.startsWith("RE1-01J1L4Welcome"));

        QString why;
        const auto state = loadSiteState(defaultStatePath(site), &why);
        QVERIFY2(state, qPrintable(why));
        const SiteReaderState *hall =
            state->reader(QStringLiteral("127.0.0.1:%1/01/1").arg(controller.port()));
        QVERIFY(hall);
        QCOMPARE(hall->door, QString("Hall"));
        QCOMPARE(hall->result, QString("ok"));
        QCOMPARE(hall->field(SiteField::Message)->value, QString("Welcome"));
        // Nothing was sent to reader 2, so no record may exist for it, although it shares the
        // connection that was used.
        QVERIFY(!state->reader(QStringLiteral("127.0.0.1:%1/01/2").arg(controller.port())));
        // What the file wants is what the reader now shows: no mark left.
        QCOMPARE(mark(*sites, 0, SiteDoorModel::MessageColumn), int(Mark::None));
        QCOMPARE(mark(*sites, 1, SiteDoorModel::MessageColumn), int(Mark::Never));
    }
};

QTEST_MAIN(TestSiteWindow)
#include "tst_sitewindow.moc"
