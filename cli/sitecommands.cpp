#include "sitecommands.h"

#include "clierrors.h"
#include "iconinput.h"
#include "schedulerun.h"
#include "siteoptions.h"
#include "siterun.h"
#include "trafficoutput.h"

#include "dispatch/doorschedule.h"
#include "dispatch/doorselection.h"
#include "dispatch/doorwants.h"
#include "dispatch/sitecheck.h"
#include "dispatch/siteexport.h"
#include "dispatch/sitehistory.h"
#include "dispatch/siteplan.h"
#include "dispatch/siterecordwriter.h"
#include "dispatch/siterunlock.h"
#include "dispatch/sitestate.h"
#include "dispatch/sitetargets.h"
#include "link/socketerrors.h"
#include "platform/outputfile.h"
#include "platform/plainfile.h"
#include "protocol/bytecounter.h"
#include "protocol/codepage.h"
#include "protocol/sitefile.h"
#include "protocol/trafficlog.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lanvor {

namespace {

constexpr qint64 MaxSiteFileBytes = 64 * 1024 * 1024;
constexpr int MaxParallel = 256;
constexpr quint16 SitePort = 5001;

// The command's exit status after text has gone to standard output: 1 when it could not.
int out(const QByteArray &text, int status = 0)
{
    return writeOut(text) ? status : 1;
}

int out(const QString &text, int status = 0)
{
    return out(text.toUtf8(), status);
}

} // namespace

QString readerText(const SiteDoor &door)
{
    QString text = door.host;
    text.reserve(text.size() + 12);
    text.append(QLatin1Char(':'));
    appendDecimal(text, door.port);
    text.append(QLatin1Char(' '));
    appendDecimal(text, door.controller, 2);
    text.append(QLatin1Char('/'));
    appendDecimal(text, door.reader);
    return text;
}

QString statePathFor(const QCommandLineParser &parser,
                     const SiteFileOptions &options,
                     const QString &sitePath)
{
    return parser.isSet(options.state) ? parser.value(options.state) : defaultStatePath(sitePath);
}

LoadedSite loadSite(const QCommandLineParser &parser,
                    const SiteFileOptions &options,
                    const QString &path,
                    const SiteFileRequest &request,
                    bool withState,
                    SiteReadOptions::WireText wireText,
                    const TakeDoor &takeDoor,
                    StateRecords records)
{
    LoadedSite site;
    // Only a state the operator has not chosen is looked for elsewhere.
    const bool lookElsewhere = withState && !parser.isSet(options.state) &&
                               !parser.isSet(options.newState) &&
                               !hasStateHistory(statePathFor(parser, options, path));
    QSet<QString> readerKeys;
    if (withState) {
        site.statePath = statePathFor(parser, options, path);
        QString why;
        auto state = loadSiteState(site.statePath, &why, records);
        if (!state) {
            site.status = inputError(
                QStringLiteral("cannot read state file '%1': %2").arg(site.statePath, why));
            return site;
        }
        site.state = std::move(*state);
        // What the takeovers in force put over the file is what their doors want; a takeover
        // file that cannot be read whole stops the command before anything is sent.
        const SiteTakeovers takeovers = readTakeovers(takeoverPathFor(site.statePath));
        if (!takeovers.ok()) {
            site.status = inputError(takeovers.error);
            return site;
        }
        const auto moment = siteMoment(parser, request.usage);
        if (!moment) {
            site.status = 2;
            return site;
        }
        site.now = *moment;
        site.takeovers = takeoversInForce(takeovers.list, site.now);
        site.takeovers.removeIf([&request](const SiteTakeover &takeover) {
            return request.takeoversEnding.contains(takeover.name);
        });
        for (SiteTakeover takeover : takeovers.list) {
            takeover.ended =
                takeover.inForce(site.now) && request.takeoversEnding.contains(takeover.name);
            if (takeover.over(site.now))
                site.takeoversEnded.append(takeover);
        }
        // A run that may send a takeover's icon sends the picture it began with, or nothing.
        for (SiteTakeover &takeover : site.takeovers) {
            if (takeover.iconHash.isEmpty() || wireText != SiteReadOptions::WireText::Refuse)
                continue;
            const IconRead icon = readIconForUpload(parser, takeover.icon);
            if (!icon.icon || titleIconHash(*icon.icon) != takeover.iconHash) {
                site.status = inputError(
                    QStringLiteral("the icon of takeover '%1', '%2', is not the picture it began "
                                   "with%3")
                        .arg(takeover.name, takeover.icon,
                             icon.icon ? QString()
                                       : QStringLiteral(": ") + (icon.pictureError.isEmpty()
                                                                     ? icon.openError
                                                                     : icon.pictureError)));
                return site;
            }
            takeover.iconPicture = std::make_shared<const TitleIcon>(*icon.icon);
        }
    }
    QFile file;
    QString unread;
    if (!openPlainFile(file, path, O_RDONLY, &unread)) {
        site.status =
            inputError(QStringLiteral("cannot read site file '%1': %2").arg(path, unread));
        return site;
    }
    const QByteArray bytes = readAtMost(file, MaxSiteFileBytes);
    if (bytes.size() > MaxSiteFileBytes) {
        site.status = inputError(QStringLiteral("site file '%1' is larger than %2 bytes")
                                     .arg(path)
                                     .arg(MaxSiteFileBytes));
        return site;
    }

    SiteReadOptions read;
    read.fileName = path;
    read.folder = QFileInfo(path).absolutePath();
    read.fileEncoding = parser.value(options.siteEncoding);
    read.localeEncoding = CodePage::systemAnsiCodePage();
    read.wireCodePage = request.codePage;
    read.replace = request.replace;
    read.wireText = wireText;
    read.iconsAnywhere = parser.isSet(options.iconsAnywhere);
    read.defaultMode = request.mode;
    read.defaultPort = SitePort;
    // The file's door as it wants to be at site.now: the schedule's rows in force over it, then
    // the takeovers.
    const auto wantsNow = [&site](const SiteDoor &door, FieldGovernors *governors) {
        return doorWantsAt(
            door, site.schedule ? site.schedule->scheduledFor(door) : QList<const ScheduleRow *>(),
            site.takeoversEnded + site.takeovers, site.now, governors);
    };
    if (takeDoor)
        read.takeDoor = [&](SiteDoor &&door) {
            if (lookElsewhere)
                readerKeys.insert(door.readerKey());
            if (!site.takeovers.isEmpty() || !site.takeoversEnded.isEmpty() || site.schedule)
                door = wantsNow(door, nullptr);
            takeDoor(std::move(door), site.state);
        };
    if (!request.portText.isEmpty()) {
        const auto port = countOption(request.portText, 1, 65535);
        if (!port) {
            site.status = usageError(QStringLiteral("--port takes 1 to 65535 with a site file"),
                                     request.usage);
            return site;
        }
        read.defaultPort = quint16(*port);
    }
    QString pictureUsage;
    read.loadIcon = [&parser, &pictureUsage](const QString &iconPath) {
        const IconRead icon = readIconForUpload(parser, iconPath);
        if (!icon.usageError.isEmpty())
            pictureUsage = icon.usageError;
        return SiteIconRead{icon.icon,
                            icon.pictureError.isEmpty() ? icon.openError : icon.pictureError};
    };
    // A name and an address of one controller are one reader: the names a plan or a send
    // goes by are looked up once, before the rows are read.
    QHash<QString, quint32> addresses;
    if (withState) {
        addresses = lookUpHostNames(siteHostNames(bytes, read));
        read.addressOf = [&addresses](const QString &name) -> std::optional<quint32> {
            const auto found = addresses.constFind(name);
            return found == addresses.cend() ? std::nullopt : std::optional<quint32>(*found);
        };
    }
    if (withState) {
        const LoadedSchedule schedule = loadSchedule(parser, path, read, site.now);
        if (schedule.status != 0) {
            site.status = schedule.status;
            return site;
        }
        site.schedule = schedule.schedule;
        site.schedulePath = schedule.path;
    }
    site.file = readSiteFile(bytes, read);
    if (!site.takeovers.isEmpty() || !site.takeoversEnded.isEmpty() || site.schedule) {
        site.governors.reserve(site.file.doors.size());
        for (SiteDoor &door : site.file.doors) {
            FieldGovernors governors;
            door = wantsNow(door, &governors);
            site.governors.append(governors);
        }
    }
    if (lookElsewhere && site.file.ok()) {
        for (const SiteDoor &door : std::as_const(site.file.doors))
            readerKeys.insert(door.readerKey());
        if (const auto found = findStateElsewhere(site.statePath, readerKeys))
            site.historyElsewhere =
                stateElsewhereText(site.statePath, *found, int(readerKeys.size()));
    }
    // An encoding found by detection is said, so that a wrong one is seen before a send.
    if (site.file.encodingConfidence)
        printError(QStringLiteral("%1: read as %2 (confidence %3%)")
                       .arg(path, codePageDisplayName(site.file.encoding))
                       .arg(*site.file.encodingConfidence));
    if (!pictureUsage.isEmpty()) {
        site.status = usageError(pictureUsage, request.usage);
        return site;
    }
    if (!site.file.ok()) {
        for (const QString &error : std::as_const(site.file.errors))
            printError(error);
        for (const QString &error : std::as_const(site.file.wireErrors))
            printError(error);
        site.status = 2;
        return site;
    }
    // A schedule's row that chooses no door of the site is a mistake, as a bad cell is.
    if (site.schedule) {
        if (const QList<SiteError> unmatched = site.schedule->unmatched(site.schedulePath);
            !unmatched.isEmpty()) {
            for (const SiteError &error : unmatched)
                printError(error.text());
            site.status = 2;
            return site;
        }
    }
    for (qsizetype i = 0; i < site.file.doors.size() && records == StateRecords::OnLookup; ++i) {
        if (const QString why = site.state.read(site.file.doors[i].readerKey()); !why.isEmpty()) {
            site.status = inputError(
                QStringLiteral("cannot read state file '%1': %2").arg(site.statePath, why));
            break;
        }
    }
    return site;
}

namespace {

// Which doors --only and --redo leave in; every door without them.
class DoorFilter
{
public:
    // nullopt, the error printed, when the --redo report cannot be read.
    static std::optional<DoorFilter> fromOptions(const QCommandLineParser &parser,
                                                 const SiteFileOptions &options)
    {
        DoorFilter filter;
        filter.m_all = !parser.isSet(options.only);
        QStringList choices;
        for (const QString &choice : parser.values(options.only)) {
            if (choice == QLatin1String("failed"))
                filter.m_failed = true;
            else
                choices.append(choice);
        }
        filter.m_selection = DoorSelection(choices);
        if (parser.isSet(options.redo)) {
            QString why;
            QStringList doors;
            const auto readers = readersToRedo(parser.value(options.redo), &why, &doors);
            if (!readers) {
                inputError(why);
                return std::nullopt;
            }
            // A door is redone by its name and its reader both: a report of another site, or of
            // targets, names no door of this one.
            filter.m_redo.emplace();
            for (qsizetype i = 0; i < readers->size(); ++i)
                filter.m_redo->insert(redoKey(doors[i], readers->at(i)));
        }
        return filter;
    }

    // Every door read must come past here, wanted or not: a choice that chooses none of them is
    // found by what went past.
    bool wants(const SiteDoor &door, const SiteReaderState *state)
    {
        // Without patterns or groups the selection takes every door; "failed" alone takes none.
        const bool named = m_selection.chooses(door) && !m_selection.isEmpty();
        // A report names a bus by its host as written, which for a name looked up is not the
        // address the door's key holds.
        if (m_redo && !redoes(door))
            return false;
        if (m_all)
            return true;
        if (m_failed && state &&
            (state->result == QLatin1String("failed") ||
             state->result == QLatin1String("interrupted")))
            return true;
        return named;
    }

    // Prints why for each pattern or group that chose no door and returns 2; 0 when each chose
    // one. A typing mistake must not apply nothing and succeed.
    int refuseUnmatched() const
    {
        int status = 0;
        for (const QString &why : m_selection.unmatched(QStringLiteral("--only")))
            status = inputError(why);
        return status;
    }

private:
    static QString redoKey(const QString &door, const QString &reader)
    {
        return door + QLatin1Char('\n') + reader;
    }

    // A report of this site names the door and its reader; a report of targets names the reader
    // alone. A report of another site names other doors, and redoes none of these.
    bool redoes(const SiteDoor &door) const
    {
        // A report names a bus by its host as written, which for a name looked up is not the
        // address the door's key holds.
        const QString key = door.readerKey();
        const QString written = canonicalReaderKey(door.host + key.sliced(door.address.size()));
        for (const QString &reader : {key, written}) {
            if (m_redo->contains(redoKey(door.name, reader)) ||
                m_redo->contains(redoKey(QString(), reader)))
                return true;
        }
        return false;
    }

    bool m_all = true;
    bool m_failed = false;
    DoorSelection m_selection;
    std::optional<QSet<QString>> m_redo;
};

// The line a plan shows for a door and each of its changes, as UTF-8.
void appendPlanText(QByteArray &text, const SiteDoor &door, const SiteDoorPlan &plan)
{
    text += door.name.toUtf8();
    text += " (";
    text += readerText(door).toUtf8();
    text += ")\n";
    for (const SiteFieldChange &change : plan.changes) {
        text += "  ";
        text += siteFieldName(change.field).toLatin1();
        text += ": ";
        text += changeText(change).toUtf8();
        text += '\n';
    }
}

// Plans each door as the file is read, so a large site is never held whole: only what is
// printed waits for the end of the read, and none of it is printed when a cell is bad.
int runPlan(const QCommandLineParser &parser,
            const SiteFileOptions &options,
            const QString &path,
            const SiteFileRequest &request)
{
    auto filter = DoorFilter::fromOptions(parser, options);
    if (!filter)
        return 2;
    const bool all = parser.isSet(options.all);
    const bool json = parser.isSet(options.json);
    // A plan takes about as many bytes as its site file for every door it changes: reserved
    // once, and only the pages written are ever taken, not copied as the text grows.
    QByteArray text;
    text.reserve(qBound(qint64(4096), QFileInfo(path).size() * 2, 2 * MaxSiteFileBytes));
    SitePlanTally tally;
    // A door with a text the wire's code page cannot carry is left out and named; the rest is
    // planned, and the status says that not all of it was.
    const LoadedSite site = loadSite(
        parser, options, path, request, true, SiteReadOptions::WireText::Apart,
        [&](SiteDoor &&door, const SiteState &state) {
            const SiteReaderState *known = state.reader(door);
            if (!filter->wants(door, known))
                return;
            const SiteDoorPlan plan = planDoor(door, -1, known, all, false);
            if (plan.isEmpty())
                return;
            tally.add(plan);
            if (json)
                text += QJsonDocument(planObject(door, plan)).toJson(QJsonDocument::Compact) + '\n';
            else
                appendPlanText(text, door, plan);
        });
    if (site.status != 0)
        return site.status;
    if (const int status = filter->refuseUnmatched())
        return status;
    if (!site.historyElsewhere.isEmpty())
        printError(site.historyElsewhere);
    for (const QString &error : std::as_const(site.file.wireErrors))
        printError(error);
    // A script reads objects alone; the summary is for whoever watches it.
    if (json)
        std::fputs(qUtf8Printable(tally.summary(site.file.doorCount) + QLatin1Char('\n')), stderr);
    else
        text += tally.summary(site.file.doorCount).toUtf8() + '\n';
    return out(text, site.file.wireErrors.isEmpty() ? 0 : 1);
}

QList<SiteDoorPlan> planDoors(const LoadedSite &site, DoorFilter &filter, bool all)
{
    QList<SiteDoorPlan> plans;
    for (int index = 0; index < site.file.doors.size(); ++index) {
        const SiteDoor &door = site.file.doors[index];
        const SiteReaderState *known = site.state.reader(door);
        if (filter.wants(door, known))
            plans.append(planDoor(door, index, known, all));
    }
    return plans;
}

int runApply(const QCommandLineParser &parser,
             const SiteOptions &siteOptions,
             const SiteFileOptions &options,
             const LoadedSite &site,
             const QList<SiteDoorPlan> &plans,
             const SiteFileRequest &request)
{
    SiteRun run;
    if (const int status =
            readSiteRunOptions(parser, siteOptions, options, request, QStringLiteral("apply"), run))
        return status;

    // The doors of each bus in the order of the file, the buses in the order each first appears.
    QList<QList<const SiteDoorPlan *>> busPlans;
    QHash<QString, int> busIndex;
    for (const SiteDoorPlan &plan : plans) {
        if (plan.isEmpty())
            continue;
        const SiteDoor &door = site.file.doors[plan.door];
        const QString bus = door.busKey();
        auto found = busIndex.constFind(bus);
        if (found == busIndex.cend()) {
            found = busIndex.insert(bus, int(run.jobs.size()));
            run.jobs.append(BusJob{door.host, door.port, {}});
            run.doors.append(QStringList());
            busPlans.append(QList<const SiteDoorPlan *>());
        }
        run.jobs[*found].readers.append({plan.plan.address, plan.plan});
        run.doors[*found].append(door.name);
        busPlans[*found].append(&plan);
    }
    if (run.jobs.isEmpty()) {
        std::fputs(qUtf8Printable(planSummary(plans, int(site.file.doors.size())) + '\n'), stderr);
        return 0;
    }

    if (request.dryRun) {
        return out(dryRunText(run));
    }
    if (const int status = readySiteRun(parser, request, site.statePath, run))
        return status;

    // Each door's record before this run, for what the run leaves in it.
    QList<QList<SiteRecordDoor>> recordDoors;
    for (const QList<const SiteDoorPlan *> &bus : std::as_const(busPlans)) {
        QList<SiteRecordDoor> doors;
        for (const SiteDoorPlan *plan : bus) {
            const SiteDoor &door = site.file.doors[plan->door];
            const SiteReaderState *known = site.state.reader(door);
            doors.append({door, *plan, known ? *known : SiteReaderState()});
        }
        recordDoors.append(doors);
    }
    int status = 0;
    {
        SiteRecordWriter records(site.statePath, std::move(recordDoors));
        run.records = &records;
        status = runSiteJobs(run);
    }
    // The journal already holds every record; folding it in only saves the next reader the work.
    if (const QString why = foldLargeStateJournal(site.statePath); !why.isEmpty())
        printError(QStringLiteral("the run's records stay in the journal: %1").arg(why));
    if (status == 0 && request.traffic && !request.traffic->error().isEmpty())
        status = 1;
    return status;
}

// Two of the files a site command reads and writes that are one file: a report written over the
// state, a log appended to the site file. Empty when they are all apart.
QString clashingFiles(const QCommandLineParser &parser,
                      const SiteOptions &siteOptions,
                      const SiteFileOptions &options,
                      const QString &sitePath)
{
    const QString statePath = statePathFor(parser, options, sitePath);
    struct Named
    {
        QString what;
        QString path;
    };
    QList<Named> files{
        {QStringLiteral("the site file"), sitePath},
        {parser.isSet(options.state) ? QStringLiteral("--state") : QStringLiteral("the state"),
         statePath},
        {QStringLiteral("the state's journal"), stateJournalPath(statePath)},
        {QStringLiteral("the state's lock"), statePath + QStringLiteral(".lock")}};
    if (parser.isSet(siteOptions.report))
        files.append({QStringLiteral("--report"), parser.value(siteOptions.report)});
    if (parser.isSet(QStringLiteral("log")))
        files.append({QStringLiteral("--log"), parser.value(QStringLiteral("log"))});
    // The same file by two names (a link, "./"): its device and inode, where it exists.
    auto sameFile = [](const QString &a, const QString &b) {
        struct stat first = {}, second = {};
        if (::stat(QFile::encodeName(a).constData(), &first) == 0 &&
            ::stat(QFile::encodeName(b).constData(), &second) == 0)
            return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
        return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
    };
    for (qsizetype i = 0; i < files.size(); ++i) {
        for (qsizetype j = i + 1; j < files.size(); ++j) {
            if (!sameFile(files[i].path, files[j].path))
                continue;
            const Named &named =
                files[j].what.startsWith(QLatin1String("--")) ? files[j] : files[i];
            const Named &other = &named == &files[j] ? files[i] : files[j];
            return QStringLiteral("%1 '%2' names %3").arg(named.what, named.path, other.what);
        }
    }
    return {};
}

// The names of the takeovers in force over door, oldest first.
QStringList takeoversOver(const LoadedSite &site, const SiteDoor &door)
{
    QStringList names;
    for (const SiteTakeover &takeover : site.takeovers) {
        if (takeover.covers(door))
            names.append(takeover.name);
    }
    return names;
}

QString fieldCell(const SiteReaderState *state, SiteField field)
{
    const auto &known = state ? state->field(field) : std::optional<SiteFieldState>();
    if (!known)
        return QStringLiteral("never");
    if (known->unknown)
        return QStringLiteral("unknown");
    if (field == SiteField::Icon)
        return known->value.mid(7, 8); // the hash's first digits tell pictures apart
    return known->value;
}

// The schedule's rows that govern the door's fields now, by field; empty when none does.
QList<std::pair<SiteField, FieldGovernor>> scheduledFields(const LoadedSite &site,
                                                           const SiteDoor &door)
{
    QList<std::pair<SiteField, FieldGovernor>> fields;
    const qsizetype index = &door - site.file.doors.constData();
    if (index < 0 || index >= site.governors.size())
        return fields;
    for (int f = 0; f < SiteFieldCount; ++f) {
        const FieldGovernor &governor = site.governors[index][f];
        if (governor.kind == FieldGovernor::Kind::Schedule)
            fields.append({SiteField(f), governor});
    }
    return fields;
}

int runState(const QCommandLineParser &parser,
             const SiteFileOptions &options,
             const LoadedSite &site,
             const char *usage)
{
    if (parser.isSet(options.csv)) {
        const auto language = sheetLanguage(parser, options, usage);
        if (!language)
            return 2;
        const QString path = parser.value(options.csv);
        const QString error =
            OutputFile::writeAll(path, asBuiltSheet(site.file.doors, site.state, *language));
        return error.isEmpty()
                   ? 0
                   : inputError(QStringLiteral("cannot write '%1': %2").arg(path, error));
    }
    if (parser.isSet(options.json)) {
        QByteArray text;
        for (const SiteDoor &door : site.file.doors) {
            const SiteReaderState *state = site.state.reader(door);
            QJsonObject fields;
            for (int f = 0; f < SiteFieldCount; ++f) {
                const auto &known = state ? state->fields[f] : std::optional<SiteFieldState>();
                QJsonObject field;
                if (!known) {
                    fields.insert(siteFieldName(SiteField(f)), QJsonValue::Null);
                    continue;
                }
                if (known->unknown)
                    field.insert(QStringLiteral("unknown"), true);
                else
                    field.insert(QStringLiteral("value"), known->value);
                field.insert(QStringLiteral("when"),
                             known->when.toUTC().toString(Qt::ISODateWithMs));
                fields.insert(siteFieldName(SiteField(f)), field);
            }
            QJsonObject object{
                {QStringLiteral("door"), door.name},
                {QStringLiteral("host"), door.host},
                {QStringLiteral("port"), door.port},
                {QStringLiteral("controller"),
                 QStringLiteral("%1").arg(door.controller, 2, 10, QLatin1Char('0'))},
                {QStringLiteral("reader"), QString::number(door.reader)},
                {QStringLiteral("fields"), fields},
                {QStringLiteral("result"),
                 state && !state->result.isEmpty() ? QJsonValue(state->result) : QJsonValue()},
                {QStringLiteral("error"),
                 state && !state->error.isEmpty() ? QJsonValue(state->error) : QJsonValue()},
                {QStringLiteral("when"),
                 state && state->when.isValid()
                     ? QJsonValue(state->when.toUTC().toString(Qt::ISODateWithMs))
                     : QJsonValue()},
            };
            // The takeovers over the door, oldest first: only where there are any, so that a
            // script that knows none of them reads the same objects as before.
            if (const QStringList over = takeoversOver(site, door); !over.isEmpty())
                object.insert(QStringLiteral("takeovers"), QJsonArray::fromStringList(over));
            // Likewise the schedule's rows that govern its fields: {"message": {"row": 5, ...}}.
            QJsonObject scheduled;
            for (const auto &[field, governor] : scheduledFields(site, door))
                scheduled.insert(siteFieldName(field),
                                 QJsonObject{{QStringLiteral("row"), governor.row},
                                             {QStringLiteral("name"), governor.name}});
            if (!scheduled.isEmpty())
                object.insert(QStringLiteral("schedule"), scheduled);
            text += QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
        }
        return out(text);
    }

    QList<QStringList> rows{{"DOOR", "READER", "MODE", "TITLE", "INSTALL", "MESSAGE", "ICON",
                             "LAST SENT", "RESULT", ""}};
    QMap<int, QString> scheduleRows; // those governing a field, by row
    QString text;
    for (const SiteTakeover &takeover : site.takeovers)
        text += QStringLiteral("Takeover %1, by %2: its doors marked *\n")
                    .arg(takeover.summary(site.now), takeover.by);
    for (const SiteDoor &door : site.file.doors) {
        const SiteReaderState *state = site.state.reader(door);
        QStringList row{takeoversOver(site, door).isEmpty() ? door.name
                                                            : door.name + QStringLiteral(" *"),
                        readerText(door)};
        for (int f = 0; f < SiteFieldCount; ++f)
            row.append(fieldCell(state, SiteField(f)));
        row.append(state && state->when.isValid()
                       ? state->when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                       : QStringLiteral("never"));
        row.append(state && !state->result.isEmpty() ? state->result : QStringLiteral("-"));
        QStringList fields;
        for (const auto &[field, governor] : scheduledFields(site, door)) {
            fields.append(siteFieldName(field) + QLatin1Char('=') + QString::number(governor.row));
            if (!scheduleRows.contains(governor.row))
                scheduleRows.insert(governor.row, governor.name);
        }
        row.append(fields.isEmpty() ? QStringLiteral("-") : fields.join(QLatin1Char(' ')));
        rows.append(row);
    }
    // The schedule's column only when a row of it governs a field: a site without one reads
    // as it always has.
    if (scheduleRows.isEmpty()) {
        for (QStringList &row : rows)
            row.removeLast();
    } else {
        rows.first().last() = QStringLiteral("SCHEDULE");
        QStringList legend;
        for (auto at = scheduleRows.cbegin(); at != scheduleRows.cend(); ++at)
            legend.append(QStringLiteral("row %1 '%2'").arg(at.key()).arg(at.value()));
        text += QStringLiteral("SCHEDULE: the fields the schedule's rows in force govern, as "
                               "FIELD=ROW (%1)\n")
                    .arg(legend.join(QLatin1String(", ")));
    }
    QList<qsizetype> widths(rows.first().size(), 0);
    for (const QStringList &row : rows) {
        for (int c = 0; c < row.size(); ++c)
            widths[c] = qMax(widths[c], textColumns(row[c]));
    }
    for (const QStringList &row : rows) {
        QString line;
        for (int c = 0; c < row.size(); ++c)
            line += c + 1 < row.size()
                        ? row[c] + QString(widths[c] + 2 - textColumns(row[c]), QLatin1Char(' '))
                        : row[c];
        text += line + QLatin1Char('\n');
    }
    return out(text);
}

int runCheck(const QCommandLineParser &parser,
             const SiteOptions &siteOptions,
             const SiteFileOptions &options,
             const QList<BusAddress> &buses,
             const SiteFileRequest &request)
{
    SiteCheck check;
    int timeout = DefaultSiteConnectTimeoutMs;
    if (parser.isSet(options.connectTimeout)) {
        const auto ms = connectTimeoutMs(parser.value(options.connectTimeout));
        if (!ms)
            return usageError(QStringLiteral("--connect-timeout takes 0.001 to 3600 seconds"),
                              request.usage);
        timeout = *ms;
    }
    check.setConnectTimeout(timeout);
    if (parser.isSet(siteOptions.parallel)) {
        const auto value = countOption(parser.value(siteOptions.parallel), 1, MaxParallel);
        if (!value)
            return usageError(QStringLiteral("--parallel takes 1 to %1").arg(MaxParallel),
                              request.usage);
        check.setParallel(*value);
    } else {
        check.setParallel(DefaultParallelBuses);
    }
    QList<std::optional<BusCheck>> results(buses.size());
    QEventLoop loop;
    int reachable = 0;
    QObject::connect(&check, &SiteCheck::checked, &loop, [&](int index, const BusCheck &result) {
        results[index] = result;
        if (result.result == BusCheck::Result::Reachable)
            ++reachable;
    });
    QObject::connect(&check, &SiteCheck::finished, &loop, &QEventLoop::quit);
    check.start(buses);
    loop.exec();
    QString text;
    for (const auto &result : std::as_const(results)) {
        if (!result)
            continue;
        const QString host = result->bus.host.contains(QLatin1Char(':'))
                                 ? QLatin1Char('[') + result->bus.host + QLatin1Char(']')
                                 : result->bus.host;
        // A name not found in the words an apply uses for it.
        text += QStringLiteral("%1:%2 %3")
                    .arg(host)
                    .arg(result->bus.port)
                    .arg(result->result == BusCheck::Result::NotFound
                             ? siteFailureText(result->error)
                             : busCheckResultText(result->result));
        if (result->result == BusCheck::Result::Reachable)
            text += QStringLiteral(" (%1 ms)").arg(result->ms);
        else if (result->result == BusCheck::Result::Failed)
            text += QStringLiteral(": ") + siteFailureText(result->error);
        text += QLatin1Char('\n');
    }
    text += QStringLiteral("%1 of %2 buses reachable\n").arg(reachable).arg(buses.size());
    return out(text, reachable == buses.size() ? 0 : 1);
}

// The buses that --to and --targets name, each once.
std::optional<QList<BusAddress>> targetBuses(const QCommandLineParser &parser,
                                             const SiteOptions &siteOptions,
                                             const SiteFileRequest &request)
{
    QList<SiteTarget> targets;
    for (const QString &text : parser.values(siteOptions.to)) {
        QString why;
        const auto target = parseSiteTarget(text, &why);
        if (!target) {
            inputError(QStringLiteral("bad target '%1': %2").arg(text, why));
            return std::nullopt;
        }
        targets.append(*target);
    }
    for (const QString &fileName : parser.values(siteOptions.targets)) {
        QString why;
        const auto read = readTargetsFile(fileName, &why);
        if (!read) {
            inputError(why);
            return std::nullopt;
        }
        targets += *read;
    }
    quint16 port = SitePort;
    if (!request.portText.isEmpty()) {
        const auto value = countOption(request.portText, 1, 65535);
        if (!value) {
            usageError(QStringLiteral("--port takes 1 to 65535 with check"), request.usage);
            return std::nullopt;
        }
        port = quint16(*value);
    }
    QList<BusAddress> buses;
    for (const SiteBusTargets &bus : groupSiteTargets(targets, port))
        buses.append({bus.host, bus.port});
    return buses;
}

} // namespace

bool isSiteFileCommand(const QString &name)
{
    return name == QLatin1String("plan") || name == QLatin1String("apply") ||
           name == QLatin1String("state") || name == QLatin1String("check");
}

int readSiteRunOptions(const QCommandLineParser &parser,
                       const SiteOptions &siteOptions,
                       const SiteFileOptions &options,
                       const SiteFileRequest &request,
                       const QString &command,
                       SiteRun &run)
{
    run.command = command;
    run.reportPath = parser.value(siteOptions.report);
    run.connectTimeoutMs = DefaultSiteConnectTimeoutMs;
    if (parser.isSet(options.connectTimeout)) {
        const auto ms = connectTimeoutMs(parser.value(options.connectTimeout));
        if (!ms)
            return usageError(QStringLiteral("--connect-timeout takes 0.001 to 3600 seconds"),
                              request.usage);
        run.connectTimeoutMs = *ms;
    }
    if (const int status = readBusOptions(parser, siteOptions, run, request.usage))
        return status;
    return 0;
}

int readySiteRun(const QCommandLineParser &parser,
                 const SiteFileRequest &request,
                 const QString &statePath,
                 SiteRun &run)
{
    qsizetype doorsToSend = 0;
    for (const BusJob &job : std::as_const(run.jobs))
        doorsToSend += job.readers.size();
    // No record, no send: a run that could not say what it sent must not send.
    if (const QString why = checkCanRecord(statePath, doorsToSend); !why.isEmpty())
        return inputError(why);
    if (request.traffic) {
        const QString logError = request.traffic->open(parser.value(QStringLiteral("log")),
                                                       parser.isSet(QStringLiteral("verbose")));
        if (!logError.isEmpty())
            return inputError(logError);
        run.traffic = request.traffic;
    }
    return 0;
}

int runSiteFileCommand(const QCommandLineParser &parser,
                       const SiteOptions &siteOptions,
                       const SiteFileOptions &options,
                       const QStringList &positional,
                       const SiteFileRequest &request)
{
    const QString &command = positional.first();
    const bool targets = siteOptions.anySet(parser) &&
                         (parser.isSet(siteOptions.to) || parser.isSet(siteOptions.targets));
    if (command == QLatin1String("check") && targets) {
        if (positional.size() != 1)
            return usageError(QStringLiteral("'check' takes a site file or --to/--targets"),
                              request.usage);
        const auto buses = targetBuses(parser, siteOptions, request);
        return buses ? runCheck(parser, siteOptions, options, *buses, request) : 2;
    }
    if (targets)
        return usageError(
            QStringLiteral("'%1' takes a site file, not --to or --targets").arg(command),
            request.usage);
    if (positional.size() != 2)
        return usageError(QStringLiteral("'%1' needs one argument: the site file").arg(command),
                          request.usage);
    if (parser.isSet(options.csv) && command != QLatin1String("state"))
        return usageError(QStringLiteral("--csv goes with 'state'"), request.usage);

    if (const QString clash = clashingFiles(parser, siteOptions, options, positional[1]);
        !clash.isEmpty())
        return inputError(clash);
    if (command == QLatin1String("plan"))
        return runPlan(parser, options, positional[1], request);
    // One run of a site at a time, taken before the state is read so that the plan is made
    // from what the last run left.
    std::optional<SiteRunLock> lock;
    if (command == QLatin1String("apply") && !request.dryRun) {
        lock.emplace(statePathFor(parser, options, positional[1]));
        const QString held =
            lock->acquire(command, QFileInfo(positional[1]).fileName(), parser.isSet(options.wait));
        if (!held.isEmpty())
            return inputError(held);
    }
    const bool withState = command != QLatin1String("check");
    // State and check send no text: what the wire's code page makes of the texts is no matter.
    // An apply reads only its doors' records; a look at the state checks every one.
    const bool apply = command == QLatin1String("apply");
    const LoadedSite site =
        loadSite(parser, options, positional[1], request, withState,
                 apply ? SiteReadOptions::WireText::Refuse : SiteReadOptions::WireText::Skip, {},
                 apply ? StateRecords::OnLookup : StateRecords::All);
    if (site.status != 0)
        return site.status;

    if (command == QLatin1String("check")) {
        QList<BusAddress> buses;
        QSet<QString> seen;
        for (const SiteDoor &door : site.file.doors) {
            const QString key = door.busKey();
            if (!seen.contains(key)) {
                seen.insert(key);
                buses.append({door.host, door.port});
            }
        }
        return runCheck(parser, siteOptions, options, buses, request);
    }
    if (command == QLatin1String("state"))
        return runState(parser, options, site, request.usage);
    // Two histories of one site would each say less than the truth.
    if (!site.historyElsewhere.isEmpty()) {
        if (!request.dryRun)
            return inputError(site.historyElsewhere);
        printError(site.historyElsewhere);
    }

    auto filter = DoorFilter::fromOptions(parser, options);
    if (!filter)
        return 2;
    const QList<SiteDoorPlan> plans = planDoors(site, *filter, parser.isSet(options.all));
    if (const int status = filter->refuseUnmatched())
        return status;
    return runApply(parser, siteOptions, options, site, plans, request);
}

} // namespace lanvor
