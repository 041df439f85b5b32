// A whole site from one lanvorw6ctl run, against one simulator playing every bus:
//  - title on 20 buses x 8 readers, against the pacing floor of one bus (8 x 1000 ms + 7 x 300 ms);
//  - message on the same 160 readers, against its pacing floor (7 x 300 ms), and beside a shell
//    loop running lanvorw6ctl once per reader without the gaps between readers;
//  - the sender's peak memory on 100 buses x 9 readers, against its peak for a single reader.
//
//   bench_site [--ctl PATH] [--sim PATH]

#include "../report.h"
#include "siteprocess.h"

#include "dispatch/sitescheduler.h"
#include "protocol/actions.h"

#include <QCoreApplication>

#include <cstdio>
#include <optional>

using namespace lanvor;
using namespace sitebench;

namespace {

QStringList siteTargets(const QStringList &ports, const QString &readers)
{
    QStringList arguments;
    for (const QString &port : ports)
        arguments += QStringList{"--to", QStringLiteral("127.0.0.1:%1/01/%2").arg(port, readers)};
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const BenchSetup setup(app.arguments());
    const auto &[ctl, sim] = setup.programs;

    constexpr int Buses = 20;
    constexpr int Readers = 8;
    {
        Simulator site(sim, Buses, setup.work.path());
        if (!site.ready())
            return 1;
        const QStringList targets = siteTargets(site.ports, "1-8");
        const QStringList parallel{"--parallel", QString::number(Buses)};

        // Title: two lines a second apart per reader, readers a tone apart on each bus.
        qsizetype before = site.linesSoFar();
        const Outcome title = runProgram(
            QStringList{ctl} + parallel + targets + QStringList{"title", "ORVEN"}, setup.err);
        if (!check(title, "title on the site", setup.err) ||
            !site.waitForLines(before, 2 * Buses * Readers))
            return 1;
        const int floorMs = Readers * TitlePauseMs + (Readers - 1) * ReaderGapMs;
        reportRow("site title, 20 buses x 8 readers (vs pacing floor)", ms(title.ms).constData(),
                  ms(floorMs).constData(), title.ms / floorMs, "<= 1.05x");

        // Message: one line per reader; the floor is the gaps alone, so start-up shows.
        before = site.linesSoFar();
        const Outcome message = runProgram(
            QStringList{ctl} + parallel + targets + QStringList{"message", "Welcome"}, setup.err);
        if (!check(message, "message on the site", setup.err) ||
            !site.waitForLines(before, Buses * Readers))
            return 1;
        before = site.linesSoFar();
        const QStringList shellLoop{
            "/bin/sh", "-c",
            "ctl=$1; shift; for port in \"$@\"; do for reader in 1 2 3 4 5 6 7 8; do "
            "\"$ctl\" --host 127.0.0.1 --port \"$port\" --controller 01 --reader \"$reader\" "
            "message Welcome || exit 1; done; done",
            "sh", ctl};
        const Outcome loop = runProgram(shellLoop + site.ports, setup.err);
        if (!check(loop, "the shell loop", setup.err) ||
            !site.waitForLines(before, Buses * Readers))
            return 1;
        // The site run keeps the gap between readers of a bus; the shell loop keeps none, so once
        // one sender start is shorter than a gap the loop wins on time alone. The bound that
        // counts is the pacing floor, as for the title.
        const int messageFloorMs = (Readers - 1) * ReaderGapMs;
        reportRow("site message, 20 buses x 8 readers (vs pacing floor)",
                  ms(message.ms).constData(), ms(messageFloorMs).constData(),
                  message.ms / messageFloorMs, "<= 1.05x");
        reportRow("site message, 160 readers (vs shell loop of lanvorw6ctl, no gaps)",
                  ms(message.ms).constData(), ms(loop.ms).constData(), message.ms / loop.ms, "-");
    }

    {
        constexpr int BigBuses = 100;
        Simulator site(sim, BigBuses, setup.work.path());
        if (!site.ready())
            return 1;
        qsizetype before = site.linesSoFar();
        const Outcome one =
            runProgram({ctl, "--to", QStringLiteral("127.0.0.1:%1/01/1").arg(site.ports.first()),
                        "message", "Welcome"},
                       setup.err);
        if (!check(one, "one reader", setup.err) || !site.waitForLines(before, 1))
            return 1;
        // Every bus connected at once: the most the sender ever holds.
        before = site.linesSoFar();
        const Outcome all =
            runProgram(QStringList{ctl, "--parallel", QString::number(BigBuses)} +
                           siteTargets(site.ports, "0-8") + QStringList{"message", "Welcome"},
                       setup.err);
        if (!check(all, "100 buses", setup.err) || !site.waitForLines(before, BigBuses * 9))
            return 1;
        reportRow("site sender peak memory, 100 buses x 9 readers (vs one reader)",
                  mb(all.peakKb).constData(), mb(one.peakKb).constData(),
                  double(all.peakKb) / double(one.peakKb), "< 64 MB");
    }
    return 0;
}
