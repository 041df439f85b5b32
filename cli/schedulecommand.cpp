/*
 * Shows when a site's schedule changes its doors, and installs or removes the systemd timer that
 * runs apply at those times. runSchedule loads the schedule through loadSchedule, passes the
 * site's doors through it one by one, and then either prints the coming changes or calls
 * install(). The boundaries from scheduleCalendars tie the two together: install() writes them
 * into the timer, and a later listing compares the installed timer with them. siteMoment,
 * loadSchedule and parseArguments are open to other commands as well. Messages and errors go to
 * standard error, the list of changes to writeOut.
 */
#include "schedulerun.h"

#include "clierrors.h"
#include "iconinput.h"
#include "sitecommands.h"

#include "dispatch/doorschedule.h"
#include "dispatch/systemdunits.h"
#include "dispatch/transienttimer.h"
#include "platform/plainfile.h"
#include "protocol/bytecounter.h"
#include "protocol/codepage.h"
#include "protocol/siteschedule.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <fcntl.h>

namespace lanvor {

namespace {

constexpr qint64 MaxScheduleFileBytes = 16 * 1024 * 1024;
constexpr int DefaultDays = 7;
constexpr int MaxDays = 366;
// The manager is asked over its bus: one that does not answer is given up on well before an
// operator would.
constexpr int ManagerWaitMs = 30000;

// ok means that the program ended normally with exit code 0. Otherwise output holds what it
// printed, which may be empty, or the reason why it gave no result.
struct Ran
{
    bool ok = false;
    QString output;
};

// Never a shell: the unit's name goes as an argument of its own.
Ran runSystemctl(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // systemctl explains its failures on standard error; merged, they end up in output for the
    // operator to read.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(ManagerWaitMs))
        return {false, QStringLiteral("systemctl did not start")};
    if (!process.waitForFinished(ManagerWaitMs)) {
        process.kill();
        // Waits for the killed process to be gone, as a QProcess must not be destroyed while its
        // program runs.
        process.waitForFinished();
        return {false, QStringLiteral("no answer within %1 s").arg(ManagerWaitMs / 1000)};
    }
    // After a crash the exit code means nothing, so both are checked.
    return {process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            QString::fromLocal8Bit(process.readAll()).trimmed()};
}

// Where the units go: the system's folder for the system's manager, else the user's.
// LANVORW6_UNIT_DIR is a test seam (the tests install into a folder of their own); it is not
// documented for users.
QString unitFolder(bool user)
{
    const QString seam = qEnvironmentVariable("LANVORW6_UNIT_DIR");
    if (!seam.isEmpty())
        return seam;
    if (!user)
        return QStringLiteral("/etc/systemd/system");
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Unset and empty are treated alike, as the XDG base directory rules want it.
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/systemd/user");
}

// Text for the operator to type when no manager could be reached; nothing here runs it.
QString managerCommands(bool user, const QString &timer)
{
    const QString systemctl =
        user ? QStringLiteral("systemctl --user") : QStringLiteral("systemctl");
    return QStringLiteral("%1 daemon-reload && %1 enable --now %2").arg(systemctl, timer);
}

// Returns an empty string on success, else the reason. QSaveFile writes to a temporary file and
// renames it on commit, so a failed write leaves an earlier unit whole.
QString writeUnit(const QString &path, const QByteArray &text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return file.errorString();
    return {};
}

// A file that cannot be opened reads as empty, and of a longer one only the first 1 MiB is taken.
QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(1024 * 1024);
}

QString rowText(const ScheduleRow &row)
{
    return QStringLiteral("'%1' (row %2)").arg(row.name).arg(row.row);
}

// Stops the timer, removes both units and has the manager read its folder again. What systemctl
// answers is not looked at: the files go even when no manager is running.
int uninstall(const QString &sitePath, bool user)
{
    const QString folder = unitFolder(user);
    const QString name = siteUnitName(sitePath);
    const QString service = QDir(folder).filePath(name + QStringLiteral(".service"));
    const QString timer = QDir(folder).filePath(name + QStringLiteral(".timer"));
    // Nothing installed counts as success, so a second uninstall also exits 0. If just one of the
    // two files is left, the removal goes on.
    if (!QFileInfo::exists(service) && !QFileInfo::exists(timer)) {
        std::fputs(
            qUtf8Printable(QStringLiteral("%1: no timer installed in %2\n").arg(sitePath, folder)),
            stderr);
        return 0;
    }
    const QString systemctl = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
    const QStringList manager = user ? QStringList{QStringLiteral("--user")} : QStringList();
    // Disabled while the unit file still exists, since systemctl looks the unit up to find the
    // links it has to remove.
    if (!systemctl.isEmpty())
        runSystemctl(systemctl,
                     manager + QStringList{QStringLiteral("disable"), QStringLiteral("--now"),
                                           name + QStringLiteral(".timer")});
    for (const QString &path : {timer, service}) {
        if (QFileInfo::exists(path) && !QFile::remove(path))
            return inputError(QStringLiteral("cannot remove '%1'").arg(path));
    }
    // Until it reloads, the manager keeps the removed units in memory.
    if (!systemctl.isEmpty())
        runSystemctl(systemctl, manager + QStringList{QStringLiteral("daemon-reload")});
    std::fputs(qUtf8Printable(
                   QStringLiteral("removed %1.timer and %1.service from %2\n").arg(name, folder)),
               stderr);
    return 0;
}

// Writes the service and timer for this site, then reloads the manager and starts the timer. Exit
// 0 means the timer was enabled and started. Exit 1 means the units are written but the manager
// did not take them; the commands to finish by hand are then printed.
int install(const QCommandLineParser &parser,
            const SiteFileOptions &options,
            const QString &sitePath,
            const QString &schedulePath,
            const QList<ScheduleRow> &rows,
            const SiteFileRequest &request,
            bool user)
{
    const QStringList calendars = scheduleCalendars(rows);
    if (calendars.isEmpty())
        return inputError(
            QStringLiteral("%1: no row starts or ends at a time; there is nothing to wake for")
                .arg(schedulePath));
    const QString folder = unitFolder(user);
    if (!QDir().mkpath(folder))
        return inputError(QStringLiteral("cannot make the folder '%1'").arg(folder));
    // The apply runs as the timer finds it: every path absolute, the wire's code page as now.
    const QString site = QFileInfo(sitePath).absoluteFilePath();
    const QString statePath = QFileInfo(statePathFor(parser, options, sitePath)).absoluteFilePath();
    // The report lies beside the state file and is named after the site file: for a site house.csv
    // it is house.schedule-report.json.
    const QString report = QFileInfo(statePath).absoluteDir().filePath(
        QFileInfo(sitePath).completeBaseName() + QStringLiteral(".schedule-report.json"));
    QStringList command{QCoreApplication::applicationFilePath(),
                        QStringLiteral("--codepage"),
                        request.codePage,
                        QStringLiteral("--state"),
                        statePath,
                        QStringLiteral("--schedule"),
                        QFileInfo(schedulePath).absoluteFilePath(),
                        QStringLiteral("--report"),
                        report};
    // These options are carried over only if given now, so the later apply reads the files as this
    // run did and otherwise keeps its defaults.
    if (parser.isSet(options.siteEncoding))
        command << QStringLiteral("--site-encoding") << parser.value(options.siteEncoding);
    if (parser.isSet(options.iconsAnywhere))
        command << QStringLiteral("--icons-anywhere");
    if (request.mode)
        command << QStringLiteral("--mode") << QString::number(*request.mode);
    command << QStringLiteral("apply") << site;
    const SiteUnitFiles files = siteUnitFiles(site, command, calendars);
    const QString servicePath = QDir(folder).filePath(files.name + QStringLiteral(".service"));
    const QString timerPath = QDir(folder).filePath(files.name + QStringLiteral(".timer"));
    // Both are read before the loop below overwrites the timer; afterwards the old boundaries
    // could not be compared.
    const bool installed = QFileInfo::exists(timerPath);
    const QStringList before = installed ? timerCalendars(readSmallFile(timerPath)) : QStringList();
    // The service goes first: if the timer cannot be written, an installed one stays as it was and
    // still finds its service.
    for (const auto &[path, text] :
         {std::pair{servicePath, files.service}, std::pair{timerPath, files.timer}}) {
        if (const QString why = writeUnit(path, text); !why.isEmpty())
            return inputError(QStringLiteral("cannot write '%1': %2").arg(path, why));
    }
    QString said;
    if (!installed)
        said = QStringLiteral("wrote %1.service and %1.timer (%2 calendar events) to %3\n")
                   .arg(files.name)
                   .arg(calendars.size())
                   .arg(folder);
    else if (before != calendars)
        said = QStringLiteral("the installed timer's boundaries differed from the schedule's; "
                              "rewrote %1.timer (%2 calendar events) in %3\n")
                   .arg(files.name)
                   .arg(calendars.size())
                   .arg(folder);
    else
        said = QStringLiteral("%1.timer in %2 already had the schedule's boundaries; rewrote it\n")
                   .arg(files.name, folder);
    std::fputs(qUtf8Printable(said), stderr);

    const QString timerName = files.name + QStringLiteral(".timer");
    const QString systemctl = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
    const QStringList manager = user ? QStringList{QStringLiteral("--user")} : QStringList();
    // Starts out as a failure, so that a missing systemctl takes the same way out as a manager
    // that refuses.
    Ran ran{false, QStringLiteral("systemctl is not on PATH")};
    if (!systemctl.isEmpty()) {
        ran = runSystemctl(systemctl, manager + QStringList{QStringLiteral("daemon-reload")});
        // Enabled only after a good reload; otherwise the manager could start the timer from the
        // text it had before.
        if (ran.ok)
            ran =
                runSystemctl(systemctl, manager + QStringList{QStringLiteral("enable"),
                                                              QStringLiteral("--now"), timerName});
    }
    if (!ran.ok) {
        std::fputs(
            qUtf8Printable(QStringLiteral("no service manager answered (%1): the units "
                                          "are in %2; to start the timer, run: %3\n")
                               .arg(ran.output.isEmpty() ? QStringLiteral("it failed") : ran.output,
                                    folder, managerCommands(user, timerName))),
            stderr);
        return 1;
    }
    std::fputs(qUtf8Printable(QStringLiteral("enabled and started %1\n").arg(timerName)), stderr);
    return 0;
}

} // namespace

// The moment a command works with: --at if given, else now. An empty result means that the usage
// error is already printed and the caller has only to return 2.
std::optional<QDateTime> siteMoment(const QCommandLineParser &parser, const char *usage)
{
    if (!parser.isSet(QStringLiteral("at")))
        return siteNow();
    const QString text = parser.value(QStringLiteral("at")).trimmed();
    QDateTime moment;
    static const QRegularExpression timeOnly(QStringLiteral("^([0-9]{1,2}):([0-9]{2})$"));
    // A time alone means today, so 7:30 is this morning at half past seven. 25:00 fits the pattern
    // but is no time; moment then stays invalid and ends in the error below.
    if (const auto match = timeOnly.match(text); match.hasMatch()) {
        const QTime time(match.captured(1).toInt(), match.captured(2).toInt());
        if (time.isValid())
            moment = QDateTime(siteNow().date(), time);
    } else {
        // Qt::ISODate is given a T between date and time, where the operator may have typed a
        // space.
        QString iso = text;
        const qsizetype space = iso.indexOf(QLatin1Char(' '));
        if (space > 0)
            iso[space] = QLatin1Char('T');
        moment = QDateTime::fromString(iso, Qt::ISODate);
    }
    if (!moment.isValid()) {
        usageError(QStringLiteral("--at takes YYYY-MM-DD HH:MM or HH:MM, not '%1'").arg(text),
                   usage);
        return std::nullopt;
    }
    return moment;
}

// Three outcomes: a status other than 0, with the errors already printed; status 0 without a
// schedule, when none was named and the default file does not exist; or the schedule set to the
// given moment. Callers have to check the status first and then the pointer.
LoadedSchedule loadSchedule(const QCommandLineParser &parser,
                            const QString &sitePath,
                            const SiteReadOptions &read,
                            const QDateTime &moment)
{
    LoadedSchedule loaded;
    const bool named = parser.isSet(QStringLiteral("schedule"));
    loaded.path = named ? parser.value(QStringLiteral("schedule")) : schedulePathFor(sitePath);
    // Only the default file may be missing. One named with --schedule goes on to the open below,
    // where its absence is an error.
    if (!named && !QFileInfo::exists(loaded.path))
        return loaded;
    QFile file;
    QString why;
    if (!openPlainFile(file, loaded.path, O_RDONLY, &why)) {
        loaded.status =
            inputError(QStringLiteral("cannot read schedule file '%1': %2").arg(loaded.path, why));
        return loaded;
    }
    const QByteArray bytes = readAtMost(file, MaxScheduleFileBytes);
    if (bytes.size() > MaxScheduleFileBytes) {
        loaded.status = inputError(QStringLiteral("schedule file '%1' is larger than %2 bytes")
                                       .arg(loaded.path)
                                       .arg(MaxScheduleFileBytes));
        return loaded;
    }
    // The caller's reading rules apply, but with the schedule's own name and folder, and without
    // the callbacks meant for the site file's doors.
    SiteReadOptions options = read;
    options.fileName = loaded.path;
    options.folder = QFileInfo(loaded.path).absolutePath();
    options.takeDoor = {};
    options.addressOf = {};
    // A row left out would change what the others make of the doors: a text the wire cannot
    // carry is an error of the schedule, as any other bad cell.
    if (options.wireText == SiteReadOptions::WireText::Apart)
        options.wireText = SiteReadOptions::WireText::Refuse;
    const SiteSchedule schedule = readSiteSchedule(bytes, options);
    // A confidence is there only for some readings; it is reported and the reading goes on.
    if (schedule.encodingConfidence)
        printError(QStringLiteral("%1: read as %2 (confidence %3%)")
                       .arg(loaded.path, codePageDisplayName(schedule.encoding))
                       .arg(*schedule.encodingConfidence));
    if (!schedule.ok()) {
        // All errors are printed before giving up, so that the operator can mend the file in one
        // go.
        for (const QString &error : schedule.errors)
            printError(error);
        loaded.status = 2;
        return loaded;
    }
    loaded.schedule = std::make_shared<SiteScheduleAt>(schedule.rows, moment);
    return loaded;
}

bool isScheduleCommand(const QString &name)
{
    return name == QLatin1String("schedule");
}

// Lets 'schedule' take --install as a plain spelling of --install-timer. The renamed arguments are
// parsed first and kept only if they parse and the command is schedule; otherwise the arguments
// are parsed again as typed, which replaces the first result. Without --install there is nothing
// to rename and they are parsed once. Only the bare word is renamed, not a form with a value such
// as --install=x.
bool parseArguments(QCommandLineParser &parser, const QStringList &arguments)
{
    QStringList schedule = arguments;
    for (QString &argument : schedule) {
        if (argument == QLatin1String("--install") || argument == QLatin1String("-install"))
            argument = QStringLiteral("--install-timer");
    }
    if (schedule != arguments && parser.parse(schedule) &&
        isScheduleCommand(parser.positionalArguments().value(0)))
        return true;
    return parser.parse(arguments);
}

// Removes the timer, installs it, or lists the changes of the coming days. Installing and listing
// share the checks up to the unmatched rows, so a schedule that would not list is not installed
// either.
int runSchedule(const QCommandLineParser &parser,
                const SiteFileOptions &options,
                const ScheduleOptions &scheduleOptions,
                const QStringList &positional,
                const SiteFileRequest &request)
{
    if (positional.size() != 2)
        return usageError(QStringLiteral("'schedule' needs one argument: the site file"),
                          request.usage);
    const bool installing = parser.isSet(scheduleOptions.install);
    if (installing && parser.isSet(scheduleOptions.uninstall))
        return usageError(QStringLiteral("--install and --uninstall go apart"), request.usage);
    const QString &sitePath = positional[1];
    const bool user = parser.isSet(scheduleOptions.user) || useUserManager();
    // Comes before any file is read, so a timer can be removed even when its site or schedule no
    // longer reads.
    if (parser.isSet(scheduleOptions.uninstall))
        return uninstall(sitePath, user);
    int days = DefaultDays;
    if (parser.isSet(scheduleOptions.days)) {
        const auto value = countOption(parser.value(scheduleOptions.days), 1, MaxDays);
        if (!value)
            return usageError(QStringLiteral("--days takes 1 to %1").arg(MaxDays), request.usage);
        days = *value;
    }
    const auto moment = siteMoment(parser, request.usage);
    if (!moment)
        return 2;

    // The doors as the site file has them; the schedule's rows read by the same rules.
    SiteReadOptions read;
    // loadIcon can hand back only an icon and an error of the picture. A usage error found on the
    // way is kept here and looked at once loadSchedule returns, so this must outlive that call.
    QString pictureUsage;
    read.fileEncoding = parser.value(options.siteEncoding);
    read.localeEncoding = CodePage::systemAnsiCodePage();
    read.wireCodePage = request.codePage;
    read.replace = request.replace;
    // loadSchedule tightens Apart to Refuse but leaves Skip as it is.
    read.wireText = SiteReadOptions::WireText::Skip;
    read.iconsAnywhere = parser.isSet(options.iconsAnywhere);
    read.defaultMode = request.mode;
    read.loadIcon = [&parser, &pictureUsage](const QString &iconPath) {
        const IconRead icon = readIconForUpload(parser, iconPath);
        if (!icon.usageError.isEmpty())
            pictureUsage = icon.usageError;
        return SiteIconRead{icon.icon,
                            icon.pictureError.isEmpty() ? icon.openError : icon.pictureError};
    };
    const LoadedSchedule loaded = loadSchedule(parser, sitePath, read, *moment);
    // Goes before the status, as wrong picture options are a matter of usage whatever loadSchedule
    // made of the icon.
    if (!pictureUsage.isEmpty())
        return usageError(pictureUsage, request.usage);
    if (loaded.status != 0)
        return loaded.status;
    if (!loaded.schedule)
        return inputError(
            QStringLiteral("no schedule file '%1' (--schedule names another)").arg(loaded.path));
    // The doors go past one by one; only what the changes need of them is kept.
    SiteScheduleAt &schedule = *loaded.schedule;
    ScheduleDoorTally tally(schedule.rows());
    // Each door is shown to the schedule and the choice handed to the tally during the load. Both
    // are captured by reference and are complete only when loadSite has returned.
    const LoadedSite site =
        loadSite(parser, options, sitePath, request, false, SiteReadOptions::WireText::Skip,
                 [&schedule, &tally](SiteDoor &&door, const SiteState &) {
                     tally.add(door, schedule.choose(door));
                 });
    if (site.status != 0)
        return site.status;
    // Can be asked only now: a row is known to match no door once all doors have been past
    // choose().
    if (const QList<SiteError> unmatched = schedule.unmatched(loaded.path); !unmatched.isEmpty()) {
        for (const SiteError &error : unmatched)
            printError(error.text());
        return 2;
    }
    if (installing)
        return install(parser, options, sitePath, loaded.path, schedule.rows(), request, user);

    const QList<ScheduleChange> changes = tally.changes(schedule.clock(), *moment, days);
    QString text;
    // A line names what starts, then what ends, then the count, as in: starts 'Lunch' (row 4);
    // ends 'Night' (row 2); 3 doors change. A change with only one kind leaves the other part out.
    for (const ScheduleChange &change : changes) {
        QStringList what;
        QStringList starting, ending;
        for (int row : change.starting)
            starting.append(rowText(schedule.rows()[row]));
        for (int row : change.ending)
            ending.append(rowText(schedule.rows()[row]));
        if (!starting.isEmpty())
            what.append(QStringLiteral("starts ") + starting.join(QLatin1String(", ")));
        if (!ending.isEmpty())
            what.append(QStringLiteral("ends ") + ending.join(QLatin1String(", ")));
        text += QStringLiteral("%1  %2; %3 %4\n")
                    .arg(change.when.toLocalTime().toString(QStringLiteral("ddd yyyy-MM-dd HH:mm")),
                         what.join(QLatin1String("; ")))
                    .arg(change.doors)
                    .arg(change.doors == 1 ? QStringLiteral("door changes")
                                           : QStringLiteral("doors change"));
    }
    text += QStringLiteral("%1 changes in the %2 days from %3\n")
                .arg(changes.size())
                .arg(days)
                .arg(moment->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    // A schedule changed since its timer was installed wakes the apply at the old times.
    const QString timerPath =
        QDir(unitFolder(user)).filePath(siteUnitName(sitePath) + QStringLiteral(".timer"));
    // Only a warning: the list is still printed and the exit status stays the same. Without an
    // installed timer there is nothing to compare.
    if (QFileInfo::exists(timerPath) &&
        timerCalendars(readSmallFile(timerPath)) != scheduleCalendars(schedule.rows()))
        printError(QStringLiteral("the installed timer's boundaries differ from the schedule's; "
                                  "run 'schedule --install' again to pick them up"));
    return writeOut(text.toUtf8()) ? 0 : 1;
}

} // namespace lanvor
