// A site in a file, from lanvorw6ctl runs:
//  - plan of a 10,000-door site, against Debian's Python reading the same file with its csv
//    module (the best of five runs each);
//  - the plan's peak memory;
//  - apply of an unchanged 1,000-door site (the state says every door has its texts: nothing is
//    sent), against a single --dry-run message;
//  - apply of 20 buses x 9 doors, all changed (title and message), against one simulator,
//    against its pacing floor reckoned from the doors' plans: per bus 9 x (1000 + 300) ms of
//    actions and 8 x 300 ms of gaps.
//
//   bench_sitefile [--ctl PATH] [--sim PATH] [--python PATH]

#include "../report.h"
#include "sitedata.h"
#include "siteprocess.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

using namespace lanvor;
using namespace sitebench;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const BenchSetup setup(app.arguments());
    const auto &[ctl, sim] = setup.programs;
    const QString python = argumentValue(app.arguments(), "--python", "/usr/bin/python3");
    const QStringList gbk{"--codepage", WireCodePage};

    // Plan of 10,000 doors: nothing recorded yet, so every door is printed with its fields.
    const QString big = setup.work.filePath("big.csv");
    if (!writeFile(big,
                   siteText(10000, [](int bus) { return QStringLiteral("10.0.%1.1").arg(bus); })))
        return 1;
    const Outcome plan = best(QStringList{ctl} + gbk + QStringList{"plan", big}, setup.err);
    if (!check(plan, "plan of 10,000 doors", setup.err))
        return 1;
    const Outcome csv = best({python, "-c",
                              "import csv, sys\n"
                              "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                              "    for row in csv.reader(f):\n"
                              "        pass\n",
                              big},
                             setup.err);
    if (!check(csv, "python3's csv", setup.err))
        return 1;
    reportRow("site plan, 10,000 doors (vs python3 csv reading the file)", ms(plan.ms).constData(),
              ms(csv.ms).constData(), plan.ms / csv.ms, "<= 1x");
    reportRow("site plan peak memory, 10,000 doors (vs python3 csv)", mb(plan.peakKb).constData(),
              mb(csv.peakKb).constData(), double(plan.peakKb) / double(csv.peakKb), "< 64 MB");

    // An unchanged site: its state already holds every door's texts.
    const QString same = setup.work.filePath("same.csv");
    const QByteArray sameText =
        siteText(1000, [](int bus) { return QStringLiteral("10.1.%1.1").arg(bus); });
    if (!writeFile(same, sameText))
        return 1;
    const SiteFile sameSite = readSite(sameText);
    if (!sameSite.ok())
        return 1;
    SiteState state;
    recordDoors(state, sameSite.doors);
    if (!writeFile(defaultStatePath(same), stateToJson(state)))
        return 1;
    const Outcome unchanged = best(QStringList{ctl} + gbk + QStringList{"apply", same}, setup.err);
    if (!check(unchanged, "apply of an unchanged site", setup.err))
        return 1;
    if (!fileText(setup.err).startsWith("0 of 1000 doors to change")) {
        std::fprintf(stderr, "the unchanged site was not unchanged: %s\n",
                     fileText(setup.err).constData());
        return 1;
    }
    const Outcome single = best(
        {ctl, "--dry-run", "--controller", "1", "--reader", "1", "message", "Welcome"}, setup.err);
    if (!check(single, "a single --dry-run message", setup.err))
        return 1;
    reportRow("site apply, unchanged 1,000 doors (vs one --dry-run message)",
              ms(unchanged.ms).constData(), ms(single.ms).constData(), unchanged.ms / single.ms,
              "<= 3x");

    // 20 buses x 9 doors, every door a title and a message.
    constexpr int Buses = 20;
    constexpr int Doors = 9;
    Simulator simulator(sim, Buses, setup.work.path());
    if (!simulator.ready())
        return 1;
    const QByteArray paced = simulatorSiteText(simulator.ports, Doors, DoorFields::TitleAndMessage);
    const QString pacedSite = setup.work.filePath("paced.csv");
    if (!writeFile(pacedSite, paced))
        return 1;
    const Outcome applied =
        runProgram({ctl, "--parallel", QString::number(Buses), "apply", pacedSite}, setup.err);
    if (!check(applied, "apply of 20 buses x 9 doors", setup.err) ||
        !simulator.waitForLines(0, qsizetype(Buses) * Doors * 3))
        return 1;
    const qint64 floorMs = pacingFloorMs(readSite(paced), SiteState(), Buses);
    reportRow("site apply, 20 buses x 9 doors all changed (vs pacing floor)",
              ms(applied.ms).constData(), ms(floorMs).constData(), applied.ms / floorMs,
              "<= 1.05x");
    return 0;
}
