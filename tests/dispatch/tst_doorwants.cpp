// Takeovers over what the site file wants: which field of a door each governs, the file that
// records them, and the order a takeover's lines go in on a bus.

#include "dispatch/doorwants.h"
#include "dispatch/siteplan.h"
#include "dispatch/sitetakeover.h"
#include "protocol/actions.h"

#include <QTemporaryDir>
#include <QTest>

using namespace lanvor;

namespace {

// Lays takeovers over doors read from site rows and checks what each door then wants, who governs
// each field, and what comes back when a takeover is over. doors() and takeover() build the input
// from short texts; doorWantsAt() merges them for a given moment, and recordBefore() must have run
// on a takeover for its doors to get back what they showed. The same takeovers are written to a
// file and read again, and planned doors are turned into lines for each bus. Every moment is an
// offset from one fixed UTC time that is passed in, so no result depends on the day of the run.
const QDateTime Start(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);

// Three cases: a null string leaves the field alone, "-" clears it, anything else sets it, an
// empty but non-null string included. The bytes are made as Latin-1 while doors() reads with
// CP1252, so keep to characters both encode alike; a euro sign, for one, exists only in CP1252.
SiteText text(const QString &value)
{
    if (value.isNull())
        return {};
    if (value == QLatin1String("-"))
        return {SiteText::Kind::Clear, {}, {}};
    return {SiteText::Kind::Set, value, value.toLatin1()};
}

// The rows go below a fixed header, so their cells must keep its order, and an empty cell leaves
// its field alone. "Hall,…,,01,1,1,Hall,,Welcome" has no port, controller 01, reader 1, mode 1,
// title Hall, no install text and the message Welcome.
QList<SiteDoor> doors(const QByteArray &rows)
{
    SiteReadOptions options;
    options.wireCodePage = QStringLiteral("CP1252");
    const SiteFile file = readSiteFile(
        "door,host,port,controller,reader,mode,title,install,message\n" + rows, options);
    // A row that cannot be read is a mistake in the test itself. QCOMPARE and QVERIFY return
    // without a value, so they cannot be used in a function that returns a list; qFatal ends the
    // program with the reader's errors instead.
    if (!file.ok())
        qFatal("%s", qPrintable(file.errors.join('\n')));
    return file.doors;
}

// "a:message=Drill,title=-" — a takeover named a, over every door given, from Start for an
// hour (a trailing "!" leaves it ended at Start).
SiteTakeover takeover(const QString &described, const QList<SiteDoor> &over, int startMinute = 0)
{
    SiteTakeover t;
    t.name = described.section(QLatin1Char(':'), 0, 0);
    QString fields = described.section(QLatin1Char(':'), 1);
    t.start = Start.addSecs(startMinute * 60);
    t.end = t.start.addSecs(3600);
    // The mark has to come off before the fields are split, or it would stay in the last value:
    // "b:message=Lockdown!" must give the text Lockdown.
    if (fields.endsWith(QLatin1Char('!'))) {
        fields.chop(1);
        t.end = Start;
    }
    // Commas part the fields, so a text in a description cannot hold one. It may hold '=', since
    // the value is all that follows the first. A key that is none of the four is passed over
    // without a word, so a misspelt one shows up only as a field not taken over.
    for (const QString &item : fields.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString key = item.section(QLatin1Char('='), 0, 0);
        const QString value = item.section(QLatin1Char('='), 1);
        if (key == QLatin1String("mode"))
            t.mode = value.toInt();
        else if (key == QLatin1String("title"))
            t.title = text(value);
        else if (key == QLatin1String("install"))
            t.install = text(value);
        else if (key == QLatin1String("message"))
            t.message = text(value);
    }
    // A takeover knows its doors by reader key, not by name or place in the list; the reader
    // states and the texts from before are looked up by the same key.
    for (const SiteDoor &door : over)
        t.doors.append(door.readerKey());
    return t;
}

// "mode=1 title=Hall(file) message=Drill(takeover 'a')"
QString wantsText(const SiteDoor &door, const FieldGovernors &governors)
{
    // Walks the fields by their number, so expected texts must name them in the order mode, title,
    // install, message. A field nobody manages is left out altogether, while a cleared one appears
    // as "-".
    QStringList fields;
    for (int f = 0; f < SiteFieldCount; ++f) {
        if (!door.manages(SiteField(f)))
            continue;
        fields.append(
            QStringLiteral("%1=%2(%3)")
                .arg(siteFieldName(SiteField(f)), door.wanted(SiteField(f)), governors[f].text()));
    }
    return fields.join(QLatin1Char(' '));
}

} // namespace

class TestDoorWants : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void doorWants_data();
    void doorWants();
    void doorsGetBack_data();
    void doorsGetBack();
    void fileRoundTrip();
    void badFilesRefused_data();
    void badFilesRefused();
    void messagesFirstOnEachBus();
};

void TestDoorWants::doorWants_data()
{
    QTest::addColumn<QStringList>("takeovers"); // oldest first
    QTest::addColumn<int>("minutesAfterStart");
    QTest::addColumn<QString>("wants");

    const QString file = QStringLiteral("mode=1(file) title=Hall(file) message=Welcome(file)");
    QTest::newRow("none") << QStringList() << 5 << file;
    QTest::newRow("message only") << QStringList{"a:message=Drill"} << 5
                                  << "mode=1(file) title=Hall(file) message=Drill(takeover 'a')";
    // The file's install cell is empty, so the field is missing from the row without takeovers and
    // appears here only because the takeover brings it.
    QTest::newRow("field the file leaves alone")
        << QStringList{"a:install=Exit"} << 5
        << "mode=1(file) title=Hall(file) install=Exit(takeover 'a') message=Welcome(file)";
    // Clearing is a wish of its own, and so is mode 0: both must show the takeover as governor and
    // not be taken for a field left alone.
    QTest::newRow("a clear") << QStringList{"a:title=-,mode=0"} << 5
                             << "mode=0(takeover 'a') title=-(takeover 'a') message=Welcome(file)";
    // The newer wins where they share a field; the older keeps the rest.
    QTest::newRow("newer over older")
        << QStringList{"a:message=Drill,title=FIRE", "b:message=Lockdown"} << 5
        << "mode=1(file) title=FIRE(takeover 'a') message=Lockdown(takeover 'b')";
    // A takeover lasts 60 minutes here, so at minute 61 the file governs again.
    QTest::newRow("past its end") << QStringList{"a:message=Drill"} << 61 << file;
    // The '!' puts b's end at Start, five minutes before the moment asked about. Being newer no
    // longer helps it, and a's message shows through.
    QTest::newRow("ended, the older in force")
        << QStringList{"a:message=Drill", "b:message=Lockdown!"} << 5
        << "mode=1(file) title=Hall(file) message=Drill(takeover 'a')";
    QTest::newRow("not yet begun") << QStringList{"a:message=Drill"} << -1 << file;
}

void TestDoorWants::doorWants()
{
    QFETCH(QStringList, takeovers);
    QFETCH(int, minutesAfterStart);
    QFETCH(QString, wants);

    const QList<SiteDoor> site = doors("Hall,10.0.0.5,,01,1,1,Hall,,Welcome\n"
                                       "Gate,10.0.0.5,,01,2,1,Gate,,Enter\n");
    // Built in the order of the row, oldest first, since the place in the list decides which
    // takeover wins a shared field. All of them cover the first door only, which leaves the second
    // to show that others are untouched.
    QList<SiteTakeover> list;
    for (const QString &described : takeovers)
        list.append(takeover(described, {site[0]}));
    FieldGovernors governors;
    const QDateTime moment = Start.addSecs(minutesAfterStart * 60);
    // wantsText takes governors by reference, so it reads them after doorWantsAt has filled them.
    // Passed by value they might be copied while still empty, as the order in which arguments are
    // evaluated is not fixed.
    QCOMPARE(wantsText(doorWantsAt(site[0], list, moment, &governors), governors), wants);
    // A door no takeover covers wants what the file says, whatever is in force.
    FieldGovernors other;
    QCOMPARE(wantsText(doorWantsAt(site[1], list, moment, &other), other),
             QStringLiteral("mode=1(file) title=Gate(file) message=Enter(file)"));
}

// The file leaves the mode alone in every row, and the message too unless messageCell is filled.
// What a door gets back must then come from what its reader was recorded as showing when the
// takeover began.
void TestDoorWants::doorsGetBack_data()
{
    QTest::addColumn<QByteArray>("messageCell");
    QTest::addColumn<QString>("shown"); // the state's message; null: never sent, "?": unknown
    QTest::addColumn<QString>("when");  // "in force", "past its end", "ended"
    QTest::addColumn<QString>("wants"); // the door's message and mode; "" for not managed

    // Over by the clock alone: the ended flag stays false. The next row is the reverse, ended by
    // the flag while its hour still runs, and both must give the same result.
    QTest::newRow("past its end") << QByteArray() << "Welcome"
                                  << "past its end"
                                  << "message=Welcome mode=1";
    QTest::newRow("ended") << QByteArray() << "Welcome"
                           << "ended"
                           << "message=Welcome mode=1";
    QTest::newRow("shown cleared") << QByteArray() << "-"
                                   << "ended"
                                   << "message=- mode=1";
    // With no record of an earlier message, the takeover's text must not stay up, so the message
    // is cleared. A mode has no such cleared state, so it is left unmanaged and reads as "".
    QTest::newRow("never sent: cleared, the mode left") << QByteArray() << QString() << "ended"
                                                        << "message=- mode=";
    // The state holds a mode of 1 here but marks it unknown, so it is not given back: the outcome
    // is that of a reader never sent anything.
    QTest::newRow("not known: cleared") << QByteArray() << "?"
                                        << "past its end"
                                        << "message=- mode=";
    // The file's own text comes before the recorded one, so Hello wins over Welcome. The mode,
    // which the file leaves alone, still comes from the record.
    QTest::newRow("the file's text") << QByteArray("Hello") << "Welcome"
                                     << "ended"
                                     << "message=Hello mode=1";
    QTest::newRow("in force") << QByteArray() << "Welcome"
                              << "in force"
                              << "message=Drill mode=0";
    // The reader showed an older takeover's text: what it showed before that one comes back.
    QTest::newRow("over an older takeover") << QByteArray() << "Lockdown"
                                            << "past its end"
                                            << "message=Welcome mode=1";
}

void TestDoorWants::doorsGetBack()
{
    QFETCH(QByteArray, messageCell);
    QFETCH(QString, shown);
    QFETCH(QString, when);
    QFETCH(QString, wants);

    const QList<SiteDoor> site = doors("Hall,10.0.0.5,,01,1,,,," + messageCell + "\n");
    const QString key = site[0].readerKey();
    SiteReaderState reader;
    // A null text leaves the reader with an entry but no fields, which is the case of never sent.
    // For "?" the second member marks both fields as unknown.
    if (!shown.isNull()) {
        reader.field(SiteField::Message) = SiteFieldState{shown, shown == "?", Start};
        reader.field(SiteField::Mode) = SiteFieldState{"1", shown == "?", Start};
    }
    SiteState state;
    state.readers.insert(key, reader);
    QList<SiteTakeover> recorded;
    if (shown == QLatin1String("Lockdown")) {
        SiteTakeover lockdown = takeover("lockdown:message=Lockdown,mode=1", site, -10);
        // An invalid end means no end by the clock, so only the ended flag set further down can
        // finish this one.
        lockdown.end = QDateTime();
        // What the reader showed before lockdown: mode 1, title and install not recorded, message
        // Welcome.
        lockdown.before.insert(key, {1, {}, {}, text("Welcome")});
        recorded.append(lockdown);
    }
    SiteTakeover drill = takeover("drill:message=Drill,mode=0", site);
    // Called while lockdown is still in force, hence before any ended flag is set. The recorded
    // takeovers go in beside the state because the state's text may be one of theirs: in the last
    // row it says Lockdown, yet Welcome has to come back.
    recordBefore(drill, recorded, state, QStringLiteral("CP1252"), Start);
    QDateTime moment = Start.addSecs(5 * 60);
    if (when == QLatin1String("past its end"))
        moment = Start.addSecs(61 * 60);
    drill.ended = when == QLatin1String("ended");
    if (!recorded.isEmpty())
        recorded[0].ended = true;

    // The newest goes last, as doorWantsAt expects; no governors are asked for here.
    const SiteDoor door = doorWantsAt(site[0], recorded + QList<SiteTakeover>{drill}, moment);
    QCOMPARE(QStringLiteral("message=%1 mode=%2")
                 .arg(door.wanted(SiteField::Message), door.wanted(SiteField::Mode)),
             wants);
    // A text goes back in the wire's bytes, as the takeover's own do.
    if (door.message.kind == SiteText::Kind::Set)
        QCOMPARE(door.message.wire, door.message.text.toLatin1());
}

void TestDoorWants::fileRoundTrip()
{
    QTemporaryDir dir;
    const QList<SiteDoor> site = doors("Hall,10.0.0.5,,01,1,1,Hall,,Welcome\n");
    SiteTakeover drill = takeover("fire drill:message=Drill,title=-,mode=0", site);
    drill.choices = {"@north"};
    drill.by = "ops@desk";
    // Latin-1 has no bytes for these characters, so text() cannot build this one. Text and bytes
    // are given side by side, and both must survive the file.
    drill.message = {SiteText::Kind::Set, QStringLiteral("请刷卡"), "\xC7\xEB\xCB\xA2\xBF\xA8"};
    // Covers a mode, a cleared text, a text left alone and a set text in one record, so that
    // mixing up any two of them on the way through the file shows.
    drill.before.insert(site[0].readerKey(), {2, text("-"), {}, text("Welcome")});
    SiteTakeover open = takeover("lockdown:install=Closed", site, 3);
    open.end = QDateTime();
    const QString path = takeoverPathFor(dir.filePath("site.csv.state.json"));
    // The takeover file lies beside the state file, with "state" in its name replaced by
    // "takeover".
    QCOMPARE(path, dir.filePath("site.csv.takeover.json"));
    // The result is the error text, so an empty one means the file was written.
    QCOMPARE(writeTakeovers(path, {drill, open}), QString());

    const SiteTakeovers read = readTakeovers(path);
    QVERIFY2(read.ok(), qPrintable(read.error));
    // A failed QCOMPARE leaves the test at once, which keeps the indexing below from reaching past
    // a short list.
    QCOMPARE(read.list.size(), 2);
    const SiteTakeover &back = read.list[0];
    QCOMPARE(back.name, drill.name);
    QCOMPARE(back.mode, std::optional<int>(0));
    QCOMPARE(back.title.kind, SiteText::Kind::Clear);
    QCOMPARE(back.message.text, drill.message.text);
    // The bytes checked when it began go out, whatever the code page is later.
    QCOMPARE(back.message.wire, drill.message.wire);
    QCOMPARE(back.install.kind, SiteText::Kind::Unmanaged);
    QCOMPARE(back.choices, drill.choices);
    QCOMPARE(back.doors, drill.doors);
    QCOMPARE(back.start, drill.start);
    QCOMPARE(back.end, drill.end);
    QCOMPARE(back.by, drill.by);
    QCOMPARE(back.before.keys(), drill.before.keys());
    // Taking the first entry needs the map to have one; the comparison of the keys just above has
    // made sure of that.
    const SiteTakeover::Before &was = back.before.constBegin().value();
    QCOMPARE(was.mode, std::optional<int>(2));
    QCOMPARE(was.title.kind, SiteText::Kind::Clear);
    QCOMPARE(was.install.kind, SiteText::Kind::Unmanaged);
    QCOMPARE(was.message.wire, QByteArray("Welcome"));
    QVERIFY(read.list[1].before.isEmpty());
    QVERIFY(!read.list[1].end.isValid());
    // A missing end must come back as no end, not as one already past: a year on, the lockdown
    // still holds.
    QVERIFY(read.list[1].inForce(Start.addYears(1)));

    // Nothing left in force: no file left behind.
    QCOMPARE(writeTakeovers(path, {}), QString());
    QVERIFY(!QFile::exists(path));
    // A file that does not exist is no error. It reads as no takeovers, the normal state of a
    // site.
    QVERIFY(readTakeovers(path).ok());
}

// Each row holds one fault in bytes that are otherwise as they should be, so the error can only be
// about that fault. The expected text is just a part of the message, and takeovers are counted
// from 1 in it.
void TestDoorWants::badFilesRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    QTest::newRow("not JSON") << QByteArray("{\"lanvorw6-takeovers\": 1, ") << "not JSON";
    QTest::newRow("a JSON file not ours")
        << QByteArray("{\"takeovers\": []}") << "not a takeover file of lanvorw6ctl";
    QTest::newRow("a list, not ours") << QByteArray("[]") << "not a takeover file";
    QTest::newRow("newer version") << QByteArray("{\"lanvorw6-takeovers\": 2, \"takeovers\": []}")
                                   << "written by a newer version (format 2";
    // The version has to be a JSON number: the string "1" is refused, not converted.
    QTest::newRow("version not a number")
        << QByteArray("{\"lanvorw6-takeovers\": \"1\", \"takeovers\": []}") << "not a number";
    QTest::newRow("no start")
        << QByteArray("{\"lanvorw6-takeovers\": 1, \"takeovers\": [{\"name\": \"a\", "
                      "\"fields\": {}, \"doors\": []}]}")
        << "takeover 1: no start";
    QTest::newRow("text without its bytes")
        << QByteArray("{\"lanvorw6-takeovers\": 1, \"takeovers\": [{\"name\": \"a\", "
                      "\"fields\": {\"message\": {\"text\": \"x\"}}, \"doors\": [], "
                      "\"start\": \"2026-12-16T10:00:00.000Z\"}]}")
        << "takeover 1: a bad text";
    QTest::newRow("doors not strings")
        << QByteArray("{\"lanvorw6-takeovers\": 1, \"takeovers\": [{\"name\": \"a\", "
                      "\"fields\": {}, \"doors\": [1], "
                      "\"start\": \"2026-12-16T10:00:00.000Z\"}]}")
        << "takeover 1: a bad list of doors";
    // The texts kept for giving back are held to the same rule as the takeover's own: no text
    // without its bytes.
    QTest::newRow("a door's text before it without its bytes")
        << QByteArray("{\"lanvorw6-takeovers\": 1, \"takeovers\": [{\"name\": \"a\", "
                      "\"fields\": {}, \"doors\": [], \"start\": \"2026-12-16T10:00:00.000Z\", "
                      "\"before\": {\"k\": {\"message\": {\"text\": \"x\"}}}}]}")
        << "takeover 1: a bad text before it";
}

void TestDoorWants::badFilesRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const SiteTakeovers read = takeoversFromJson(bytes);
    QVERIFY2(read.error.contains(error), qPrintable(read.error));
    // A refused file must hand over an empty list along with its error, so that a caller never
    // acts on part of it.
    QVERIFY(read.list.isEmpty());
}

void TestDoorWants::messagesFirstOnEachBus()
{
    // Two buses; on the first, Hall changes its title and message, Side its message, Back its
    // title alone.
    const QList<SiteDoor> site = doors("Hall,10.0.0.5,,01,1,1,FIRE,,Drill\n"
                                       "Gate,10.0.0.6,,02,1,1,FIRE,,Drill\n"
                                       "Side,10.0.0.5,,01,2,,,,Drill\n"
                                       "Back,10.0.0.5,,01,3,1,FIRE,,\n");
    // The index given to planDoor is how a part is traced back to its door below: Hall is 0, Gate
    // 1, Side 2 and Back 3.
    QList<SiteDoorPlan> plans;
    for (int i = 0; i < site.size(); ++i)
        plans.append(planDoor(site[i], i, nullptr, false));
    const MessageFirstJobs run = messageFirstJobs(site, plans);

    auto address = [](const char *controller, const char *reader) {
        return Address{controller, reader};
    };
    // Built with the same plan functions the actions use, so this test fixes the order of the
    // lines and not their bytes. On the first bus that order is Hall's message, Side's message,
    // Hall's title, Back's title; the mode travels with the title.
    QList<QByteArray> expected0, expected1;
    for (const ActionPlan &plan :
         {setMessagePlan(address("01", "1"), "Drill"), setMessagePlan(address("01", "2"), "Drill"),
          setTitlePlan(address("01", "1"), "FIRE", 1), setTitlePlan(address("01", "3"), "FIRE", 1)})
        for (const PlannedLine &line : plan.lines)
            expected0.append(line.bytes);
    for (const ActionPlan &plan :
         {setMessagePlan(address("02", "1"), "Drill"), setTitlePlan(address("02", "1"), "FIRE", 1)})
        for (const PlannedLine &line : plan.lines)
            expected1.append(line.bytes);

    QCOMPARE(run.jobs.size(), 2);
    QCOMPARE(run.parts.size(), 2);
    // Flattens a job into its lines in sending order, so that how they are grouped by reader does
    // not matter to the comparison.
    auto lines = [](const BusJob &job) {
        QList<QByteArray> all;
        for (const ReaderJob &reader : job.readers)
            for (const PlannedLine &line : reader.plan.lines)
                all.append(line.bytes);
        return all;
    };
    QCOMPARE(lines(run.jobs[0]), expected0);
    QCOMPARE(lines(run.jobs[1]), expected1);

    // Hall goes in two parts, each speaking of its own fields; its first part is not its last.
    const QList<SiteRunPart> &bus = run.parts[0];
    // Four parts for three doors: messages of Hall and Side, then titles of Hall and Back. Gate is
    // on the other bus and does not count here.
    QCOMPARE(bus.size(), 4);
    QCOMPARE(bus[0].door, 0);
    QVERIFY(!bus[0].lastPart);
    QCOMPARE(bus[0].plan.changes.size(), 1);
    QCOMPARE(bus[0].plan.changes[0].field, SiteField::Message);
    QCOMPARE(bus[2].door, 0);
    QVERIFY(bus[2].lastPart);
    for (const SiteFieldChange &change : bus[2].plan.changes)
        QVERIFY(change.field != SiteField::Message);
    // Side and Back change one kind of thing each, so their single part is also their last.
    QVERIFY(bus[1].lastPart && bus[3].lastPart);
    // A part's record speaks of its fields alone: the message part begins only the message.
    const SiteFieldSet begun = fieldsBegun(bus[0].plan);
    QVERIFY(begun[int(SiteField::Message)]);
    QVERIFY(!begun[int(SiteField::Title)] && !begun[int(SiteField::Mode)]);
    // The pause after a part's last line is the bus's gap, not a tone carried over.
    QCOMPARE(bus[0].plan.plan.lines.last().pauseAfterMs,
             setMessagePlan(address("01", "1"), "Drill").lines.last().pauseAfterMs);
}

QTEST_GUILESS_MAIN(TestDoorWants)
#include "tst_doorwants.moc"
