// An emergency takeover from the Site window, headless, against loopback controllers: the
// dialog's counters and refusals, a confirmed takeover (messages first on each bus, recorded
// beside the state), the banner on both windows, its end on time, and End takeover putting the
// file's texts back.

#include "windowfixture.h"

#include "app/site/sitedoormodel.h"
#include "app/site/sitewindow.h"
#include "app/site/takeoverbanner.h"
#include "app/site/takeoverdialog.h"
#include "dispatch/sitestate.h"
#include "dispatch/sitetakeover.h"
#include "dispatch/transienttimer.h"
#include "protocol/commandline.h"

#include "../common/fakecontroller.h"
#include "../common/sitefixture.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include <unistd.h>

using namespace lanvor;

namespace {

const QByteArray ThreeDoors = "door,host,port,controller,reader,install,message,groups\n"
                              "Hall,127.0.0.1,@1,1,1,Hall,Welcome,north\n"
                              "Gate,127.0.0.1,@1,1,2,Gate,Open,north\n"
                              "Yard,127.0.0.1,@2,2,0,Yard,Closed,south\n";

Address at(const char *controller, const char *reader)
{
    return Address{controller, reader};
}

// The main window with the Site window open on site, every pause stretched short.
SiteWindow *openSite(WindowFixture &f, const QString &site)
{
    f.siteDialog.answer = site;
    f.window->openSiteWindow(true);
    SiteWindow *w = f.window->siteWindow();
    w->setPaceScale(0.02);
    return w;
}

TakeoverBanner *mainBanner(WindowFixture &f)
{
    return f.window->statusBar()->findChild<TakeoverBanner *>();
}

bool waitForRun(SiteWindow &w)
{
    return QTest::qWaitFor([&] { return !w.isApplying(); }, 20000);
}

// Ctrl+E, a message and an install text for every door, OK; the dialog, or null.
TakeoverDialog *askForTakeover(SiteWindow &w)
{
    w.activateWindow();
    if (!QTest::qWaitForWindowActive(&w))
        return nullptr;
    QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
    TakeoverDialog *dialog = w.takeoverDialog();
    if (!dialog)
        return nullptr;
    dialog->messageEdit()->setText("Fire drill");
    dialog->installEdit()->setText("Exit");
    dialog->nameEdit()->setText("fire drill");
    return dialog;
}

QList<SiteTakeover> recorded(const SiteWindow &w)
{
    return readTakeovers(takeoverPathFor(w.session().statePath())).list;
}

// A service manager on PATH for as long as it lives, so that no test reaches this machine's:
// systemd-run runs the given script, systemctl answers; each records its arguments.
class FakeManager
{
public:
    explicit FakeManager(const QByteArray &systemdRun)
        : m_path(qgetenv("PATH"))
    {
        m_ok = write("systemd-run", systemdRun) &&
               write("systemctl", "printf '%s\\n' \"$@\" > \"$0.args\"\n");
        qputenv("PATH", QFile::encodeName(m_bin.path()));
    }
    ~FakeManager() { qputenv("PATH", m_path); }

    bool ok() const { return m_ok; }
    // A program that waits to be let go answers now.
    bool release(const QString &program) const
    {
        QFile go(m_bin.filePath(program + ".go"));
        return go.open(QIODevice::WriteOnly);
    }
    QStringList argumentsOf(const QString &program) const
    {
        QFile file(m_bin.filePath(program + ".args"));
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                   : QStringList();
    }

private:
    bool write(const QString &name, const QByteArray &body) const
    {
        QFile file(m_bin.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write("#!/bin/sh\n" + body) > 0 &&
               file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }

    QTemporaryDir m_bin;
    QByteArray m_path;
    bool m_ok = false;
};

} // namespace

class TestSiteTakeover : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { qunsetenv("LANVORW6_NOW"); }

    // Typing stops at the field's width in wire bytes, a paste keeps what fits, and the counter
    // says how full each field is.
    void theCountersFollowTheTyping()
    {
        QTemporaryDir dir;
        WindowFixture f;
        SiteWindow *w = openSite(f, writeSite(dir, ThreeDoors, {5001, 5002}));
        QVERIFY(w->session().isUsable());
        QTest::mouseClick(w->emergencyButton(), Qt::LeftButton);
        TakeoverDialog *dialog = w->takeoverDialog();
        QVERIFY(dialog);
        QTest::keyClicks(dialog->titleEdit(), "Evacuate the building");
        QCOMPARE(dialog->titleEdit()->text(), QString("Evacuate the bui"));
        QCOMPARE(dialog->titleCounter()->text(), QString("Title: 16 / 16 bytes (windows-1252)"));
        QTest::keyClicks(dialog->messageEdit(), "Leave now");
        QCOMPARE(dialog->messageCounter()->text(),
                 QString("Message: 9 / 128 bytes (windows-1252)"));
        QCOMPARE(dialog->installCounter()->text(), QString("Install: 0 / 16 bytes (windows-1252)"));
        dialog->messageEdit()->setText(QString(130, 'x'));
        QCOMPARE(dialog->messageEdit()->text(), QString(128, 'x'));
        QCOMPARE(dialog->messageCounter()->text(),
                 QString("Message: 128 / 128 bytes (windows-1252)"));
    }

    // What the reader would not show as given is refused whole: the dialog stays with the
    // reason, nothing is asked, recorded or sent.
    void aRequestThatCannotGoIsRefused_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("endPassed");
        QTest::addColumn<QString>("why");
        QTest::newRow("a character the code page lacks")
            << QString::fromUtf8("\xe9\x96\x80") << QString() << false
            << "1 character not in windows-1252";
        QTest::newRow("nothing to take over")
            << QString() << QString() << false << "Give a message";
        QTest::newRow("an end that has passed")
            << "Go" << QString() << true << "The end has passed";
    }

    void aRequestThatCannotGoIsRefused()
    {
        QFETCH(QString, message);
        QFETCH(QString, title);
        QFETCH(bool, endPassed);
        QFETCH(QString, why);
        QTemporaryDir dir;
        FakeController controller;
        WindowFixture f;
        SiteWindow *w =
            openSite(f, writeSite(dir, ThreeDoors, {controller.port(), controller.port()}));
        QTest::mouseClick(w->emergencyButton(), Qt::LeftButton);
        TakeoverDialog *dialog = w->takeoverDialog();
        QVERIFY(dialog);
        dialog->messageEdit()->setText(message);
        dialog->titleEdit()->setText(title);
        if (endPassed) {
            dialog->untilTime()->setChecked(true);
            dialog->endEdit()->setDateTime(QDateTime::currentDateTime().addSecs(-3600));
        }
        QTest::mouseClick(dialog->takeOverButton(), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->errorLabel()->isVisibleTo(dialog));
        QVERIFY2(dialog->errorLabel()->text().contains(why),
                 qPrintable(dialog->errorLabel()->text()));
        QVERIFY(f.confirmation.asked.isEmpty());
        QVERIFY(!QFile::exists(takeoverPathFor(w->session().statePath())));
        QVERIFY(!w->isApplying());
        QCOMPARE(controller.connections, 0);
    }

    // Confirmed, the takeover is recorded and goes to every bus, each bus's messages first;
    // End takeover from the main window takes it off the file and sends the file's texts back.
    void aTakeoverGoesMessagesFirstAndEndingItPutsTheFileBack()
    {
        QTemporaryDir dir;
        FakeController north;
        FakeController south;
        WindowFixture f;
        SiteWindow *w = openSite(f, writeSite(dir, ThreeDoors, {north.port(), south.port()}));
        w->applyChanged();
        QVERIFY(waitForRun(*w));
        QVERIFY(north.waitForBytes(4 * 30) && south.waitForBytes(2 * 30));
        north.received.clear();
        south.received.clear();

        TakeoverDialog *dialog = askForTakeover(*w);
        QVERIFY(dialog);
        QTest::mouseClick(dialog->takeOverButton(), Qt::LeftButton);
        QCOMPARE(f.confirmation.asked.size(), 1);
        QVERIFY2(f.confirmation.asked[0].contains("Doors: 3\nControllers: 2"),
                 qPrintable(f.confirmation.asked[0]));
        QVERIFY(waitForRun(*w));
        const QByteArray toNorth = setMessageLine(at("01", "1"), "Fire drill") +
                                   setMessageLine(at("01", "2"), "Fire drill") +
                                   setInstallLine(at("01", "1"), "Exit") +
                                   setInstallLine(at("01", "2"), "Exit");
        const QByteArray toSouth =
            setMessageLine(at("02", "0"), "Fire drill") + setInstallLine(at("02", "0"), "Exit");
        QVERIFY(north.waitForBytes(toNorth.size()) && south.waitForBytes(toSouth.size()));
        QCOMPARE(north.received, toNorth);
        QCOMPARE(south.received, toSouth);

        const QList<SiteTakeover> takeovers = recorded(*w);
        QCOMPARE(takeovers.size(), 1);
        QCOMPARE(takeovers[0].name, QString("fire drill"));
        QCOMPARE(takeovers[0].message.text, QString("Fire drill"));
        QCOMPARE(takeovers[0].install.text, QString("Exit"));
        QCOMPARE(takeovers[0].doors.size(), 3);
        QVERIFY(!takeovers[0].end.isValid());

        // The table marks the doors and shows the takeover's texts; the drawing shows them too.
        for (int door = 0; door < 3; ++door) {
            const QModelIndex name = w->model()->index(door, SiteDoorModel::DoorColumn);
            QCOMPARE(name.data(SiteDoorModel::TakeoverRole).toStringList(),
                     QStringList{"fire drill"});
            QCOMPARE(name.data(Qt::ToolTipRole).toString(), QString("Under takeover 'fire drill'"));
            QCOMPARE(w->model()->index(door, SiteDoorModel::MessageColumn).data().toString(),
                     QString("Fire drill"));
            QCOMPARE(w->model()
                         ->index(door, SiteDoorModel::MessageColumn)
                         .data(SiteDoorModel::MarkRole)
                         .toInt(),
                     int(SiteDoorModel::Mark::None));
            QCOMPARE(siteDisplayState(w->session(), door, false).message, QString("Fire drill"));
        }
        const QString since = takeovers[0].start.toLocalTime().toString("HH:mm");
        for (TakeoverBanner *banner : {w->takeoverBanner(), mainBanner(f)}) {
            QVERIFY(banner && banner->isVisible());
            QCOMPARE(banner->label()->text(),
                     QString("Takeover 'fire drill' on 3 doors since %1").arg(since));
        }

        // Ended from the main window's status bar.
        north.received.clear();
        south.received.clear();
        QTest::mouseClick(mainBanner(f)->endButton(), Qt::LeftButton);
        QVERIFY(waitForRun(*w));
        const QByteArray backNorth =
            setMessageLine(at("01", "1"), "Welcome") + setMessageLine(at("01", "2"), "Open") +
            setInstallLine(at("01", "1"), "Hall") + setInstallLine(at("01", "2"), "Gate");
        const QByteArray backSouth =
            setMessageLine(at("02", "0"), "Closed") + setInstallLine(at("02", "0"), "Yard");
        QVERIFY(north.waitForBytes(backNorth.size()) && south.waitForBytes(backSouth.size()));
        QCOMPARE(north.received, backNorth);
        QCOMPARE(south.received, backSouth);
        QVERIFY(recorded(*w).isEmpty());
        QVERIFY(!w->takeoverBanner()->isVisible());
        QVERIFY(!mainBanner(f)->isVisible());
        for (int door = 0; door < 3; ++door) {
            QVERIFY(w->model()
                        ->index(door, SiteDoorModel::DoorColumn)
                        .data(SiteDoorModel::TakeoverRole)
                        .toStringList()
                        .isEmpty());
            QCOMPARE(siteDisplayState(w->session(), door, false).message,
                     w->session().doors()[door].message.text);
        }
    }

    // A door whose message the file leaves alone gets back what its reader showed before the
    // takeover; one the state knows nothing of gets its message cleared.
    void endTakeoverPutsBackWhatTheDoorsShowed()
    {
        QTemporaryDir dir;
        FakeController bus;
        WindowFixture f;
        SiteWindow *w = openSite(f, writeSite(dir,
                                              "door,host,port,controller,reader,install,message\n"
                                              "Hall,127.0.0.1,@1,1,1,Hall,\n"
                                              "Gate,127.0.0.1,@1,1,2,Gate,\n",
                                              {bus.port()}));
        SiteState state;
        state.readers[w->session().doors()[0].readerKey()].field(SiteField::Message) =
            SiteFieldState{"Welcome", false, QDateTime::currentDateTime()};
        putFile(w->session().statePath(), stateToJson(state));

        TakeoverDialog *dialog = askForTakeover(*w);
        QVERIFY(dialog);
        QTest::mouseClick(dialog->takeOverButton(), Qt::LeftButton);
        QVERIFY(waitForRun(*w));
        const QByteArray taken = setMessageLine(at("01", "1"), "Fire drill") +
                                 setMessageLine(at("01", "2"), "Fire drill") +
                                 setInstallLine(at("01", "1"), "Exit") +
                                 setInstallLine(at("01", "2"), "Exit");
        QVERIFY(bus.waitForBytes(taken.size()));
        bus.received.clear();

        QTest::mouseClick(w->takeoverBanner()->endButton(), Qt::LeftButton);
        QVERIFY(waitForRun(*w));
        const QByteArray back =
            setMessageLine(at("01", "1"), "Welcome") + clearMessageLine(at("01", "2")) +
            setInstallLine(at("01", "1"), "Hall") + setInstallLine(at("01", "2"), "Gate");
        QVERIFY(bus.waitForBytes(back.size()));
        QCOMPARE(bus.received, back);
        QVERIFY(recorded(*w).isEmpty());
    }

    // A takeover recorded beside the state (by lanvorw6ctl, say) shows on both windows, in the
    // words and times it was given.
    void theBannerNamesTheTakeoverOnBothWindows_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("words");
        QTest::newRow("until a time")
            << "2026-12-18T10:30:00"
            << "Takeover 'fire drill' on 2 doors since 10:02, until 10:30";
        QTest::newRow("until ended") << QString() << "Takeover 'fire drill' on 2 doors since 10:02";
    }

    void theBannerNamesTheTakeoverOnBothWindows()
    {
        QFETCH(QString, end);
        QFETCH(QString, words);
        qputenv("LANVORW6_NOW", "2026-12-18T10:05:00");
        QTemporaryDir dir;
        const QString site = writeSite(dir, ThreeDoors, {5001, 5002});
        SiteTakeover takeover;
        takeover.name = "fire drill";
        takeover.message = SiteText{SiteText::Kind::Set, "Fire drill", "Fire drill"};
        takeover.doors = {"127.0.0.1:5001/01/1", "127.0.0.1:5001/01/2"};
        takeover.start = QDateTime::fromString("2026-12-18T10:02:00", Qt::ISODate);
        takeover.end = QDateTime::fromString(end, Qt::ISODate);
        takeover.by = "guard@desk";
        QCOMPARE(writeTakeovers(takeoverPathFor(defaultStatePath(site)), {takeover}), QString());

        WindowFixture f;
        SiteWindow *w = openSite(f, site);
        for (TakeoverBanner *banner : {w->takeoverBanner(), mainBanner(f)}) {
            QVERIFY(banner && banner->isVisible());
            QCOMPARE(banner->label()->text(), words);
            QVERIFY(banner->endButton()->isEnabled());
        }
        QCOMPARE(w->model()
                     ->index(2, SiteDoorModel::DoorColumn)
                     .data(SiteDoorModel::TakeoverRole)
                     .toStringList(),
                 QStringList());
        // Yard is not covered; the others want the takeover's message over the file's.
        QCOMPARE(w->model()->index(0, SiteDoorModel::MessageColumn).data().toString(),
                 QString("Fire drill"));
        QCOMPARE(w->model()->index(2, SiteDoorModel::MessageColumn).data().toString(),
                 QString("Closed"));
    }

    // Past its end the takeover no longer counts, with no one at the keyboard: its doors get
    // the file's texts back, whether the window's own look at the clock notices it first or a
    // re-read of the files does (the end is not lost with the takeover's name).
    void aTakeoverPastItsEndGivesItsDoorsBack_data()
    {
        QTest::addColumn<bool>("reread"); // else the window's timer
        QTest::newRow("on time by itself") << false;
        QTest::newRow("noticed first by a re-read") << true;
    }

    void aTakeoverPastItsEndGivesItsDoorsBack()
    {
        QFETCH(bool, reread);
        QTemporaryDir dir;
        FakeController controller;
        WindowFixture f;
        SiteWindow *w =
            openSite(f, writeSite(dir, ThreeDoors, {controller.port(), controller.port()}));
        w->applyChanged();
        QVERIFY(waitForRun(*w));
        SiteTakeover takeover;
        takeover.name = "drill";
        takeover.message = SiteText{SiteText::Kind::Set, "Drill", "Drill"};
        takeover.doors = {w->session().doors()[0].readerKey()};
        takeover.start = QDateTime::currentDateTime().addSecs(-60);
        // A re-read's window is not due at its timer for an hour.
        takeover.end = QDateTime::currentDateTime().addSecs(reread ? 3600 : 4);
        QCOMPARE(writeTakeovers(takeoverPathFor(w->session().statePath()), {takeover}), QString());
        w->reload();
        QVERIFY(w->takeoverBanner()->isVisible());
        QCOMPARE(w->model()->index(0, SiteDoorModel::MessageColumn).data().toString(),
                 QString("Drill"));
        controller.received.clear();
        w->applyChanged();
        QVERIFY(waitForRun(*w));
        const QByteArray drill = setMessageLine(at("01", "1"), "Drill");
        QVERIFY(controller.waitForBytes(drill.size()));
        QCOMPARE(controller.received, drill);

        controller.received.clear();
        if (reread) {
            qputenv("LANVORW6_NOW", takeover.end.addSecs(60).toString(Qt::ISODate).toLatin1());
            w->reload();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!w->takeoverBanner()->isVisible(), 15000);
        QVERIFY(!mainBanner(f)->isVisible());
        const QByteArray back = setMessageLine(at("01", "1"), "Welcome");
        QVERIFY(controller.waitForBytes(back.size(), 15000));
        QVERIFY(waitForRun(*w));
        QCOMPARE(controller.received, back);
        QCOMPARE(w->model()->index(0, SiteDoorModel::MessageColumn).data().toString(),
                 QString("Welcome"));
        QCOMPARE(siteDisplayState(w->session(), 0, false).message, QString("Welcome"));
    }

    // A takeover with an end has the service manager run the sender's apply then, as the
    // sender's own takeover does, and End takeover stops that timer; where no manager answers,
    // the window says so in the sender's words. Fakes on PATH record what they were asked. A
    // manager slow to answer holds neither the doors nor the window.
    void aTakeoverWithAnEndArrangesItsTimer_data()
    {
        QTest::addColumn<QByteArray>("systemdRun");
        QTest::addColumn<bool>("held");    // answers only once the test lets it
        QTest::addColumn<QString>("said"); // empty: nothing said of the timer
        const QByteArray record = "printf '%s\\n' \"$@\" > \"$0.args\"\n";
        const QByteArray hold = "while [ ! -e \"$0.go\" ]; do /bin/sleep 0.05; done\n";
        const QByteArray refuse = "echo 'Failed to connect to bus: No medium found' >&2\nexit 1\n";
        const QString notOnTime = "service manager answered (Failed to connect to bus: No medium "
                                  "found): nothing will end the takeover on time; at ";
        QTest::newRow("a manager answers") << record << false << QString();
        QTest::newRow("no manager answers") << record + refuse << false << notOnTime;
        QTest::newRow("a manager answers late") << record + hold << true << QString();
        QTest::newRow("the late answer is no") << record + hold + refuse << true << notOnTime;
    }

    void aTakeoverWithAnEndArrangesItsTimer()
    {
        QFETCH(QByteArray, systemdRun);
        QFETCH(bool, held);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const FakeManager manager(systemdRun);
        QVERIFY(manager.ok());
        FakeController north;
        FakeController south;
        WindowFixture f;
        const QString site = writeSite(dir, ThreeDoors, {north.port(), south.port()});
        SiteWindow *w = openSite(f, site);
        TakeoverDialog *dialog = askForTakeover(*w);
        QVERIFY(dialog);
        dialog->forMinutes()->setChecked(true);
        dialog->minutesBox()->setValue(30);
        QTest::mouseClick(dialog->takeOverButton(), Qt::LeftButton);
        QVERIFY(waitForRun(*w));
        const QList<SiteTakeover> takeovers = recorded(*w);
        QCOMPARE(takeovers.size(), 1);
        QVERIFY(takeovers[0].end.isValid());
        if (held) {
            // Every door was set while the manager still had not answered.
            QCOMPARE(siteDisplayState(w->session(), 0, false).message, QString("Fire drill"));
            QVERIFY2(!w->progressLabel()->text().contains("takeover on time"),
                     qPrintable(w->progressLabel()->text()));
            QVERIFY(manager.release("systemd-run"));
        }

        const QString unit = takeoverUnitName(site, "fire drill");
        QStringList expected;
        if (::geteuid() != 0)
            expected << "--user";
        expected << "--on-calendar=" +
                        takeovers[0].end.toLocalTime().toString("yyyy-MM-dd HH:mm:ss")
                 << "--unit=" + unit << "--timer-property=AccuracySec=1s"
                 << "--description=Ends a takeover of the readers' displays"
                 << "--" << QDir(QCoreApplication::applicationDirPath()).filePath("lanvorw6ctl")
                 << "--wait"
                 << "--codepage" << w->session().wireCodePage() << "--state"
                 << QFileInfo(w->session().statePath()).absoluteFilePath() << "apply"
                 << QFileInfo(site).absoluteFilePath();
        QTRY_COMPARE_WITH_TIMEOUT(manager.argumentsOf("systemd-run"), expected, 20000);
        if (said.isEmpty()) {
            // The answer is in once its request is gone; no word of it is the right word.
            QTRY_VERIFY_WITH_TIMEOUT(w->findChildren<ManagerRequest *>().isEmpty(), 20000);
            QVERIFY2(!w->progressLabel()->text().contains("takeover on time"),
                     qPrintable(w->progressLabel()->text()));
        } else {
            QTRY_VERIFY2_WITH_TIMEOUT(w->progressLabel()->text().contains(said),
                                      qPrintable(w->progressLabel()->text()), 20000);
        }

        QTest::mouseClick(w->takeoverBanner()->endButton(), Qt::LeftButton);
        QVERIFY(waitForRun(*w));
        QVERIFY(recorded(*w).isEmpty());
        QStringList stop;
        if (::geteuid() != 0)
            stop << "--user";
        stop << "stop" << unit + ".timer";
        QTRY_COMPARE_WITH_TIMEOUT(manager.argumentsOf("systemctl"), stop, 20000);
    }

    // With LANVOR_SHOTS set to a folder, the README's pictures: the dialog, the banner on both
    // windows and a restore under way, in English and in the Simplified captions.
    void screenshots_data()
    {
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<QString>("message");
        QTest::newRow("en") << false << "Fire drill: leave by the stairs";
        QTest::newRow("cn") << true << QString::fromUtf8("消防演习：请走楼梯离开");
    }

    void screenshots()
    {
        QFETCH(bool, chinese);
        QFETCH(QString, message);
        const QString shots = qEnvironmentVariable("LANVOR_SHOTS");
        const QString suffix = QTest::currentDataTag();
        auto save = [&](QWidget *widget, const QString &name) {
            // The picture and the summary follow the rows once per turn of the event loop.
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QImage shot = widget->grab().toImage();
            QVERIFY(!shot.isNull());
            if (!shots.isEmpty())
                QVERIFY(shot.save(QDir(shots).filePath(
                    QStringLiteral("site-takeover-%1-%2.png").arg(name, suffix))));
        };
        QTemporaryDir dir;
        const FakeManager manager("exit 0\n"); // the takeover has an end
        QVERIFY(manager.ok());
        std::array<FakeController, 3> buses;
        const QString site =
            writeSite(dir,
                      "door,host,port,controller,reader,mode,title,message,groups\n"
                      "Lobby,127.0.0.1,@1,1,1,1,Lobby,Show your card,north\n"
                      "Back door,127.0.0.1,@1,1,2,1,Back door,Welcome,north\n"
                      "Stairs,127.0.0.1,@1,1,3,1,Stairs,Welcome,north\n"
                      "Car park,127.0.0.1,@2,2,0,1,Car park,Drive slowly,south\n"
                      "Gate,127.0.0.1,@2,2,1,1,Gate,Show your card,south\n"
                      "Loading bay,127.0.0.1,@3,3,0,1,Loading,Deliveries,south\n",
                      {buses[0].port(), buses[1].port(), buses[2].port()});
        // The Simplified captions' own code page carries the message.
        WindowFixture f({}, chinese ? QString() : QStringLiteral("CP1252"));
        if (chinese)
            QTest::mouseClick(f.window->btnGB, Qt::LeftButton);
        SiteWindow *w = openSite(f, site);
        w->resize(1180, 560);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->applyChanged();
        QVERIFY(waitForRun(*w));

        QTest::mouseClick(w->emergencyButton(), Qt::LeftButton);
        TakeoverDialog *dialog = w->takeoverDialog();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialog->messageEdit()->setText(message);
        dialog->nameEdit()->setText(chinese ? QString::fromUtf8("消防演习") : "fire drill");
        dialog->forMinutes()->setChecked(true);
        save(dialog, "dialog");
        QTest::mouseClick(dialog->takeOverButton(), Qt::LeftButton);
        QVERIFY(waitForRun(*w));
        QVERIFY(w->takeoverBanner()->isVisible());
        w->view()->resizeColumnsToContents();
        save(w, "banner-site");
        QVERIFY(mainBanner(f)->isVisible());
        save(f.window.get(), "banner-main");

        // The pauses as designed, so the restore is caught midway.
        w->setPaceScale(1);
        QTest::mouseClick(w->takeoverBanner()->endButton(), Qt::LeftButton);
        QVERIFY(w->isApplying());
        QVERIFY(QTest::qWaitFor([&] { return w->progressBar()->value() >= 2; }, 20000));
        QVERIFY(w->isApplying());
        save(w, "restore");
        QVERIFY(waitForRun(*w));
        QVERIFY(!w->takeoverBanner()->isVisible());
    }
};

QTEST_MAIN(TestSiteTakeover)
#include "tst_sitetakeover.moc"
