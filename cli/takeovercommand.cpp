// lanvorw6ctl takeover SITE: texts on the chosen doors now, over what the file wants, until the
// takeover ends or is restored.

#include "takeoverrun.h"

#include "clierrors.h"
#include "iconinput.h"

#include "dispatch/doorselection.h"
#include "dispatch/doorwants.h"
#include "dispatch/siteplan.h"
#include "dispatch/siterunlock.h"
#include "dispatch/sitetakeover.h"
#include "dispatch/transienttimer.h"
#include "protocol/bytecounter.h"
#include "protocol/codepage.h"
#include "protocol/commandline.h"
#include "protocol/printabletext.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

namespace lanvor {

namespace {

// 366 days, or 31,622,400 seconds.
constexpr qint64 MaxTakeoverSeconds = 366LL * 24 * 3600;
constexpr qsizetype MaxNameCharacters = 64;

// "90s", "30m", "2h": seconds; nullopt for anything else.
std::optional<qint64> durationSeconds(const QString &text)
{
    // Seven digits at most keep the arithmetic far from overflow: 9999999h is about 3.6e10
    // seconds, which a qint64 holds easily. The range check below then turns it down.
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,7})([smh])$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 count = match.captured(1).toLongLong();
    const QChar unit = match.captured(2).front();
    const qint64 seconds = count * (unit == QLatin1Char('h')   ? 3600
                                    : unit == QLatin1Char('m') ? 60
                                                               : 1);
    // Checked in seconds, after the unit is applied, so the limit is the same whichever unit was
    // typed: 8784h passes, 8785h does not, and 0s, 0m and 0h are refused.
    if (seconds < 1 || seconds > MaxTakeoverSeconds)
        return std::nullopt;
    return seconds;
}

// "HH:MM" today, or "YYYY-MM-DD HH:MM", local time; invalid for anything else.
QDateTime untilTime(const QString &text, const QDateTime &now)
{
    // "18:30" takes today's date even when 18:30 has gone by; the result is then valid but past,
    // and the caller has to compare it with now.
    const QString trimmed = text.trimmed();
    const QTime time = QTime::fromString(trimmed, QStringLiteral("HH:mm"));
    if (time.isValid())
        return QDateTime(now.toLocalTime().date(), time);
    return QDateTime::fromString(trimmed, QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The option's text as its field takes it, or the reason it cannot go: checked before anything
// is recorded, so a text the readers cannot show is never in force.
QString readText(const QString &option,
                 const QString &value,
                 int width,
                 const CodePage &codePage,
                 bool replace,
                 SiteText &out)
{
    // A lone "-" means clear the field, which differs from leaving the option out: that keeps the
    // field unmanaged. An empty value is refused below, so clearing has one spelling.
    if (value == QLatin1String("-")) {
        out.kind = SiteText::Kind::Clear;
        return {};
    }
    if (value.isEmpty())
        return QStringLiteral("--%1 takes a text, or '-' to clear the field").arg(option);
    if (const auto c = firstUnprintable(value))
        return QStringLiteral("--%1: a character no display shows (%2)")
            .arg(option, visibleText(value));
    const QByteArray wire = codePage.encode(value);
    // With replace set, a character the code page lacks does not stop the command, and what
    // encode() made of the text is what goes out.
    if (!replace) {
        if (const QString missing = codePage.unencodable(value); !missing.isEmpty())
            return QStringLiteral("--%1: \"%2\" cannot be sent in %3, which lacks \"%4\"")
                .arg(option, value, codePageDisplayName(codePage.name()), missing);
    }
    // The width is compared with encoded bytes, not characters: in a code page that takes two
    // bytes for a Chinese character, ten of them need a width of 20.
    if (wire.size() > width)
        return QStringLiteral("--%1: %2 bytes in %3, longer than the field's %4")
            .arg(option)
            .arg(wire.size())
            .arg(codePageDisplayName(codePage.name()))
            .arg(width);
    // Reached once every check has passed, so a refused text leaves out as it was. The empty
    // string returned means success.
    out.kind = SiteText::Kind::Set;
    out.text = value;
    out.wire = wire;
    return {};
}

// The door with only the fields the takeover takes over left managed: a takeover sends those
// and nothing the file has changed meanwhile.
SiteDoor onlyTakenOver(SiteDoor door, const SiteTakeover &takeover)
{
    // door is the function's own copy, so fields dropped here stay in the caller's door, which
    // still has all its wants.
    if (!takeover.takesOver(SiteField::Mode))
        door.mode.reset();
    if (!takeover.takesOver(SiteField::Title))
        door.title = {};
    if (!takeover.takesOver(SiteField::Install))
        door.install = {};
    if (!takeover.takesOver(SiteField::Message))
        door.message = {};
    if (!takeover.takesOver(SiteField::Icon))
        door.icon.clear();
    return door;
}

} // namespace

// Works in a fixed order: check the options, take the site's lock, read the takeovers and the
// site, plan the doors, record the takeover, arrange its end, then send. Every refusal before
// replaceTakeovers() leaves the recorded takeovers as they were.
int runTakeover(const QCommandLineParser &parser,
                const SiteOptions &siteOptions,
                const SiteFileOptions &options,
                const TakeoverOptions &takeoverOptions,
                const QStringList &positional,
                const SiteFileRequest &request)
{
    if (positional.size() != 2)
        return usageError(QStringLiteral("'takeover' needs one argument: the site file"),
                          request.usage);
    if (const QString why = unwantedOption(
            parser, "takeover",
            {options.all, options.redo, options.json, options.csv, options.newState});
        !why.isEmpty())
        return usageError(why, request.usage);
    const QString sitePath = positional[1];
    // One reading of the clock serves the whole command, so the start, the end and the tests of
    // what is in force agree with each other however long the lock or the site file takes.
    const QDateTime now = siteNow();

    // Everything the takeover is, checked whole before anything is recorded.
    SiteTakeover takeover;
    // The name identifies the takeover. Two commands without --name both mean "takeover", so the
    // second replaces the first.
    takeover.name = parser.isSet(takeoverOptions.name)
                        ? parser.value(takeoverOptions.name).trimmed()
                        : QStringLiteral("takeover");
    if (takeover.name.isEmpty() || takeover.name.size() > MaxNameCharacters ||
        firstUnprintable(takeover.name))
        return usageError(QStringLiteral("--name takes a name of 1 to %1 printable characters")
                              .arg(MaxNameCharacters),
                          request.usage);
    const CodePage codePage(request.codePage);
    // Each row refers to the takeover's own field, so readText() fills the takeover directly. The
    // rows must not outlive takeover or takeoverOptions.
    const struct
    {
        const QCommandLineOption &option;
        int width;
        SiteText &text;
    } texts[] = {{takeoverOptions.title, TitleWidth, takeover.title},
                 {takeoverOptions.install, InstallWidth, takeover.install},
                 {takeoverOptions.message, MessageWidth, takeover.message}};
    for (const auto &text : texts) {
        if (!parser.isSet(text.option))
            continue;
        const QString why = readText(text.option.names()[0], parser.value(text.option), text.width,
                                     codePage, request.replace, text.text);
        if (!why.isEmpty())
            return inputError(why);
    }
    takeover.mode = request.mode;
    if (parser.isSet(takeoverOptions.icon)) {
        // Made absolute because the path is kept in the takeover, where a relative one would
        // depend on the directory a later command is started from.
        const QString iconPath = QFileInfo(parser.value(takeoverOptions.icon)).absoluteFilePath();
        const IconRead icon = readIconForUpload(parser, iconPath);
        if (!icon.usageError.isEmpty())
            return usageError(icon.usageError, request.usage);
        // Without an icon one of two texts says why: the picture's error when there is one, else
        // the error from opening the file.
        if (!icon.icon)
            return inputError(icon.pictureError.isEmpty() ? icon.openError : icon.pictureError);
        takeover.icon = iconPath;
        takeover.iconHash = titleIconHash(*icon.icon);
        takeover.iconPicture = std::make_shared<const TitleIcon>(*icon.icon);
    }
    // A field to be cleared counts as something to do, as its kind is Clear and not Unmanaged;
    // --title - alone is a complete takeover. The icon is judged by its hash, set above once the
    // picture was read.
    if (!takeover.mode && takeover.title.kind == SiteText::Kind::Unmanaged &&
        takeover.install.kind == SiteText::Kind::Unmanaged &&
        takeover.message.kind == SiteText::Kind::Unmanaged && takeover.iconHash.isEmpty())
        return usageError(QStringLiteral("'takeover' needs --message, --title, --install, "
                                         "--mode or --icon"),
                          request.usage);
    if (parser.isSet(takeoverOptions.forTime) && parser.isSet(takeoverOptions.until))
        return usageError(QStringLiteral("--for and --until do not go together"), request.usage);
    // Provisional: a takeover of the same name that is still in force hands its earlier start on
    // further down. With neither --for nor --until the end stays invalid, which stands for no set
    // end.
    takeover.start = now;
    if (parser.isSet(takeoverOptions.forTime)) {
        const auto seconds = durationSeconds(parser.value(takeoverOptions.forTime));
        if (!seconds)
            return usageError(QStringLiteral("--for takes a duration such as 90s, 30m or 2h, "
                                             "up to 366 days"),
                              request.usage);
        takeover.end = now.addSecs(*seconds);
    } else if (parser.isSet(takeoverOptions.until)) {
        takeover.end = untilTime(parser.value(takeoverOptions.until), now);
        if (!takeover.end.isValid())
            return usageError(
                QStringLiteral("--until takes HH:MM (today) or YYYY-MM-DD HH:MM, local time"),
                request.usage);
        // An end equal to now is refused too, since the takeover would be over as it began.
        // "--until 18:30" given at 18:45 fails here and does not roll over to tomorrow.
        if (takeover.end <= now)
            return inputError(QStringLiteral("--until %1 is in the past")
                                  .arg(parser.value(takeoverOptions.until).trimmed()));
    }
    takeover.by = takeoverAuthor();

    // One run of a site at a time: the takeover is recorded and sent under the site's lock.
    const QString statePath = statePathFor(parser, options, sitePath);
    // Declared at function level so that it lives until the run is over: reading the list,
    // replacing it and sending to the doors all belong under one hold of the lock. A dry run
    // changes nothing and does not acquire it.
    SiteRunLock lock(statePath);
    if (!request.dryRun) {
        const QString held = lock.acquire(
            QStringLiteral("takeover"), QFileInfo(sitePath).fileName(), parser.isSet(options.wait));
        if (!held.isEmpty())
            return inputError(held);
    }
    const QString takeoverPath = takeoverPathFor(statePath);
    const SiteTakeovers recorded = readTakeovers(takeoverPath);
    // An unreadable list must stop the command: replaceTakeovers() writes the list built from this
    // one, and going on would drop the takeovers already recorded.
    if (!recorded.ok())
        return inputError(recorded.error);

    // The file's doors with the takeovers already in force over them; the new one goes on top.
    SiteFileRequest reading = request;
    // The mode in the request is the takeover's and was copied above. The site is loaded without
    // it, so that it reaches the chosen doors through the takeover alone.
    reading.mode.reset();
    LoadedSite site = loadSite(parser, options, sitePath, reading, true,
                               SiteReadOptions::WireText::Refuse, {}, StateRecords::OnLookup);
    if (site.status != 0)
        return site.status;
    if (!site.historyElsewhere.isEmpty())
        return inputError(site.historyElsewhere);
    takeover.choices = parser.values(options.only);
    DoorSelection selection(takeover.choices);
    // The choice is fixed as reader keys at this moment. The selection has to see every door
    // before unmatched() is asked, or a good --only could be reported as matching nothing.
    for (const SiteDoor &door : std::as_const(site.file.doors)) {
        if (selection.chooses(door))
            takeover.doors.append(door.readerKey());
    }
    if (const QStringList unmatched = selection.unmatched(QStringLiteral("--only"));
        !unmatched.isEmpty()) {
        for (const QString &why : unmatched)
            printError(why);
        return 2;
    }
    // Rows of the site that share a reader give the same key twice; one entry is enough.
    takeover.doors.removeDuplicates();
    // Given the list as it was read, before this takeover joins it. Whatever the call puts into
    // the takeover has to be there before list.append() copies it.
    recordBefore(takeover, recorded.list, site.state, request.codePage, now);

    // The same name again is the same takeover: it keeps its start, and goes to the doors that
    // do not show it yet.
    QList<SiteTakeover> list = recorded.list;
    // The start carries over but the end does not: a takeover begun at 9:00 and given again at
    // 10:00 with --for 2h runs from 9:00 to 12:00. One that has already ended gives its name up,
    // and the new start stays now.
    for (const SiteTakeover &old : std::as_const(list)) {
        if (old.name == takeover.name && old.inForce(now))
            takeover.start = old.start;
    }
    // Removing before appending keeps one entry to a name and puts the renewed takeover last in
    // the list.
    list.removeIf([&takeover](const SiteTakeover &old) { return old.name == takeover.name; });
    list.append(takeover);

    // Holds every door, covered or not, in the file's order: the plans name their door by its
    // index here, and runOnEveryBus() looks it up by that index.
    QList<SiteDoor> wanted = site.file.doors;
    QList<SiteDoorPlan> plans;
    for (int index = 0; index < wanted.size(); ++index) {
        SiteDoor &door = wanted[index];
        if (!takeover.covers(door))
            continue;
        // The new takeover alone is laid over the door, as the loaded doors already have the
        // earlier ones. The full result stays in wanted, while the plan is made from a copy
        // narrowed to the fields taken over.
        door = doorWantsAt(door, {takeover}, now);
        plans.append(
            planDoor(onlyTakenOver(door, takeover), index, site.state.reader(door), false));
    }
    // Has to come before the list is replaced and the end arranged, so that a dry run leaves no
    // takeover in force.
    if (request.dryRun)
        return runOnEveryBus(parser, siteOptions, options, site, wanted, plans, request,
                             QStringLiteral("takeover"));

    // Recorded before the first line goes. If the run is then stopped or some doors fail, the
    // takeover is still in force, and the same command can be given again for the doors that lack
    // it.
    if (const QString why = replaceTakeovers(takeoverPath, list); !why.isEmpty())
        return inputError(why);
    // The command arranged for the end repeats this run's code page, site encoding and state path,
    // so it works on the same state. The message is printed whatever came of it, and the run goes
    // on.
    if (takeover.end.isValid())
        printError(arrangeTakeoverEnd(sitePath, takeover.name, takeover.end,
                                      siteApplyCommand(QCoreApplication::applicationFilePath(),
                                                       sitePath, request.codePage,
                                                       parser.value(options.siteEncoding),
                                                       parser.value(options.state)))
                       .message);
    printError(QStringLiteral("takeover %1").arg(takeover.summary(now)));
    return runOnEveryBus(parser, siteOptions, options, site, wanted, plans, request,
                         QStringLiteral("takeover"));
}

} // namespace lanvor
