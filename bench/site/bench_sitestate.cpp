// What a large state costs a site run, from lanvorw6ctl runs against one simulator:
//  - apply of 1,000 changed doors (100 buses x 10, a title and a message each) with a state of
//    100,000 readers, against the pacing floor reckoned from the doors' plans;
//  - apply of one changed door with that state, against the same apply with no state (the best
//    of three runs each); its door sends a message alone, whose plan has no pause to hide the
//    state's cost behind;
//  - the peak memory of a plan of a 1,000,000-door site, beside the size of its file.
//
//   bench_sitestate [--ctl PATH] [--sim PATH]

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

constexpr int StateReaders = 100000;

// The state of StateReaders readers: the site's doors, recorded with other texts than it wants,
// and readers of other sites.
SiteState largeState(const SiteFile &site)
{
    SiteState state;
    recordDoors(state, site.doors, QStringLiteral("Old "));
    recordOtherReaders(state, StateReaders - int(site.doors.size()));
    return state;
}

bool removeState(const QString &statePath)
{
    for (const QString &path : {statePath, stateJournalPath(statePath)}) {
        if (QFile::exists(path) && !QFile::remove(path))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const BenchSetup setup(app.arguments());
    const auto &[ctl, sim] = setup.programs;
    const QStringList gbk{"--codepage", WireCodePage};

    constexpr int Buses = 100;
    constexpr int DoorsPerBus = 10;
    Simulator simulator(sim, Buses, setup.work.path());
    if (!simulator.ready())
        return 1;

    // Every door changed: its title and its message go, three lines.
    const QByteArray changedText =
        simulatorSiteText(simulator.ports, DoorsPerBus, DoorFields::TitleAndMessage);
    const SiteFile changed = readSite(changedText);
    const QString changedSite = setup.work.filePath("changed.csv");
    const SiteState changedState = largeState(changed);
    if (!changed.ok() || !writeFile(changedSite, changedText) ||
        !writeFile(defaultStatePath(changedSite), stateToJson(changedState)))
        return 1;
    const qint64 floorMs = pacingFloorMs(changed, changedState, Buses);
    qsizetype before = simulator.linesSoFar();
    const Outcome applied =
        runProgram(QStringList{ctl} + gbk +
                       QStringList{"--parallel", QString::number(Buses), "apply", changedSite},
                   setup.err);
    if (!check(applied, "apply of 1,000 changed doors", setup.err) ||
        !simulator.waitForLines(before, qsizetype(Buses) * DoorsPerBus * 3))
        return 1;
    reportRow("site apply, 1,000 changed doors, state of 100,000 readers (vs pacing floor of "
              "their plans)",
              ms(applied.ms).constData(), ms(floorMs).constData(), applied.ms / floorMs,
              "<= 1.05x");

    // One door, one line: what is left is starting, the state, and the journal's two records.
    // Its folder is its own: no other site's state there knows its reader.
    const QByteArray oneText = simulatorSiteText({simulator.ports.first()}, 1, DoorFields::Message);
    if (!QDir(setup.work.path()).mkdir("one"))
        return 1;
    const QString oneSite = setup.work.filePath("one/one.csv");
    const QString oneStatePath = defaultStatePath(oneSite);
    const QByteArray oneState = stateToJson(largeState(readSite(oneText)));
    if (!writeFile(oneSite, oneText))
        return 1;
    const QStringList applyOne = QStringList{ctl} + gbk + QStringList{"apply", oneSite};
    constexpr int Runs = 3;
    before = simulator.linesSoFar();
    const Outcome fresh =
        best(applyOne, setup.err, Runs, [&] { return removeState(oneStatePath); });
    if (!check(fresh, "apply of one door with no state", setup.err) ||
        !simulator.waitForLines(before, Runs))
        return 1;
    before = simulator.linesSoFar();
    const Outcome large = best(applyOne, setup.err, Runs, [&] {
        return removeState(oneStatePath) && writeFile(oneStatePath, oneState);
    });
    if (!check(large, "apply of one door with a state of 100,000 readers", setup.err) ||
        !simulator.waitForLines(before, Runs))
        return 1;
    reportRow("site apply, one door, state of 100,000 readers (vs no state)",
              ms(large.ms).constData(), ms(fresh.ms).constData(), large.ms / fresh.ms, "< 3x");

    // Plan of a million doors with no state yet: every door is printed with its fields.
    constexpr int LargeDoors = 1000000;
    const QString largeSite = setup.work.filePath("large.csv");
    const QByteArray largeText = shortSiteText(LargeDoors);
    if (!writeFile(largeSite, largeText))
        return 1;
    const QString planPath = setup.work.filePath("large.plan");
    const Outcome plan =
        runProgram(QStringList{ctl} + gbk + QStringList{"plan", largeSite}, setup.err, planPath);
    if (!check(plan, "plan of 1,000,000 doors", setup.err))
        return 1;
    const QByteArray planned = fileText(planPath);
    if (!planned.contains("\n1000000 of 1000000 doors to change")) {
        std::fprintf(stderr, "the plan of 1,000,000 doors did not plan them all: %s\n",
                     planned.mid(planned.lastIndexOf('\n', planned.size() - 2) + 1).constData());
        return 1;
    }
    const long fileKb = long(largeText.size() / 1024);
    reportRow("site plan peak memory, 1,000,000 doors (vs the site file's size)",
              mb(plan.peakKb).constData(), mb(fileKb).constData(),
              double(plan.peakKb) / double(fileKb), "< 1 GB");
    return 0;
}
