// What an emergency takeover and its restore cost, from lanvorw6ctl runs against one simulator
// of 100 buses, 9 readers each (a message to every reader):
//  - takeover of every door, against one bus's pacing floor (nine lines and their gaps) plus
//    what a run of one line costs (start, the files, connecting): every bus at once;
//  - apply of the same change at --parallel 16, against the same floor, for comparison;
//  - restore of every door, against the same floor.
//
//   bench_sitetakeover [--ctl PATH] [--sim PATH]

#include "../report.h"
#include "sitedata.h"
#include "siteprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

using namespace lanvor;
using namespace sitebench;

namespace {

constexpr int Buses = 100;
constexpr int DoorsPerBus = 9;

bool removeFiles(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (QFile::exists(path) && !QFile::remove(path))
            return false;
    }
    return true;
}

// The site in its own folder, every door recorded as the file wants it.
QString placeSite(const QString &folder, const QByteArray &text, const QByteArray &recorded)
{
    if (!QDir().mkpath(folder))
        return {};
    const QString path = folder + QStringLiteral("/site.csv");
    SiteState state;
    recordDoors(state, readSite(recorded).doors);
    if (!writeFile(path, text) || !writeFile(defaultStatePath(path), stateToJson(state)))
        return {};
    return path;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const BenchSetup setup(app.arguments());
    const auto &[ctl, sim] = setup.programs;
    const QStringList gbk{"--codepage", WireCodePage};
    Simulator simulator(sim, Buses, setup.work.path());
    if (!simulator.ready())
        return 1;

    const QByteArray text = simulatorSiteText(simulator.ports, DoorsPerBus, DoorFields::Message);
    QByteArray drillText = text;
    drillText.replace(",Welcome\n", ",Fire drill\n");
    const SiteFile drill = readSite(drillText);
    const SiteFile site = readSite(text);
    SiteState recorded;
    recordDoors(recorded, site.doors);
    // One bus's nine lines and their gaps: every bus goes at once, so the longest is the floor.
    const qint64 paceMs = pacingFloorMs(drill, recorded, Buses);

    // A run of one line to one reader: starting, reading, recording and connecting.
    const QByteArray oneText = simulatorSiteText({simulator.ports.first()}, 1, DoorFields::Message);
    const QString oneSite = placeSite(setup.work.filePath("one"), oneText, oneText);
    if (oneSite.isEmpty())
        return 1;
    const QString oneState = defaultStatePath(oneSite);
    const QByteArray oneStateBytes = fileText(oneState);
    qsizetype before = simulator.linesSoFar();
    constexpr int Runs = 3;
    const Outcome one =
        best(QStringList{ctl} + gbk + QStringList{"--message", "Fire drill", "takeover", oneSite},
             setup.err, Runs, [&] {
                 return removeFiles({oneState, stateJournalPath(oneState),
                                     QFileInfo(oneSite).path() + "/site.csv.takeover.json"}) &&
                        writeFile(oneState, oneStateBytes);
             });
    if (!check(one, "takeover of one door", setup.err) || !simulator.waitForLines(before, Runs))
        return 1;
    const double floorMs = double(paceMs) + one.ms;

    const QString taken = placeSite(setup.work.filePath("taken"), text, text);
    if (taken.isEmpty())
        return 1;
    before = simulator.linesSoFar();
    const Outcome takeover = runProgram(
        QStringList{ctl} + gbk + QStringList{"--message", "Fire drill", "takeover", taken},
        setup.err);
    if (!check(takeover, "takeover of 900 doors", setup.err) ||
        !simulator.waitForLines(before, Buses * DoorsPerBus))
        return 1;
    reportRow("site takeover, a message on 100 buses x 9 readers (vs one bus's pacing floor "
              "plus a one-line run)",
              ms(takeover.ms).constData(), ms(floorMs).constData(), takeover.ms / floorMs,
              "<= 1.10x");

    // Today's way: the message written into the file and applied, 16 buses at a time.
    const QString applied = placeSite(setup.work.filePath("applied"), drillText, text);
    if (applied.isEmpty())
        return 1;
    before = simulator.linesSoFar();
    const Outcome apply = runProgram(
        QStringList{ctl} + gbk + QStringList{"--parallel", "16", "apply", applied}, setup.err);
    if (!check(apply, "apply of 900 doors at --parallel 16", setup.err) ||
        !simulator.waitForLines(before, Buses * DoorsPerBus))
        return 1;
    reportRow("site apply --parallel 16 of the same change (vs the same floor)",
              ms(apply.ms).constData(), ms(floorMs).constData(), apply.ms / floorMs,
              "for comparison");

    before = simulator.linesSoFar();
    const Outcome restore =
        runProgram(QStringList{ctl} + gbk + QStringList{"restore", taken}, setup.err);
    if (!check(restore, "restore of 900 doors", setup.err) ||
        !simulator.waitForLines(before, Buses * DoorsPerBus))
        return 1;
    reportRow("site restore of the 900 doors (vs the same floor)", ms(restore.ms).constData(),
              ms(floorMs).constData(), restore.ms / floorMs, "<= 1.10x");
    return 0;
}
