// lanvorw6ctl restore SITE: ends takeovers and puts back what the file wants on their doors.

#include "takeoverrun.h"

#include "clierrors.h"

#include "dispatch/doorwants.h"
#include "dispatch/siteplan.h"
#include "dispatch/siterunlock.h"
#include "dispatch/sitetakeover.h"
#include "dispatch/transienttimer.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace lanvor {

// Ends one named takeover, or all in force when none is named, and sends the doors they covered
// what the site file wants now. The order matters: lock, read the record, load and plan, rewrite
// the record, stop the timers, and only then send. Whatever fails before the rewrite leaves the
// record and the timers as they were.
int runRestore(const QCommandLineParser &parser,
               const SiteOptions &siteOptions,
               const SiteFileOptions &options,
               const TakeoverOptions &takeoverOptions,
               const QStringList &positional,
               const SiteFileRequest &request)
{
    if (positional.size() != 2)
        return usageError(QStringLiteral("'restore' needs one argument: the site file"),
                          request.usage);
    if (const QString why = unwantedOption(
            parser, "restore",
            {options.all, options.redo, options.json, options.csv, options.newState, options.only,
             takeoverOptions.message, takeoverOptions.title, takeoverOptions.install,
             takeoverOptions.icon, takeoverOptions.forTime, takeoverOptions.until});
        !why.isEmpty())
        return usageError(why, request.usage);
    const QString sitePath = positional[1];
    const QString statePath = statePathFor(parser, options, sitePath);
    SiteRunLock lock(statePath);
    // The lock is held from before the record is read until the run on the buses returns, so a run
    // that takes the same lock cannot change the record between reading and rewriting it. A dry
    // run returns before the rewrite and goes without.
    if (!request.dryRun) {
        const QString held = lock.acquire(QStringLiteral("restore"), QFileInfo(sitePath).fileName(),
                                          parser.isSet(options.wait));
        if (!held.isEmpty())
            return inputError(held);
    }
    const QString takeoverPath = takeoverPathFor(statePath);
    const SiteTakeovers recorded = readTakeovers(takeoverPath);
    if (!recorded.ok())
        return inputError(recorded.error);
    const QDateTime now = siteNow();
    const QList<SiteTakeover> inForce = takeoversInForce(recorded.list, now);
    QStringList names;
    for (const SiteTakeover &takeover : inForce)
        names.append(QLatin1Char('\'') + takeover.name + QLatin1Char('\''));
    QStringList ending;
    // A named takeover must be in force; one that is only still recorded counts as unknown, and
    // the error lists those that could have been named.
    if (parser.isSet(takeoverOptions.name)) {
        const QString name = parser.value(takeoverOptions.name).trimmed();
        if (!std::any_of(inForce.cbegin(), inForce.cend(),
                         [&name](const SiteTakeover &t) { return t.name == name; }))
            return inputError(
                names.isEmpty() ? QStringLiteral("no takeover '%1' is in force; none is").arg(name)
                                : QStringLiteral("no takeover '%1' is in force; in force: %2")
                                      .arg(name, names.join(QLatin1String(", "))));
        ending.append(name);
    } else {
        for (const SiteTakeover &takeover : inForce)
            ending.append(takeover.name);
        if (ending.isEmpty())
            return inputError(QStringLiteral("no takeover is in force"));
    }

    // The record still lists the ending takeovers while the site is loaded, so their names go
    // along with the request.
    SiteFileRequest reading = request;
    reading.takeoversEnding = ending;
    const LoadedSite site = loadSite(parser, options, sitePath, reading, true,
                                     SiteReadOptions::WireText::Refuse, {}, StateRecords::OnLookup);
    if (site.status != 0)
        return site.status;
    if (!site.historyElsewhere.isEmpty())
        return inputError(site.historyElsewhere);

    // The doors of the takeovers that end get what they want now, field by field, as plan
    // lists it; the other doors are no business of a restore.
    QList<SiteTakeover> ended;
    for (const SiteTakeover &takeover : inForce) {
        if (ending.contains(takeover.name))
            ended.append(takeover);
    }
    // Going through the doors rather than the takeovers plans a door once, even when two ending
    // takeovers cover it, and keeps the index its position in the site file.
    QList<SiteDoorPlan> plans;
    for (int index = 0; index < site.file.doors.size(); ++index) {
        const SiteDoor &door = site.file.doors[index];
        if (std::any_of(ended.cbegin(), ended.cend(),
                        [&door](const SiteTakeover &t) { return t.covers(door); }))
            plans.append(planDoor(door, index, site.state.reader(door), false));
    }
    // The dry run leaves here, before the record is rewritten and timers are cancelled.
    if (request.dryRun)
        return runOnEveryBus(parser, siteOptions, options, site, site.file.doors, plans, request,
                             QStringLiteral("restore"));

    // Starts from the whole record, not from those in force, so entries with other names stay. It
    // is written before anything is sent: if the write fails, no door has been touched.
    QList<SiteTakeover> left = recorded.list;
    left.removeIf([&ending](const SiteTakeover &t) { return ending.contains(t.name); });
    if (const QString why = replaceTakeovers(takeoverPath, left); !why.isEmpty())
        return inputError(why);
    // A timer that cannot be stopped is reported and no more: the takeover is already out of the
    // record, and its doors still have to be restored.
    for (const SiteTakeover &takeover : ended) {
        const TimerResult stopped = cancelTakeoverEnd(sitePath, takeover.name, takeover.end);
        if (!stopped.ok)
            printError(stopped.message);
    }
    printError(
        QStringLiteral("ended %1")
            .arg(names.size() == ending.size() && ending.size() > 1
                     ? QStringLiteral("every takeover in force")
                     : QStringLiteral("takeover '%1'").arg(ending.join(QLatin1String("', '")))));
    return runOnEveryBus(parser, siteOptions, options, site, site.file.doors, plans, request,
                         QStringLiteral("restore"));
}

} // namespace lanvor
