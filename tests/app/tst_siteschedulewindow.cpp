// A site's schedule in the Site window, headless: the doors previewed at a chosen moment (the
// table and the reader drawing), each cell naming the row that governs it, the Schedule tab's
// coming changes, and the schedule's errors listed with the site's.

#include "windowfixture.h"

#include "app/site/scheduleview.h"
#include "app/site/sitedoormodel.h"
#include "app/site/sitewindow.h"
#include "dispatch/sitestate.h"
#include "protocol/siteschedule.h"
#include "widgets/displayview.h"

#include "../common/fakecontroller.h"
#include "../common/sitefixture.h"

#include <QDateTimeEdit>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <QToolTip>
#include <array>

using namespace lanvor;

namespace {

// Drives the Site window over a three-door site with a schedule beside it and checks what its
// views make of a given moment. A test writes both files to a temporary folder, opens them through
// the main window, then reads the door model, the reader drawing, the schedule table or the error
// list. Both files must be on disk before the window opens, since opening reads them. Where the
// moment matters, LANVORW6_NOW pins the clock first; it belongs to the whole process, so it is
// cleared after each test. Doors are addressed by model row: 0 Hall, 1 Gate, 2 Yard.
const QByteArray ThreeDoors = "door,host,port,controller,reader,install,message,groups\n"
                              "Hall,127.0.0.1,@1,1,1,Hall,Welcome,north\n"
                              "Gate,127.0.0.1,@1,1,2,Gate,Open,north\n"
                              "Yard,127.0.0.1,@2,2,0,Yard,Closed,south\n";

// The north doors closed at weekends, the yard taking deliveries on weekday mornings.
const QByteArray WeekSchedule = "name,doors,days,start,end,message\n"
                                "Weekend,@north,Sat-Sun,,,Closed for the weekend\n"
                                "Deliveries,Yard,Mon-Fri,08:00,16:00,Deliveries 8-16\n";

// The file dialog is answered in advance, because openSiteWindow() asks it during the call. The
// window returned belongs to the fixture's main window, so it must not be used after f is gone.
SiteWindow *openSite(WindowFixture &f, const QString &site)
{
    f.siteDialog.answer = site;
    f.window->openSiteWindow(true);
    return f.window->siteWindow();
}

// This is an index of the source model, whose rows follow the site file. The table shows a proxy,
// so an index from here has to be mapped before the view can use it.
QModelIndex cell(const SiteWindow &w, int door, int column)
{
    return w.model()->index(door, column);
}

QString message(const SiteWindow &w, int door)
{
    return w.model()->data(cell(w, door, SiteDoorModel::MessageColumn)).toString();
}

// An ISO text without an offset is read as local time, the same way the tests expect the pinned
// LANVORW6_NOW to be read, so the two can be compared directly.
QDateTime local(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

} // namespace

class TestSiteScheduleWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after every test function and every data row, so a moment pinned by one
    // cannot reach the next, even when a check failed halfway.
    void cleanup() { qunsetenv("LANVORW6_NOW"); }

    void thePreviewShowsWhatEachDoorWantsThen_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QStringList>("messages"); // Hall, Gate, Yard
        QTest::newRow("saturday noon")
            << "2026-12-19T12:00:00"
            << QStringList{"Closed for the weekend", "Closed for the weekend", "Closed"};
        // Weekend leaves start and end empty and so covers whole days: the last minute of Sunday
        // still belongs to it.
        QTest::newRow("sunday just before midnight")
            << "2026-12-20T23:59:00"
            << QStringList{"Closed for the weekend", "Closed for the weekend", "Closed"};
        QTest::newRow("monday morning")
            << "2026-12-21T09:00:00" << QStringList{"Welcome", "Open", "Deliveries 8-16"};
        // The end of a row is exclusive. At 16:00 sharp Deliveries no longer counts and Yard falls
        // back to the site file's "Closed".
        QTest::newRow("monday as deliveries end")
            << "2026-12-21T16:00:00" << QStringList{"Welcome", "Open", "Closed"};
    }

    void thePreviewShowsWhatEachDoorWantsThen()
    {
        QFETCH(QString, moment);
        QFETCH(QStringList, messages);
        // Now is a Thursday evening: nothing of the schedule is in force.
        qputenv("LANVORW6_NOW", "2026-12-17T18:00:00");
        QTemporaryDir dir;
        // The ports stand in for @1 and @2: Hall and Gate share 5001, Yard has 5002. No controller
        // listens for this test, which only previews and never applies.
        const QString site = writeSite(dir, ThreeDoors, {5001, 5002});
        putFile(schedulePathFor(site), WeekSchedule);
        WindowFixture f;
        SiteWindow *w = openSite(f, site);
        QVERIFY(w->session().isUsable());
        QCOMPARE(message(*w, 0), QStringLiteral("Welcome"));
        // Checked before a moment is picked, so that the disabled button further down can only
        // come from the preview.
        QVERIFY(w->applyChangedButton()->isEnabled());

        // Goes through the date editor, as an operator would, rather than through choose();
        // chosen() must then report the same moment.
        w->showAtBar()->edit()->setDateTime(local(qPrintable(moment)));
        QCOMPARE(w->showAtBar()->chosen(), local(qPrintable(moment)));
        for (int door = 0; door < messages.size(); ++door) {
            QCOMPARE(message(*w, door), messages[door]);
            // The reader drawing follows the same moment.
            w->selectDoor(door);
            QCOMPARE(w->displayView()->readerState().message, messages[door]);
        }
        // Apply sends what the doors want now, so not while another moment is shown.
        QVERIFY(!w->applyChangedButton()->isEnabled());

        // Back at now, chosen() is empty and the editor shows the pinned clock again, not the
        // moment last previewed.
        QTest::mouseClick(w->showAtBar()->nowButton(), Qt::LeftButton);
        QVERIFY(!w->showAtBar()->chosen());
        QCOMPARE(w->showAtBar()->edit()->dateTime(), local("2026-12-17T18:00:00"));
        QCOMPARE(message(*w, 0), QStringLiteral("Welcome"));
        QVERIFY(w->applyChangedButton()->isEnabled());
    }

    // A run sends what the doors want now, whatever moment the table showed.
    void aRunGoesBackToNow()
    {
        qputenv("LANVORW6_NOW", "2026-12-17T18:00:00");
        QTemporaryDir dir;
        // This test really sends, so each bus needs a controller that answers: the first takes
        // Hall and Gate, the second Yard.
        std::array<FakeController, 2> buses;
        const QString site = writeSite(dir, ThreeDoors, {buses[0].port(), buses[1].port()});
        putFile(schedulePathFor(site), WeekSchedule);
        WindowFixture f;
        SiteWindow *w = openSite(f, site);
        // Scales the pauses between sends to a fiftieth, so the run ends well within the wait
        // below.
        w->setPaceScale(0.02);
        w->showAtBar()->choose(local("2026-12-19T12:00:00"));
        QCOMPARE(message(*w, 0), QStringLiteral("Closed for the weekend"));
        // Called directly because the button is disabled while another moment is shown.
        w->applyChanged();
        // Looked at before the event loop turns again: the return to now has to happen inside
        // applyChanged(), ahead of the sending, or the run would be planned from Saturday's texts.
        QVERIFY(!w->showAtBar()->chosen());
        QVERIFY(QTest::qWaitFor([&] { return !w->isApplying(); }, 20000));
        QCOMPARE(message(*w, 0), QStringLiteral("Welcome"));
        // The recorded state tells what was sent. "Closed for the weekend" here would mean the run
        // had used the previewed moment although the table had gone back to now.
        QCOMPARE(w->session().readerState(0)->fields[int(SiteField::Message)]->value,
                 QStringLiteral("Welcome"));
    }

    void eachCellNamesTheRowThatGovernsIt_data()
    {
        QTest::addColumn<int>("door");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("named");
        // Rows are counted as in the file with the header as row 1, which makes Weekend row 2 and
        // Deliveries row 3.
        QTest::newRow("weekend row")
            << 0 << int(SiteDoorModel::MessageColumn) << "Schedule row 2 'Weekend' wants this";
        // On a Saturday no row covers Yard, as Deliveries runs Monday to Friday, so the site file
        // decides.
        QTest::newRow("file under no row")
            << 2 << int(SiteDoorModel::MessageColumn) << "The site file wants this";
        // Weekend does cover Gate, but it only gives a message; the install text beside it is
        // still the site file's. The naming is per cell, not per door.
        QTest::newRow("file beside a row")
            << 1 << int(SiteDoorModel::InstallColumn) << "The site file wants this";
    }

    void eachCellNamesTheRowThatGovernsIt()
    {
        QFETCH(int, door);
        QFETCH(int, column);
        QFETCH(QString, named);
        // Here Saturday is the clock's own time and nothing is previewed.
        qputenv("LANVORW6_NOW", "2026-12-19T12:00:00");
        QTemporaryDir dir;
        const QString site = writeSite(dir, ThreeDoors, {5001, 5002});
        putFile(schedulePathFor(site), WeekSchedule);
        WindowFixture f;
        SiteWindow *w = openSite(f, site);
        QVERIFY(w->session().isUsable());
        // Only the opening words are compared, so the tip may go on with further details.
        const QString tip = w->model()->data(cell(*w, door, column), Qt::ToolTipRole).toString();
        QVERIFY2(tip.startsWith(named), qPrintable(tip));
    }

    void theScheduleTabListsTheComingChanges_data()
    {
        QTest::addColumn<QString>("language"); // the button pressed with the window open
        QTest::addColumn<QStringList>("days"); // Thursday to Wednesday, as the table names them
        QTest::newRow("English") << QString()
                                 << QStringList{"Thu", "Fri", "Sat", "Mon", "Tue", "Wed"};
        QTest::newRow("Simplified")
            << "GB" << QStringList{"周四", "周五", "周六", "周一", "周二", "周三"};
        QTest::newRow("Traditional")
            << "BIG5" << QStringList{"週四", "週五", "週六", "週一", "週二", "週三"};
    }

    void theScheduleTabListsTheComingChanges()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, days);
        // At 10:00 on a Thursday Deliveries is already in force, so the first change to come is
        // its end at 16:00, not a start.
        qputenv("LANVORW6_NOW", "2026-12-17T10:00:00");
        QTemporaryDir dir;
        const QString site = writeSite(dir, ThreeDoors, {5001, 5002});
        putFile(schedulePathFor(site), WeekSchedule);
        WindowFixture f;
        SiteWindow *w = openSite(f, site);
        QVERIFY(w->session().isUsable());
        QCOMPARE(w->tabs()->count(), 2);
        // The button is pressed with the Site window already open, so a table filled in one
        // language has to be redone in another.
        if (language == "GB")
            QTest::mouseClick(f.window->btnGB, Qt::LeftButton);
        else if (language == "BIG5")
            QTest::mouseClick(f.window->btnBIG5, Qt::LeftButton);
        const QTableWidget *table = w->scheduleView()->table();
        // Thursday 16:00 to the next Thursday 08:00: deliveries end and start on each weekday,
        // the weekend starts and ends once.
        const QString thu = days[0], fri = days[1], sat = days[2], mon = days[3], tue = days[4],
                      wed = days[5];
        // Each row holds the moment, the rows that start, the rows that end and the number of
        // doors touched: 2 for Weekend (Hall and Gate), 1 for Deliveries (Yard). The list stops at
        // Thursday 08:00, since the end at 16:00 that day lies more than a week after the pinned
        // 10:00.
        const QList<QStringList> expected{
            {thu + " 2026-12-17 16:00", "", "3 'Deliveries'", "1"},
            {fri + " 2026-12-18 08:00", "3 'Deliveries'", "", "1"},
            {fri + " 2026-12-18 16:00", "", "3 'Deliveries'", "1"},
            {sat + " 2026-12-19 00:00", "2 'Weekend'", "", "2"},
            {mon + " 2026-12-21 00:00", "", "2 'Weekend'", "2"},
            {mon + " 2026-12-21 08:00", "3 'Deliveries'", "", "1"},
            {mon + " 2026-12-21 16:00", "", "3 'Deliveries'", "1"},
            {tue + " 2026-12-22 08:00", "3 'Deliveries'", "", "1"},
            {tue + " 2026-12-22 16:00", "", "3 'Deliveries'", "1"},
            {wed + " 2026-12-23 08:00", "3 'Deliveries'", "", "1"},
            {wed + " 2026-12-23 16:00", "", "3 'Deliveries'", "1"},
            {thu + " 2026-12-24 08:00", "3 'Deliveries'", "", "1"},
        };
        // The language changes as its posted event arrives.
        QTRY_VERIFY(table->rowCount() > 0 &&
                    table->item(0, ScheduleChangesView::WhenColumn)->text().startsWith(thu));
        // Each row is joined into one string, so a failure prints the whole first row that differs
        // instead of a single cell.
        QStringList listed, wanted;
        for (int row = 0; row < table->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < ScheduleChangesView::ColumnCount; ++column)
                cells.append(table->item(row, column)->text());
            listed.append(cells.join(QStringLiteral(" | ")));
        }
        for (const QStringList &cells : expected)
            wanted.append(cells.join(QStringLiteral(" | ")));
        QCOMPARE(listed, wanted);
    }

    void theSchedulesErrorsAreListedWithTheSites_data()
    {
        QTest::addColumn<QByteArray>("schedule");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("column");
        // The added line is row 4, after the header and the two sound rows. There is no hour 25,
        // and the error names the column that holds it.
        QTest::newRow("bad time") << QByteArray(WeekSchedule + "Late,,,25:00,,Late\n")
                                  << "site.schedule.csv:4"
                                  << "start";
        // The site file knows the groups north and south only, so @east can be judged only with
        // both files read.
        QTest::newRow("unknown group")
            << QByteArray(WeekSchedule + "Nowhere,@east,,,,Nobody\n") << "site.schedule.csv:4"
            << "doors";
    }

    void theSchedulesErrorsAreListedWithTheSites()
    {
        QFETCH(QByteArray, schedule);
        QFETCH(QString, row);
        QFETCH(QString, column);
        QTemporaryDir dir;
        const QString site = writeSite(dir, ThreeDoors, {5001, 5002});
        putFile(schedulePathFor(site), schedule);
        WindowFixture f;
        SiteWindow *w = openSite(f, site);
        // The site file itself is sound; one bad schedule row is enough to make the whole session
        // unusable and to bar applying.
        QVERIFY(!w->session().isUsable());
        QVERIFY(!w->applyChangedButton()->isEnabled());
        const QTableWidget *errors = w->errorsView();
        // Exactly one error: neither the sound rows nor the site file add any of their own.
        QCOMPARE(errors->rowCount(), 1);
        QCOMPARE(errors->item(0, 0)->text(), row);
        QCOMPARE(errors->item(0, 1)->text(), column);
    }

    // Pictures for the docs when LANVOR_SHOTS names a folder (under a real display for the
    // tooltip, which is a window of its own); each picture is taken either way.
    void screenshots_data()
    {
        QTest::addColumn<bool>("chinese");
        QTest::newRow("en") << false;
        QTest::newRow("cn") << true;
    }

    void screenshots()
    {
        QFETCH(bool, chinese);
        const QString shots = qEnvironmentVariable("LANVOR_SHOTS");
        const QString suffix = QTest::currentDataTag();
        // A QVERIFY that fails in here returns from the lambda only: the test is marked as failed,
        // yet it goes on to the next picture.
        auto save = [&](const QImage &shot, const QString &name) {
            QVERIFY(!shot.isNull());
            if (!shots.isEmpty())
                QVERIFY(shot.save(QDir(shots).filePath(
                    QStringLiteral("site-schedule-%1-%2.png").arg(name, suffix))));
        };
        // Layout requests are posted events. They are sent explicitly after the others, so that a
        // grab shows the final geometry.
        auto settle = [] {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        };
        qputenv("LANVORW6_NOW", "2026-12-17T10:00:00");
        QTemporaryDir dir;
        const QString site = writeSite(dir, ThreeDoors, {5001, 5002});
        putFile(schedulePathFor(site), WeekSchedule);
        WindowFixture f({}, chinese ? QString() : QStringLiteral("CP1252"));
        if (chinese)
            QTest::mouseClick(f.window->btnGB, Qt::LeftButton);
        SiteWindow *w = openSite(f, site);
        w->resize(1180, 560);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->showAtBar()->choose(local("2026-12-19T12:00:00"));
        w->selectDoor(0);
        w->view()->resizeColumnsToContents();
        settle();
        save(w->grab().toImage(), "preview");

        // visualRect() knows the proxy's indexes only, and sorting may have moved the door to
        // another row, so the source index is mapped first.
        const QModelIndex hall =
            w->proxy()->mapFromSource(cell(*w, 0, SiteDoorModel::MessageColumn));
        const QRect place = w->view()->visualRect(hall);
        const QPoint at = w->view()->viewport()->mapToGlobal(place.center());
        // Shown by call rather than by hovering, which does not depend on where the pointer is.
        QToolTip::showText(at, hall.data(Qt::ToolTipRole).toString(), w->view()->viewport());
        QVERIFY(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000));
        settle();
        QScreen *screen = w->screen();
        // Window 0 is the whole screen. A grab of the Site window alone would miss the tooltip, so
        // the window's frame is cut out of the full picture instead.
        const QImage whole = screen->grabWindow(0).toImage();
        // The offscreen platform grabs nothing of the screen: the window then stands in.
        save(whole.isNull()
                 ? w->grab().toImage()
                 : whole.copy(QRect(w->frameGeometry().topLeft(), w->frameGeometry().size())),
             "tooltip");
        QToolTip::hideText();

        w->tabs()->setCurrentWidget(w->scheduleView());
        settle();
        save(w->grab().toImage(), "tab");
    }
};

// Provides main() with a QApplication. The test class is declared in a .cpp, so its moc output is
// included after it.
QTEST_MAIN(TestSiteScheduleWindow)
#include "tst_siteschedulewindow.moc"
