// The schedule sheet as spreadsheets save it, read by the site file's rules: encodings,
// separators, its own columns, and every bad cell named by its row and column.

#include "protocol/siteschedule.h"

#include <QTest>

using namespace lanvor;

namespace {

// The file name set here begins every expected error, and the wire code page is the one in which
// the length of a text is measured.
SiteSchedule read(const QByteArray &bytes)
{
    SiteReadOptions options;
    options.fileName = QStringLiteral("s.csv");
    options.wireCodePage = QStringLiteral("CP1252");
    return readSiteSchedule(bytes, options);
}

QByteArray utf16le(const QString &text)
{
    QByteArray bytes("\xFF\xFE");
    // size() counts 16-bit units, so the length in bytes is twice that. It must be passed, because
    // ASCII text in UTF-16 holds NUL bytes that would otherwise end the copy.
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return bytes;
}

// "Night Mon..Fri 22:00-06:00 2026-12-24T00:00-2027-01-02T00:00 Europe/Berlin p5 [@dock Gate*]
// t=~ s=Closed"
QString describe(const ScheduleRow &row)
{
    // Keeps an untouched field apart from one to be cleared: unmanaged prints as ~ and clear as -,
    // while other texts print as they are.
    auto text = [](const SiteText &t) {
        return t.kind == SiteText::Kind::Unmanaged ? QStringLiteral("~")
               : t.kind == SiteText::Kind::Clear   ? QStringLiteral("-")
                                                   : t.text;
    };
    // Each arg() call fills the lowest markers still open, so the calls must keep the order %1 to
    // %11. Days are printed as the raw bit mask, Monday being 1 and Sunday 64.
    return QStringLiteral("%1 d%2 %3-%4 %5-%6 %7 p%8 [%9] t=%10 s=%11")
        .arg(row.name)
        .arg(row.days)
        .arg(row.start ? row.start->toString("HH:mm") : QStringLiteral("~"),
             row.end ? row.end->toString("HH:mm") : QStringLiteral("~"),
             row.fromDate ? QDateTime(*row.fromDate, row.fromTime).toString(Qt::ISODate)
                          : QStringLiteral("~"),
             row.untilDate ? QDateTime(*row.untilDate, row.untilTime).toString(Qt::ISODate)
                           : QStringLiteral("~"),
             row.timeZone.isEmpty() ? QStringLiteral("~") : row.timeZone)
        .arg(row.priority)
        .arg(row.doors.join(' '), text(row.content.title), text(row.content.message));
}

} // namespace

// Good sheets are compared through describe(), which puts the fields of a row into one line, so a
// wrong default shows up as well as a wrong value. Bad sheets are compared by their full list of
// errors.
class TestSiteSchedule : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reads_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("rows");

        // Mon-Fri is 1 + 2 + 4 + 8 + 16 = 31. There is no title column, so the title is unmanaged.
        QTest::newRow("semicolons, columns in any order and case")
            << QByteArray("Message;NAME;Days;Start;End;Doors;Priority;TimeZone\n"
                          "Closed;Night;Mon-Fri;22:00;06:00;@dock Gate*;5;Europe/Berlin\n")
            << QStringList{"Night d31 22:00-06:00 ~-~ Europe/Berlin p5 [@dock Gate*] t=~ "
                           "s=Closed"};
        // A date alone starts at 00:00, while the until cell keeps its 06:30. The lone - clears
        // the title. Days and priority have no columns and come out as 0.
        QTest::newRow("UTF-16 with a BOM, tabs, a quoted comma, a date alone and a clear")
            << utf16le(QStringLiteral("name\tfrom\tuntil\ttitle\tmessage\n"
                                      "Holiday\t2026-12-24\t2027-01-02 06:30\t-\t\"Closed, back "
                                      "soon\"\n"))
            << QStringList{"Holiday d0 ~-~ 2026-12-24T00:00:00-2027-01-02T06:30:00 ~ p0 [] t=- "
                           "s=Closed, back soon"};
        // Sat,Sun is 32 + 64 = 96 and Mon Wed Fri is 1 + 4 + 16 = 21. Fri-Mon runs over the end of
        // the week: 16 + 32 + 64 + 1 = 113.
        QTest::newRow("day lists and a range round the week")
            << QByteArray("name,days,message\nA,\"Sat,Sun\",x\nB,Mon Wed Fri,x\nC,Fri-Mon,x\n")
            << QStringList{"A d96 ~-~ ~-~ ~ p0 [] t=~ s=x", "B d21 ~-~ ~-~ ~ p0 [] t=~ s=x",
                           "C d113 ~-~ ~-~ ~ p0 [] t=~ s=x"};
        // A row of separators alone is as blank as an empty line; neither gives a row or an error
        // about a missing name.
        QTest::newRow("blank rows") << QByteArray("name,message\n,\nA,x\n\n")
                                    << QStringList{"A d0 ~-~ ~-~ ~ p0 [] t=~ s=x"};
    }

    void reads()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, rows);
        const SiteSchedule schedule = read(bytes);
        // Checked first so that a failure prints the errors themselves, not just a difference in
        // rows.
        QVERIFY2(schedule.ok(), qPrintable(schedule.errors.join('\n')));
        QStringList described;
        for (const ScheduleRow &row : schedule.rows)
            described.append(describe(row));
        QCOMPARE(described, rows);
    }

    void errors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("errors");

        // A fault of the header is reported once, at row 1, without a complaint for each row below
        // it.
        QTest::newRow("no name column")
            << QByteArray("doors,message\nHall,x\n") << QStringList{"s.csv:1: no 'name' column"};
        // One row yields ten errors: reading goes on after a bad cell, so a user sees them all in
        // one run. 2026-02-30 has the right form but is no day of the calendar, and gets the same
        // message as month 13.
        QTest::newRow("a bad cell of each kind")
            << QByteArray(
                   "name,doors,priority,days,start,end,from,until,timezone,mode,message\n"
                   ",@no/group,high,Mon-Fry,7:60,25:00,2026-02-30,2026-13-01,Mars/Base,3,x\n")
            << QStringList{
                   "s.csv:2:name: no name",
                   "s.csv:2:doors: '@no/group' is not a group's name: letters, digits, '-' and "
                   "'_' after the '@'",
                   "s.csv:2:priority: 'high' is not a whole number",
                   "s.csv:2:days: 'Mon-Fry' is not a list of days such as Mon-Fri or Sat,Sun",
                   "s.csv:2:start: '7:60' is not a time of day as HH:MM",
                   "s.csv:2:end: '25:00' is not a time of day as HH:MM",
                   "s.csv:2:from: '2026-02-30' is not a date as YYYY-MM-DD or a date and time as "
                   "YYYY-MM-DD HH:MM",
                   "s.csv:2:until: '2026-13-01' is not a date as YYYY-MM-DD or a date and time as "
                   "YYYY-MM-DD HH:MM",
                   "s.csv:2:timezone: 'Mars/Base' is not a time zone this system knows, such as "
                   "Europe/Berlin",
                   "s.csv:2:mode: '3' is not a number from 0 to 2"};
        // The two moments are equal, which is refused: until has to be strictly later than from.
        QTest::newRow("until not after from")
            << QByteArray("name,from,until,message\nA,2026-12-24 10:00,2026-12-24 10:00,x\n")
            << QStringList{"s.csv:2:until: '2026-12-24 10:00' is not after the row's from"};
        // Days say when a row applies, not what it changes, and an empty message cell changes
        // nothing. The error belongs to the row, so it names no column.
        QTest::newRow("a row that changes nothing")
            << QByteArray("name,days,message\nA,Mon,\n")
            << QStringList{"s.csv:2: changes nothing; give it a mode, title, install, message or "
                           "icon"};
        // The title has 31 characters at one byte each in windows-1252. The - that clears a title
        // is an error for an icon.
        QTest::newRow("texts by the site's rules")
            << QByteArray("name,title,icon\nA,A title far longer than sixteen,-\n")
            << QStringList{"s.csv:2:title: 31 bytes in windows-1252, longer than the field's 16",
                           "s.csv:2:icon: an icon cannot be cleared; leave the cell empty"};
        // The quote swallows the rest of the file, so the error names the row where it opened.
        QTest::newRow("an unclosed quote") << QByteArray("name,message\nA,\"x\n")
                                           << QStringList{"s.csv:2: a quote that is never closed"};
    }

    void errors()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, errors);
        const SiteSchedule schedule = read(bytes);
        QCOMPARE(schedule.errors, errors);
        // A single error leaves no rows at all, so a sheet is not applied in part.
        QVERIFY(schedule.rows.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSiteSchedule)
#include "tst_siteschedule.moc"
