// A site's schedule, from lanvorw6ctl runs on a 10,000-door site with 500 schedule rows (the
// best of five runs each):
//  - plan --at against a plain plan of the same site;
//  - the 7-day list of coming changes against that plain plan;
//  - the sender started with no work (--version) against that plan: the floor under both.
//
//   bench_schedule [--ctl PATH]

#include "../report.h"
#include "sitedata.h"
#include "siteprocess.h"

#include <QCoreApplication>

#include <cstdio>

using namespace sitebench;

namespace {

constexpr int Doors = 10000;
constexpr int Floors = 12;
constexpr int Wings = 5;

// The short site's rows, each in a floor's and a wing's group.
QByteArray groupedSiteText()
{
    const QList<QByteArray> lines = shortSiteText(Doors).split('\n');
    QByteArray text = lines.first() + ",groups\n";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const qsizetype door = i - 1;
        text += lines[i] + ",floor" + QByteArray::number(door % Floors) + " wing" +
                QByteArray::number(door % Wings) + '\n';
    }
    return text;
}

// 500 rows as a large site's schedule has them: most choose groups, some name doors, a few
// choose by pattern, some take every door (nights, weekends, holidays, one-offs); weekly
// windows, overnight ones, dated and one-time rows, and priorities.
QByteArray scheduleText()
{
    static const char *const days[] = {"Mon-Fri", "\"Sat,Sun\"", "", "Mon Wed Fri", "Tue-Thu"};
    QByteArray text = "name,doors,priority,days,start,end,from,until,timezone,title,message\n";
    for (int row = 0; row < 500; ++row) {
        QByteArray doors;
        if (row < 300)
            doors = row % 3 == 0 ? "@wing" + QByteArray::number(row % Wings)
                                 : "@floor" + QByteArray::number(row % Floors);
        else if (row < 450)
            doors = "D" + QByteArray::number(row * 13 % Doors).rightJustified(7, '0') + " D" +
                    QByteArray::number(row * 17 % Doors).rightJustified(7, '0');
        else if (row < 460)
            doors = "D0000" + QByteArray::number(row % 100).rightJustified(2, '0') + "*";
        const int start = 6 + row % 12;
        const int end = row % 7 == 0 ? (start + 14) % 24 : start + 1 + row % 5;
        QByteArray dates = ",";
        if (row % 10 == 0)
            dates = "2026-12-01,2027-03-01";
        else if (row % 25 == 1)
            dates = "2026-12-" + QByteArray::number(16 + row % 10) + " 14:00,2026-12-" +
                    QByteArray::number(16 + row % 10) + " 15:00";
        const bool oneTime = row % 25 == 1;
        text +=
            "Row " + QByteArray::number(row) + ',' + doors + ',' + QByteArray::number(row % 4) +
            ',' + (oneTime ? "" : days[row % 5]) + ',' +
            (oneTime ? QByteArray() : QByteArray::number(start).rightJustified(2, '0') + ":00") +
            ',' +
            (oneTime ? QByteArray() : QByteArray::number(end).rightJustified(2, '0') + ":30") +
            ',' + dates + ",Europe/Berlin," + (row % 2 ? "Open" : "") + ",Text " +
            QByteArray::number(row) + '\n';
    }
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const BenchSetup setup(app.arguments());
    const QString &ctl = setup.programs.ctl;
    const QString site = setup.work.filePath("site.csv");
    const QString rows = setup.work.filePath("rows.csv");
    if (!writeFile(site, groupedSiteText()) || !writeFile(rows, scheduleText()))
        return 1;
    const QStringList gbk{"--codepage", WireCodePage};
    const QStringList at{"--at", "2026-12-16 14:30"};

    // The schedule is not beside the site: the plain plan reads none.
    const Outcome plain = best(QStringList{ctl} + gbk + QStringList{"plan", site}, setup.err);
    if (!check(plain, "plain plan of 10,000 doors", setup.err))
        return 1;
    const Outcome planAt = best(
        QStringList{ctl} + gbk + at + QStringList{"--schedule", rows, "plan", site}, setup.err);
    if (!check(planAt, "plan --at with 500 schedule rows", setup.err))
        return 1;
    const Outcome changes =
        best(QStringList{ctl} + gbk + at +
                 QStringList{"--schedule", rows, "--days", "7", "schedule", site},
             setup.err);
    if (!check(changes, "the 7-day change list", setup.err))
        return 1;
    // Any command pays the program's start: what the change list could come down to at best.
    const Outcome start = best(QStringList{ctl, "--version"}, setup.err);
    if (!check(start, "the sender's start alone", setup.err))
        return 1;
    reportRow("schedule: plan --at, 10,000 doors, 500 rows (vs plain plan)",
              ms(planAt.ms).constData(), ms(plain.ms).constData(), planAt.ms / plain.ms, "<= 1.5x");
    reportRow("schedule: 7-day change list, 500 rows (vs plain plan)", ms(changes.ms).constData(),
              ms(plain.ms).constData(), changes.ms / plain.ms, "< 0.2x");
    reportRow("schedule: the sender's start alone, no work (vs plain plan)",
              ms(start.ms).constData(), ms(plain.ms).constData(), start.ms / plain.ms,
              "the floor of any command");
    return 0;
}
