// What an apply sends each door against what its reader was last sent, and how an attempt,
// whole or stopped midway, changes that record on disk.

#include "dispatch/siteplan.h"
#include "dispatch/sitestate.h"
#include "protocol/trafficlog.h"

#include <QTemporaryDir>
#include <QTest>

using namespace lanvor;

namespace {

// Two distinct instants. stateOf stamps each field it makes with Earlier and the recording test
// passes Now to recordAttempt, so a field's time tells whether the attempt rewrote it or carried
// it over.
const QDateTime Earlier(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
const QDateTime Now(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);

// One door, "Hall" on 10.0.0.5 controller 01 reader 1, from a row of cells.
SiteDoor door(const QByteArray &cells)
{
    // The cells fill the last four columns in the order mode, title, install, message. An empty
    // cell leaves its field unmanaged, while "-" asks for the text to be cleared.
    SiteReadOptions options;
    options.wireCodePage = QStringLiteral("CP1252");
    const SiteFile file = readSiteFile(
        "door,host,controller,reader,mode,title,install,message\nHall,10.0.0.5,1,1," + cells + '\n',
        options);
    // value(0) yields a default door if the row was not read, so a bad row shows up as a wrong
    // plan in the calling test and not as a crash here.
    return file.doors.value(0);
}

// "title=Lobby,message=?" as a state: ? unknown.
SiteReaderState stateOf(const QString &fields)
{
    // Fields not named in the string stay empty optionals, which a plan reports as "never sent".
    // That differs from "?", which makes a field that is present but unknown.
    SiteReaderState state;
    state.door = QStringLiteral("Hall");
    for (const QString &item : fields.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = item.section(QLatin1Char('='), 0, 0);
        // Section 1 onwards keeps any further "=" in the value. A comma cannot be part of a value,
        // as the split has already used it.
        const QString value = item.section(QLatin1Char('='), 1);
        for (int f = 0; f < SiteFieldCount; ++f) {
            // A name that matches no field is passed over without complaint, so a misspelt one
            // reads as never sent. A "-" is stored as it stands, and changeText tells it as
            // "cleared".
            if (siteFieldName(SiteField(f)) == name)
                state.fields[f] =
                    SiteFieldState{value == "?" ? QString() : value, value == "?", Earlier};
        }
    }
    return state;
}

// "+1000 L1..." per line: the pause after the line, the command code and payload.
QStringList linesOf(const ActionPlan &plan)
{
    QStringList lines;
    // The first 8 bytes address the reader, as "RE1-01J1" does, and are dropped: "RE1-01J1L2" with
    // no pause after it becomes "L2 +0".
    for (const PlannedLine &line : plan.lines)
        lines.append(QString::fromLatin1(escapedLine(line.bytes.mid(8))) +
                     QStringLiteral(" +%1").arg(line.pauseAfterMs));
    return lines;
}

// The fill as escapedLine spells it, four characters for each 0x7F byte. Titles and installs are
// filled to 16 bytes and messages to 128, so "Hi" as a title takes pad(14) and "Gate" as an
// install takes pad(12).
QString pad(int count)
{
    return QStringLiteral("\\x7F").repeated(count);
}

} // namespace

// A slot with a _data companion runs once for each row of it; Qt Test pairs the two by name, so
// they must be renamed together. The planning tests work in memory, and stateFileKeepsOtherReaders
// is the one that goes through a real file.
class TestSitePlan : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The expected texts stand in field order: mode, title, install, message. Each is the field's
    // name followed by changeText's wording, so a change of wording or order breaks these rows.
    void plansAgainstTheState_data()
    {
        QTest::addColumn<QByteArray>("cells"); // mode,title,install,message
        QTest::addColumn<QString>("state");    // empty: no record at all
        QTest::addColumn<bool>("all");
        QTest::addColumn<QStringList>("why");

        // With no record, each managed field counts as a change. The install cell is empty, so it
        // gets no entry even though it was never sent either.
        QTest::newRow("never sent") << QByteArray("1,Hall,,Hi") << "" << false
                                    << QStringList{"mode: never sent \u2192 1",
                                                   "title: never sent \u2192 \"Hall\" (4 bytes)",
                                                   "message: never sent \u2192 \"Hi\" (2 bytes)"};
        QTest::newRow("same: nothing")
            << QByteArray("1,Hall,,Hi") << "mode=1,title=Hall,message=Hi" << false << QStringList{};
        // Mode and message match the record and drop out. The "-" cell differs from the recorded
        // "Gate", so clearing counts as a change like any other.
        QTest::newRow("changed, cleared")
            << QByteArray("1,Lobby,-,Hi") << "mode=1,title=Hall,install=Gate,message=Hi" << false
            << QStringList{"title: \"Hall\" \u2192 \"Lobby\" (5 bytes)",
                           "install: \"Gate\" \u2192 cleared"};
        QTest::newRow("mode changed, a cleared text set")
            << QByteArray("2,Hall,Gate,Hi") << "mode=0,title=Hall,install=-,message=Hi" << false
            << QStringList{"mode: 0 \u2192 2", "install: cleared \u2192 \"Gate\" (4 bytes)"};
        // An unknown field is sent whatever it may show now: after a failure nobody can tell
        // whether the old or the new text is on the reader.
        QTest::newRow("unknown after a failure")
            << QByteArray("1,Hall,,Hi") << "mode=1,title=Hall,message=?" << false
            << QStringList{"message: unknown \u2192 \"Hi\" (2 bytes)"};
        // A message fills a line at 40 columns; its bytes are told whole.
        QTest::newRow("long texts cut, the bytes whole")
            << QByteArray("1,Hall,,") + QByteArray("0123456789").repeated(6)
            << "mode=1,title=Hall,message=" + QString("abcdefghij").repeated(5) << false
            << QStringList{"message: \"abcdefghijabcdefghijabcdefghijabcdefghi\u2026\" \u2192 "
                           "\"012345678901234567890123456789012345678\u2026\" (60 bytes)"};
        // The recorded title and the unknown mode would both call for sending if their cells were
        // filled. Empty cells keep them out, and the one managed field, the message, already
        // matches.
        QTest::newRow("unmanaged cells ignore the state")
            << QByteArray(",,,Hi") << "title=Other,mode=?,message=Hi" << false << QStringList{};
        // Mode and message both match their record, yet both are listed. The flag does not reach
        // title and install, whose cells are empty.
        QTest::newRow("--all sends every managed field")
            << QByteArray("1,,,Hi") << "mode=1,message=Hi" << true
            << QStringList{
                   "mode: 1 \u2192 1, unchanged, sent again (--all)",
                   "message: \"Hi\" \u2192 \"Hi\" (2 bytes), unchanged, sent again (--all)"};
    }

    void plansAgainstTheState()
    {
        QFETCH(QByteArray, cells);
        QFETCH(QString, state);
        QFETCH(bool, all);
        QFETCH(QStringList, why);
        const SiteReaderState record = stateOf(state);
        // An empty state string passes a null record, a reader with no history at all, and not a
        // record that merely has no fields.
        const SiteDoorPlan plan =
            planDoor(door(cells), 0, state.isEmpty() ? nullptr : &record, all);
        QStringList got;
        for (const SiteFieldChange &change : plan.changes)
            got.append(siteFieldName(change.field) + QStringLiteral(": ") + changeText(change));
        QCOMPARE(got, why);
    }

    void summaryCountsDoorsAndFields()
    {
        const SiteDoor a = door("1,Hall,,Hi");
        const SiteDoor b = door(",,,Hi");
        const SiteReaderState seen = stateOf("message=Hi");
        // Door a has no record, so mode, title and message change. Door b changes nothing against
        // a record of "Hi" and its message without one. That makes 2 doors of 3, with 1 mode, 1
        // title and 2 messages.
        const QList<SiteDoorPlan> plans{planDoor(a, 0, nullptr, false),
                                        planDoor(b, 1, &seen, false),
                                        planDoor(b, 2, nullptr, false)};
        QCOMPARE(planSummary(plans, 3),
                 QStringLiteral("2 of 3 doors to change: 1 mode, 1 title, 2 messages"));
        // With nothing to change the summary ends after the doors, with no colon and no list of
        // fields.
        QCOMPARE(planSummary({planDoor(b, 0, &seen, false)}, 1),
                 QStringLiteral("0 of 1 doors to change"));
    }

    // Each action as its button sends it, the tone between two, no line twice.
    void doorLines_data()
    {
        QTest::addColumn<QByteArray>("cells");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("lines");

        // The title matches its record, so the mode goes as a single line. The last line of a plan
        // like this has no pause after it.
        QTest::newRow("mode alone")
            << QByteArray("2,Hall,,") << "mode=1,title=Hall" << QStringList{"L2 +0"};
        // Mode and title both change, but a title is sent as its text followed by a mode line.
        // That "L2" already sets the new mode, so a separate one would only repeat it.
        QTest::newRow("title's mode line covers the mode")
            << QByteArray("2,Hi,,") << "mode=1,title=Hall"
            << QStringList{"L1Hi" + pad(14) + " +1000", "L2 +0"};
        // "L1" with a payload is the title and a bare "L1" is mode 1. A clear waits 800 ms where a
        // title text waits 1000, and the 300 ms tone stands after each action that another one
        // follows.
        QTest::newRow("clear title, then install and message, a tone apart")
            << QByteArray("1,-,Gate,-") << ""
            << QStringList{"L1" + pad(16) + " +800", "L1 +300", "L3Gate" + pad(12) + " +300",
                           "L4" + pad(128) + " +0"};
    }

    void doorLines()
    {
        QFETCH(QByteArray, cells);
        QFETCH(QString, state);
        QFETCH(QStringList, lines);
        const SiteReaderState record = stateOf(state);
        const SiteDoorPlan plan =
            planDoor(door(cells), 0, state.isEmpty() ? nullptr : &record, false);
        QCOMPARE(linesOf(plan.plan), lines);
        // The site file gives the controller as "1", while the address needs it as two digits; the
        // reader stays a single digit.
        QCOMPARE(plan.plan.address.controller, QByteArray("01"));
        QCOMPARE(plan.plan.address.reader, QByteArray("1"));
    }

    void iconAfterATitleSkipsItsModeLine()
    {
        // The row of cells has no icon column, so the picture, its name and its hash are set by
        // hand. All three belong together: the hash is taken from the same icon that is uploaded.
        SiteDoor hall = door("2,Hi,,");
        TitleIcon icon;
        hall.iconPicture = std::make_shared<const TitleIcon>(icon);
        hall.icon = QStringLiteral("logo.ico");
        hall.iconHash = titleIconHash(icon);
        const SiteDoorPlan plan = planDoor(hall, 0, nullptr, false);
        // The 1300 ms after the mode line equals the 1000 ms the upload's own mode line waits,
        // seen in "alone" below, plus the 300 ms tone between two actions.
        QStringList expected{"L1Hi" + pad(14) + " +1000", "L2 +1300"};
        // The picture goes as eight lines, M0 to M7, each with 64 digits, all 0 for a default
        // icon. Here even the last line keeps its pause.
        for (int s = 0; s < 8; ++s)
            expected.append(QStringLiteral("M%1").arg(s) + QString(64, QLatin1Char('0')) +
                            " +1000");
        QCOMPARE(linesOf(plan.plan), expected);
        // Alone, the upload keeps its own mode line, and that line carries a changed mode too:
        // no mode line of its own before it, no tone between.
        QStringList alone{"L2 +1000"};
        // Dropping the title's two lines leaves the eight picture lines, which are the same in
        // both cases.
        alone += expected.mid(2);
        const SiteReaderState titled = stateOf("mode=2,title=Hi");
        QCOMPARE(linesOf(planDoor(hall, 0, &titled, false).plan), alone);
        const SiteReaderState otherMode = stateOf("mode=1,title=Hi");
        const SiteDoorPlan modeAndIcon = planDoor(hall, 0, &otherMode, false);
        QCOMPARE(linesOf(modeAndIcon.plan), alone);
        // One "L2" serves both, yet mode and icon remain two changes, so the plan still names each
        // field it sets.
        QCOMPARE(modeAndIcon.changes.size(), 2);
    }

    // A door's lines: title (0, 1 with the mode), install (2), message (3).
    void recordsWhatWasHandedOver_data()
    {
        QTest::addColumn<int>("linesSent");
        QTest::addColumn<QString>("record");

        QTest::newRow("nothing went") << 0 << "install=Old";
        // The text line went but the title's mode line did not, so the title cannot be claimed as
        // old or new. The mode is left without an entry because its line was not handed over.
        QTest::newRow("title midway: unknown, mode not sent") << 1 << "title=?,install=Old";
        // Two lines complete the title and, through its second line, the mode as well. Install
        // keeps its old value, as its line comes third.
        QTest::newRow("title and mode whole") << 2 << "mode=2,title=Hi,install=Old";
        QTest::newRow("all") << 4 << "mode=2,title=Hi,install=Gate,message=Yo";
    }

    void recordsWhatWasHandedOver()
    {
        QFETCH(int, linesSent);
        QFETCH(QString, record);
        const SiteDoor hall = door("2,Hi,Gate,Yo");
        const SiteReaderState before = stateOf("install=Old");
        const SiteDoorPlan plan = planDoor(hall, 0, &before, false);
        const SiteReaderState after =
            recordAttempt(before, hall, plan, linesSent, linesSent, "failed", "boom", Now);
        SiteReaderState expected = stateOf(record);
        // stateOf stamped all fields with Earlier. Those the attempt touched must carry Now,
        // including an unknown one, whose value is empty; "Old" was left alone and keeps its time.
        for (auto &field : expected.fields) {
            if (field && field->value != QLatin1String("Old"))
                field->when = Now;
        }
        expected.result = QStringLiteral("failed");
        expected.error = QStringLiteral("boom");
        expected.when = Now;
        // Both sides are put under the same key and compared as JSON, so the check covers what
        // would stand in the file.
        QCOMPARE(stateToJson({{{"k", after}}}), stateToJson({{{"k", expected}}}));
        // The next plan sends the unknown and unsent fields again.
        const SiteDoorPlan next = planDoor(hall, 0, &after, false);
        // After 0 lines all four fields are due. After 1 they still are, the title being unknown
        // and the rest unsent. After 2, install and message remain, and after 4 nothing does.
        QCOMPARE(next.changes.size(), linesSent >= 4 ? 0 : linesSent >= 2 ? 2 : 4);
    }

    void stateFileKeepsOtherReaders()
    {
        QTemporaryDir dir;
        const QString path = defaultStatePath(dir.filePath("site.csv"));
        QCOMPARE(path, dir.filePath("site.csv.state.json"));
        const SiteReaderState a = stateOf("title=A");
        const SiteReaderState b = stateOf("message=?");
        // The first store starts without a file and the second must merge into what the first
        // left. An empty string means success.
        QCOMPARE(storeReaderState(path, "h:5001/01/1", a), QString());
        QCOMPARE(storeReaderState(path, "h:5001/01/2", b), QString());
        QString why;
        const auto state = loadSiteState(path, &why);
        QVERIFY2(state, qPrintable(why));
        QCOMPARE(state->readers.size(), 2);
        QCOMPARE(state->readers.value("h:5001/01/1"), a);
        QCOMPARE(state->readers.value("h:5001/01/2"), b);

        // WriteOnly truncates, so this text replaces the whole state, and it must be closed before
        // loading or the bytes may still sit in the buffer.
        QFile broken(path);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("{\"version\":7}");
        broken.close();
        QVERIFY(!loadSiteState(path, &why));
        QCOMPARE(why, QStringLiteral("not a site state of version 1"));
    }

    // The file holds a reader a line, in key order; a state written whole and indented, with
    // times in any ISO form, reads the same.
    void stateFileLayout()
    {
        SiteState state;
        // Inserted in reverse, so the line checks below hold only if the writer puts the keys in
        // order.
        state.readers.insert("h:5001/01/2", stateOf("message=?"));
        state.readers.insert("h:5001/01/1", stateOf("title=A"));
        const QList<QByteArray> lines = stateToJson(state).split('\n');
        QCOMPARE(lines.size(), 8); // {, version, readers, two readers, two }, and the end
        QVERIFY(lines[3].startsWith("\"h:5001/01/1\":{"));
        QVERIFY(lines[4].startsWith("\"h:5001/01/2\":{"));

        QString why;
        const auto again = stateFromJson(stateToJson(state), &why);
        QVERIFY2(again, qPrintable(why));
        QCOMPARE(again->readers, state.readers);
        // A reader's line cut short is no state, read a line at a time or whole.
        QByteArray cut = stateToJson(state);
        // The first "},\n" ends the first reader's line, as the last reader has no comma after it.
        // Removing the character before that brace leaves the line's ending intact but its JSON
        // broken.
        cut.remove(cut.indexOf("},\n") - 1, 1);
        QVERIFY(!stateFromJson(cut, &why));
        QVERIFY(!why.isEmpty());

        // Here readers come before the version and each reader spans several lines. The title's
        // 11:00 at +01:00 is 10:00 UTC, the same instant as Now.
        const QByteArray indented = R"({
    "readers": {
        "h:5001/01/1": {
            "door": "Hall",
            "fields": {
                "title": { "value": "A", "when": "2026-12-16T11:00:00.000+01:00" }
            },
            "result": "ok",
            "when": "2026-12-16T10:00:00Z"
        }
    },
    "version": 1
})";
        const auto older = stateFromJson(indented, &why);
        QVERIFY2(older, qPrintable(why));
        const SiteReaderState *hall = older->reader("h:5001/01/1");
        // reader() gives a pointer, so it is checked before the fields are read through it.
        QVERIFY(hall);
        QCOMPARE(hall->field(SiteField::Title)->value, QStringLiteral("A"));
        QCOMPARE(hall->field(SiteField::Title)->when, Now);
        QCOMPARE(hall->when, Now);
    }
};

QTEST_GUILESS_MAIN(TestSitePlan)
#include "tst_siteplan.moc"
