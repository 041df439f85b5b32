// What each door wants by the clock: a schedule's weekly, overnight, one-time and dated rows,
// their priorities and ties, on ordinary days and on the days the clocks change.

#include "dispatch/doorschedule.h"
#include "protocol/siteschedule.h"

#include <QTest>

using namespace lanvor;

namespace {

// A text that is set, with its Latin-1 bytes beside it. toLatin1() cannot keep characters outside
// Latin-1, so test texts must stay within it.
SiteText text(const QString &value)
{
    return {SiteText::Kind::Set, value, value.toLatin1()};
}

// The title is the door's own name and the message is always Welcome, so a result such as
// "Dock1=Welcome/Dock1" shows at once that no row touched the door.
SiteDoor door(const QString &name, const QStringList &groups)
{
    SiteDoor d;
    d.name = name;
    d.groups = groups;
    d.mode = 1;
    d.sentMode = 1;
    d.title = text(name);
    d.message = text(QStringLiteral("Welcome"));
    return d;
}

// Two doors share the group dock, Hall is alone in lobby and Gate is in no group, so rows can
// choose by name, by group, by pattern or, left blank, every door. The order here is the order of
// the doors in the expected strings.
QList<SiteDoor> site()
{
    return {door("Hall", {"lobby"}), door("Dock1", {"dock"}), door("Dock2", {"dock"}),
            door("Gate", {})};
}

// The rows are numbered as the sheet numbers them: the header is row 1.
const char ScheduleCsv[] =
    "name;doors;priority;days;start;end;from;until;timezone;title;message\n"
    "Closed;;;;18:00;07:00;;;Europe/Berlin;;Closed\n"                             // 2
    "Weekend;;;Sat,Sun;;;;;Europe/Berlin;;Weekend closed\n"                       // 3
    "Dock 1 note;dock1;;Mon-Fri;08:00;16:00;;;Europe/Berlin;;Dock 1 deliveries\n" // 4
    "Deliveries;@dock;;Mon-Fri;08:00;16:00;;;Europe/Berlin;;Deliveries 8-16\n"    // 5
    "Holiday;;10;;;;2026-12-24;2027-01-02;Europe/Berlin;;Holiday\n"               // 6
    "Inspection;Dock*;;;;;2026-12-16 14:00;2026-12-16 15:00;Europe/Berlin;Inspect;Inspection\n"
    "Winter;Gate;;Mon-Fri;07:00;09:00;2026-12-01;2027-03-01;Europe/Berlin;Winter;\n"; // 8

// Takes sheets separated by semicolons or by commas; the tests use both. Errors come back inside
// the schedule, so callers check ok() before they use the rows.
SiteSchedule readSchedule(const QByteArray &csv)
{
    SiteReadOptions options;
    options.fileName = QStringLiteral("site.schedule.csv");
    options.wireCodePage = QStringLiteral("CP1252");
    return readSiteSchedule(csv, options);
}

// "Hall=Welcome/Hall Dock1=...": each door's message and title, with the governing rows.
QString wants(const SiteSchedule &schedule, const QDateTime &moment, QString *governing = nullptr)
{
    // Two separate questions are answered here and joined per door below: which rows choose the
    // door, whatever the time, and which rows are in force at the moment, whatever the door.
    ScheduleDoors doors(schedule.rows);
    const ScheduleClock clock(schedule.rows);
    // One flag for each row, by its index in schedule.rows.
    const std::vector<bool> inForce = clock.inForceAt(moment);
    QStringList all, by;
    for (const SiteDoor &fileDoor : site()) {
        // Message and title are governed separately, so two rows can share a door. On the holiday
        // morning Gate is 6/8: row 6 gives the message but has no title, so row 8 gives that.
        FieldGovernors governors;
        const SiteDoor wanted =
            doorWantsAt(fileDoor, scheduledFor(schedule.rows, doors.choose(fileDoor), inForce), {},
                        moment, &governors);
        // The form of arg() that takes all the texts at once, so a percent sign and digit inside a
        // door's text would not be replaced in turn.
        all.append(
            QStringLiteral("%1=%2/%3").arg(fileDoor.name, wanted.message.text, wanted.title.text));
        by.append(QStringLiteral("%1=%2/%3")
                      .arg(fileDoor.name)
                      .arg(governors[int(SiteField::Message)].row)
                      .arg(governors[int(SiteField::Title)].row));
    }
    // The rows are wanted only by the test that passes a string for them.
    if (governing)
        *governing = by.join(QLatin1Char(' '));
    return all.join(QLatin1Char(' '));
}

} // namespace

// The tests go from the wants at a single moment, through the clock alone on the days it changes,
// to the list of coming changes and the errors of rows that choose no door. Each reads its own
// small sheet or the shared one, so a change to ScheduleCsv touches the expectations of both
// wantsAtMoments() and comingChangesOfADay().
class TestDoorSchedule : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Most rows sit on a boundary or one minute before it, since a window includes its start and
    // excludes its end. The expected string shows what a door wants and the governing string why,
    // so a right text from the wrong row still fails.
    void wantsAtMoments_data()
    {
        QTest::addColumn<QString>("moment"); // Europe/Berlin's wall clock
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("governing"); // rows of message/title; 0: the file

        // Wednesday 16 December 2026: weekday windows, a by-name row before a group's.
        QTest::newRow("weekday morning")
            << "2026-12-16T10:00:00"
            << "Hall=Welcome/Hall Dock1=Dock 1 deliveries/Dock1 Dock2=Deliveries 8-16/Dock2 "
               "Gate=Welcome/Gate"
            << "Hall=0/0 Dock1=4/0 Dock2=5/0 Gate=0/0";
        // A one-time event by pattern: later than the group's row, so it wins on a tie; the
        // by-name row still governs Dock1's message, the event its title.
        QTest::newRow("one-time event")
            << "2026-12-16T14:30:00"
            << "Hall=Welcome/Hall Dock1=Dock 1 deliveries/Inspect Dock2=Inspection/Inspect "
               "Gate=Welcome/Gate"
            << "Hall=0/0 Dock1=4/7 Dock2=7/7 Gate=0/0";
        // 15:00 is the event's until, so row 7 is out and the docks fall back to rows 4 and 5,
        // which run on to 16:00.
        QTest::newRow("until is outside")
            << "2026-12-16T15:00:00"
            << "Hall=Welcome/Hall Dock1=Dock 1 deliveries/Dock1 Dock2=Deliveries 8-16/Dock2 "
               "Gate=Welcome/Gate"
            << "Hall=0/0 Dock1=4/0 Dock2=5/0 Gate=0/0";
        // Rows 4 and 5 have just ended and row 2 starts only at 18:00, so each door shows what its
        // file says.
        QTest::newRow("end is outside")
            << "2026-12-16T16:00:00"
            << "Hall=Welcome/Hall Dock1=Welcome/Dock1 Dock2=Welcome/Dock2 Gate=Welcome/Gate"
            << "Hall=0/0 Dock1=0/0 Dock2=0/0 Gate=0/0";
        // The start itself is inside. Row 2 names no doors and so takes all four, and its empty
        // title leaves the titles to the file.
        QTest::newRow("night starts")
            << "2026-12-16T18:00:00"
            << "Hall=Closed/Hall Dock1=Closed/Dock1 Dock2=Closed/Dock2 Gate=Closed/Gate"
            << "Hall=2/0 Dock1=2/0 Dock2=2/0 Gate=2/0";
        // Still the window that began on Wednesday at 18:00: an end earlier than the start falls
        // on the next day.
        QTest::newRow("past midnight")
            << "2026-12-17T06:59:00"
            << "Hall=Closed/Hall Dock1=Closed/Dock1 Dock2=Closed/Dock2 Gate=Closed/Gate"
            << "Hall=2/0 Dock1=2/0 Dock2=2/0 Gate=2/0";
        // A dated weekly row, from 1 December.
        QTest::newRow("night ends, dated row starts")
            << "2026-12-17T07:00:00"
            << "Hall=Welcome/Hall Dock1=Welcome/Dock1 Dock2=Welcome/Dock2 Gate=Welcome/Winter"
            << "Hall=0/0 Dock1=0/0 Dock2=0/0 Gate=0/8";
        // A Monday at 08:00 is within row 8's weekdays and hours, so only its from date keeps Gate
        // on the file's title.
        QTest::newRow("before the dated row's from")
            << "2026-11-30T08:00:00"
            << "Hall=Welcome/Hall Dock1=Dock 1 deliveries/Dock1 Dock2=Deliveries 8-16/Dock2 "
               "Gate=Welcome/Gate"
            << "Hall=0/0 Dock1=4/0 Dock2=5/0 Gate=0/0";
        // Weekend: the weekday rows are out; at night the later of two equal rows wins.
        QTest::newRow("saturday")
            << "2026-12-19T12:00:00"
            << "Hall=Weekend closed/Hall Dock1=Weekend closed/Dock1 Dock2=Weekend closed/Dock2 "
               "Gate=Weekend closed/Gate"
            << "Hall=3/0 Dock1=3/0 Dock2=3/0 Gate=3/0";
        // Row 3 has no start or end and so lasts through the evening, where it meets row 2 from
        // 18:00 on.
        QTest::newRow("saturday night")
            << "2026-12-19T20:00:00"
            << "Hall=Weekend closed/Hall Dock1=Weekend closed/Dock1 Dock2=Weekend closed/Dock2 "
               "Gate=Weekend closed/Gate"
            << "Hall=3/0 Dock1=3/0 Dock2=3/0 Gate=3/0";
        // The holiday's priority beats a row naming the door.
        QTest::newRow("holiday on a weekday")
            << "2026-12-30T08:00:00"
            << "Hall=Holiday/Hall Dock1=Holiday/Dock1 Dock2=Holiday/Dock2 Gate=Holiday/Winter"
            << "Hall=6/0 Dock1=6/0 Dock2=6/0 Gate=6/8";
        // Row 2 is in force as well on this Friday night, but priority 10 beats it. Row 8 ended at
        // 09:00, so Gate has its own title again.
        QTest::newRow("holiday's last minute")
            << "2027-01-01T23:59:00"
            << "Hall=Holiday/Hall Dock1=Holiday/Dock1 Dock2=Holiday/Dock2 Gate=Holiday/Gate"
            << "Hall=6/0 Dock1=6/0 Dock2=6/0 Gate=6/0";
        // A date alone as until means the midnight that begins that day, so 1 January is the last
        // day of the holiday. Row 2, running since Friday 18:00, and row 3 are left, and the later
        // row wins.
        QTest::newRow("holiday's until")
            << "2027-01-02T00:00:00"
            << "Hall=Weekend closed/Hall Dock1=Weekend closed/Dock1 Dock2=Weekend closed/Dock2 "
               "Gate=Weekend closed/Gate"
            << "Hall=3/0 Dock1=3/0 Dock2=3/0 Gate=3/0";
    }

    void wantsAtMoments()
    {
        QFETCH(QString, moment);
        QFETCH(QString, expected);
        QFETCH(QString, governing);
        const SiteSchedule schedule = readSchedule(ScheduleCsv);
        // On failure the reader's own errors are printed, as the rows of the table mean nothing if
        // the sheet was not read.
        QVERIFY2(schedule.ok(), qPrintable(schedule.errors.join('\n')));
        // The text has no zone and is parsed as local time, so only its date and time are taken
        // and put in Berlin's zone. The result then does not depend on the zone of the machine.
        const QDateTime at(QDateTime::fromString(moment, Qt::ISODate).date(),
                           QDateTime::fromString(moment, Qt::ISODate).time(),
                           QTimeZone("Europe/Berlin"));
        QString by;
        QCOMPARE(wants(schedule, at, &by), expected);
        QCOMPARE(by, governing);
    }

    // A row's window on the days the clocks change, in two zones: wall-clock times hold, a
    // skipped start begins when the clock resumes, a repeated hour counts once.
    void daylightSaving_data()
    {
        // The window is given in the zone's wall-clock time and the moment in UTC, which stays
        // unambiguous where the wall clock skips or repeats an hour.
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("utc");
        QTest::addColumn<bool>("inForce");

        // Berlin: 29 March 2026 02:00 -> 03:00 (at 01:00 UTC), 25 October 03:00 -> 02:00.
        QTest::newRow("Berlin 07:00 the day before spring") << "Europe/Berlin"
                                                            << "07:00"
                                                            << "08:00"
                                                            << "2026-03-28T06:00:00Z" << true;
        // Berlin is one hour ahead of UTC on this day, so 05:59 UTC is 06:59 there.
        QTest::newRow("Berlin 06:59 the day before spring") << "Europe/Berlin"
                                                            << "07:00"
                                                            << "08:00"
                                                            << "2026-03-28T05:59:00Z" << false;
        // Now two hours ahead: 07:00 comes at 05:00 UTC, an hour earlier in UTC than the day
        // before. A window kept at a fixed offset would not be open yet.
        QTest::newRow("Berlin 07:00 on the spring day") << "Europe/Berlin"
                                                        << "07:00"
                                                        << "08:00"
                                                        << "2026-03-29T05:00:00Z" << true;
        // 04:59 UTC is 06:59 in summer time, the minute before the start.
        QTest::newRow("Berlin 06:59 on the spring day") << "Europe/Berlin"
                                                        << "07:00"
                                                        << "08:00"
                                                        << "2026-03-29T04:59:00Z" << false;
        // Back to one hour ahead, so 07:00 is at 06:00 UTC again.
        QTest::newRow("Berlin 07:00 on the autumn day") << "Europe/Berlin"
                                                        << "07:00"
                                                        << "08:00"
                                                        << "2026-10-25T06:00:00Z" << true;
        // 07:00 UTC is 08:00 in Berlin, the end, which is outside.
        QTest::newRow("Berlin 08:00 on the autumn day") << "Europe/Berlin"
                                                        << "07:00"
                                                        << "08:00"
                                                        << "2026-10-25T07:00:00Z" << false;
        // 02:30 does not exist on this day. At 00:59 UTC the clock shows 01:59, the last minute
        // before the jump.
        QTest::newRow("Berlin skipped start: before") << "Europe/Berlin"
                                                      << "02:30"
                                                      << "03:30"
                                                      << "2026-03-29T00:59:00Z" << false;
        // 01:00 UTC is the jump to 03:00. The window opens here and not at 03:30, which is where
        // adding the lost hour to the start would put it.
        QTest::newRow("Berlin skipped start: clock resumes") << "Europe/Berlin"
                                                             << "02:30"
                                                             << "03:30"
                                                             << "2026-03-29T01:00:00Z" << true;
        // 01:29 UTC is 03:29, the last minute inside.
        QTest::newRow("Berlin skipped start: 03:29") << "Europe/Berlin"
                                                     << "02:30"
                                                     << "03:30"
                                                     << "2026-03-29T01:29:00Z" << true;
        // 01:30 UTC is 03:30. The end holds by the wall clock, so the window lasts only 30 minutes
        // on this day.
        QTest::newRow("Berlin skipped start: end") << "Europe/Berlin"
                                                   << "02:30"
                                                   << "03:30"
                                                   << "2026-03-29T01:30:00Z" << false;
        // 00:15 UTC is the first 02:15, still in summer time.
        QTest::newRow("Berlin repeated hour: first pass") << "Europe/Berlin"
                                                          << "02:15"
                                                          << "02:45"
                                                          << "2026-10-25T00:15:00Z" << true;
        // 01:15 UTC is 02:15 for the second time. The window closed at the first 02:45, which was
        // 00:45 UTC, and does not open again.
        QTest::newRow("Berlin repeated hour: second pass") << "Europe/Berlin"
                                                           << "02:15"
                                                           << "02:45"
                                                           << "2026-10-25T01:15:00Z" << false;
        // New York: 8 March 2026 02:00 -> 03:00 (at 07:00 UTC), 1 November 02:00 -> 01:00.
        QTest::newRow("New York 07:00 on the spring day") << "America/New_York"
                                                          << "07:00"
                                                          << "08:00"
                                                          << "2026-03-08T11:00:00Z" << true;
        // New York is four hours behind UTC once summer time has begun, so 10:59 UTC is 06:59.
        QTest::newRow("New York 06:59 on the spring day") << "America/New_York"
                                                          << "07:00"
                                                          << "08:00"
                                                          << "2026-03-08T10:59:00Z" << false;
        // Five hours behind after the change: 07:00 is at 12:00 UTC.
        QTest::newRow("New York 07:00 on the autumn day") << "America/New_York"
                                                          << "07:00"
                                                          << "08:00"
                                                          << "2026-11-01T12:00:00Z" << true;
        // 11:59 UTC is 06:59. With the summer offset it would be 07:59 and wrongly inside.
        QTest::newRow("New York 06:59 on the autumn day") << "America/New_York"
                                                          << "07:00"
                                                          << "08:00"
                                                          << "2026-11-01T11:59:00Z" << false;
        // 07:00 UTC is the jump from 02:00 to 03:00, which passes over the 02:30 start.
        QTest::newRow("New York skipped start: clock resumes") << "America/New_York"
                                                               << "02:30"
                                                               << "03:30"
                                                               << "2026-03-08T07:00:00Z" << true;
        // 07:30 UTC is 03:30, again half an hour after the window opened.
        QTest::newRow("New York skipped start: end") << "America/New_York"
                                                     << "02:30"
                                                     << "03:30"
                                                     << "2026-03-08T07:30:00Z" << false;
        // 05:44 UTC is the first 01:44, the last minute before the end.
        QTest::newRow("New York repeated hour: first pass") << "America/New_York"
                                                            << "01:15"
                                                            << "01:45"
                                                            << "2026-11-01T05:44:00Z" << true;
        // 06:15 UTC is the second 01:15, after the window has had its one turn.
        QTest::newRow("New York repeated hour: second pass") << "America/New_York"
                                                             << "01:15"
                                                             << "01:45"
                                                             << "2026-11-01T06:15:00Z" << false;
        // Overnight across the change: 22:00 to 06:00 is an hour shorter in spring.
        QTest::newRow("New York overnight, spring: last minute") << "America/New_York"
                                                                 << "22:00"
                                                                 << "06:00"
                                                                 << "2026-03-08T09:59:00Z" << true;
        // 10:00 UTC is 06:00 in summer time. The window opened at 22:00 in winter time, 03:00 UTC,
        // and so lasted seven hours.
        QTest::newRow("New York overnight, spring: end") << "America/New_York"
                                                         << "22:00"
                                                         << "06:00"
                                                         << "2026-03-08T10:00:00Z" << false;
    }

    // Reads a sheet of one row that has no doors, days or dates, so the row applies daily and the
    // clock alone decides.
    void daylightSaving()
    {
        QFETCH(QString, zone);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, utc);
        QFETCH(bool, inForce);
        const SiteSchedule schedule =
            readSchedule(QStringLiteral("name,start,end,timezone,message\nWindow,%1,%2,%3,Open\n")
                             .arg(start, end, zone)
                             .toUtf8());
        QVERIFY2(schedule.ok(), qPrintable(schedule.errors.join('\n')));
        const ScheduleClock clock(schedule.rows);
        // The 0 is an index into schedule.rows, the first row after the header. The row numbers in
        // wantsAtMoments() count as the sheet does, so there the same row would be 2.
        QCOMPARE(clock.inForce(0, QDateTime::fromString(utc, Qt::ISODate)), inForce);
    }

    // The coming changes, from the boundaries: when, which rows, how many doors change.
    void comingChangesOfADay()
    {
        const SiteSchedule schedule = readSchedule(ScheduleCsv);
        QVERIFY(schedule.ok());
        ScheduleDoors doors(schedule.rows);
        // Runs parallel to fileDoors: entry i holds the rows chosen for door i, so both must be
        // filled in the same order.
        QList<QList<ScheduleDoors::Chosen>> chosen;
        const QList<SiteDoor> fileDoors = site();
        for (const SiteDoor &d : fileDoors)
            chosen.append(doors.choose(d));
        const ScheduleClock clock(schedule.rows);
        const QTimeZone zone("Europe/Berlin");
        // Looks one day ahead from Wednesday 09:00. Row 8 ends at that very moment and is not
        // listed, while its end on Thursday at 09:00, exactly a day later, is: the first moment is
        // left out and the last is included.
        const QList<ScheduleChange> changes =
            comingChanges(schedule.rows, clock, fileDoors, chosen,
                          QDateTime(QDate(2026, 12, 16), QTime(9, 0), zone), 1);
        QStringList lines;
        for (const ScheduleChange &change : changes) {
            // starting and ending hold indexes into schedule.rows, written here as names with a
            // plus or a minus.
            QStringList rows;
            for (int row : change.starting)
                rows.append(QLatin1Char('+') + schedule.rows[row].name);
            for (int row : change.ending)
                rows.append(QLatin1Char('-') + schedule.rows[row].name);
            lines.append(QStringLiteral("%1 %2 %3")
                             .arg(change.when.toTimeZone(zone).toString("ddd HH:mm"),
                                  rows.join(QLatin1Char(',')))
                             .arg(change.doors));
        }
        // Rows that change at the same moment share one entry, and a door counts once in it. At
        // 14:00 Dock1 gets only a new title and Dock2 both texts, which makes 2. On Thursday at
        // 07:00 Gate changes message and title, and the total is still 4.
        QCOMPARE(lines,
                 QStringList({"Wed 14:00 +Inspection 2", "Wed 15:00 -Inspection 2",
                              "Wed 16:00 -Dock 1 note,-Deliveries 2", "Wed 18:00 +Closed 4",
                              "Thu 07:00 +Winter,-Closed 4", "Thu 08:00 +Dock 1 note,+Deliveries 2",
                              "Thu 09:00 -Winter 1"}));
    }

    // Doors chosen alike count apart where their own texts come in: one already showing the
    // row's text does not change, one whose file leaves the field alone keeps the row's text
    // after it ends, a cleared one changes both ways.
    void aDoorCountsOnlyWhereItsWantsChange()
    {
        const SiteSchedule schedule =
            readSchedule("name;doors;days;start;end;timezone;message\n"
                         "Deliveries;@dock;Mon-Fri;08:00;16:00;Europe/Berlin;Deliveries 8-16\n");
        QVERIFY(schedule.ok());
        // All five are in the group dock and so are chosen by the same row; only the messages set
        // below tell them apart. The second one keeps Welcome, the ordinary case.
        QList<SiteDoor> docks{door("Showing", {"dock"}), door("Welcome", {"dock"}),
                              door("Alone", {"dock"}), door("Cleared", {"dock"}),
                              door("Also showing", {"dock"})};
        // Two doors, the first and the last, already show the row's text, so alike doors are
        // tested both before and after differing ones.
        docks[0].message = text("Deliveries 8-16");
        docks[2].message = {};
        docks[3].message = {SiteText::Kind::Clear, {}, {}};
        docks[4].message = text("Deliveries 8-16");
        ScheduleDoors doors(schedule.rows);
        // Takes the doors one at a time, where comingChanges() is handed complete lists of doors
        // and choices.
        ScheduleDoorTally tally(schedule.rows);
        // std::as_const() keeps the loop from detaching the list, which is not const.
        for (const SiteDoor &d : std::as_const(docks))
            tally.add(d, doors.choose(d));
        const QTimeZone zone("Europe/Berlin");
        // Starts an hour before the window opens, so the day ahead holds one start and one end but
        // not Thursday's start at 08:00.
        const QList<ScheduleChange> changes = tally.changes(
            ScheduleClock(schedule.rows), QDateTime(QDate(2026, 12, 16), QTime(7, 0), zone), 1);
        QStringList lines;
        for (const ScheduleChange &change : changes)
            lines.append(QStringLiteral("%1 %2")
                             .arg(change.when.toTimeZone(zone).toString("HH:mm"))
                             .arg(change.doors));
        // At 08:00 Welcome, Alone and Cleared take the row's text, which makes 3. At 16:00 Welcome
        // and Cleared go back to their own, while Alone keeps what it shows, which makes 2.
        QCOMPARE(lines, QStringList({"08:00 3", "16:00 2"}));
    }

    // A row choosing no door is an error of that row.
    void unmatchedChoices()
    {
        // Row A has two choices and one of them, @dock, does match: each choice is judged by
        // itself, so Lobby* is still an error.
        const SiteSchedule schedule =
            readSchedule("name,doors,message\nA,@dock Lobby*,x\nB,@nrth,y\nC,Gat,z\n");
        // Reading succeeds because the sheet alone does not tell which doors exist. Only choosing
        // for the doors brings these errors out.
        QVERIFY(schedule.ok());
        ScheduleDoors doors(schedule.rows);
        // Called for its effect on doors, which notes the choices that matched; the results are
        // dropped. Every door must have been through choose() before unmatched() is asked, or a
        // good choice would be reported.
        for (const SiteDoor &d : site())
            doors.choose(d);
        QStringList errors;
        for (const SiteError &error : doors.unmatched(QStringLiteral("s.csv")))
            errors.append(error.text());
        // Each error names the file, the sheet's row and the column. Lobby* is compared with door
        // names, so the group lobby does not satisfy it, and Gat must be a whole name, so it does
        // not match Gate.
        QCOMPARE(
            errors,
            QStringList(
                {"s.csv:2:doors: 'Lobby*' matches no door; the nearest: 'Dock1', 'Dock2', 'Hall'",
                 "s.csv:3:doors: '@nrth': no such group; the groups: dock, lobby",
                 "s.csv:4:doors: 'Gat' matches no door"}));
    }
};

// Runs without a GUI, as nothing here draws. The .moc include below is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDoorSchedule)
#include "tst_doorschedule.moc"
