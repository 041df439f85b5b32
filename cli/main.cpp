// lanvorw6ctl: sends the lines of one display command, exactly as the window's button does,
// for scripts and batch work.

#include "clierrors.h"
#include "iconinput.h"
#include "replay.h"
#include "schedulerun.h"
#include "sender.h"
#include "sitecommands.h"
#include "siterun.h"
#include "takeoverrun.h"
#include "trafficoutput.h"

#include "link/porttext.h"
#include "link/socketerrors.h"
#include "platform/openfiles.h"
#include "platform/utf8locale.h"
#include "protocol/actions.h"
#include "protocol/bytecounter.h"
#include "protocol/codepage.h"
#include "protocol/printabletext.h"
#include "protocol/titleicon.h"
#include "protocol/trafficlog.h"
#include "settings/settingslocation.h"
#include "settings/settingsstore.h"
#include "settings/windowsettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <map>

using namespace lanvor;

namespace {

// Printed after every usage error made here and at the head of --help, and handed to the site,
// takeover and schedule runs for their own usage errors. It is kept by hand, so a new command or
// option has to be added here as well.
const char Usage[] =
    "Usage: lanvorw6ctl [--host H] [--port P] [--controller NN] [--reader N] [--mode M]\n"
    "                   [--codepage NAME] [--replace] [--settings FILE] [--dry-run]\n"
    "                   COMMAND [ARG]\n"
    "Commands: mode, title TEXT, clear-title, install TEXT, clear-install, message TEXT,\n"
    "          clear-message, show TEXT, icon FILE\n"
    "       lanvorw6ctl make-icon [--threshold N] [--dither] [--invert] IN OUT.ico\n"
    "Pictures (icon, make-icon): --threshold N (0-255, default 128), --dither, --invert\n"
    "Traffic: --log FILE    append every line sent to FILE, one JSON object a line\n"
    "         -v, --verbose print every line sent to standard error, with its offset in ms\n"
    "Replay:  lanvorw6ctl [--host H] [--port P] [--connect-timeout SECONDS] [--dry-run] [--log "
    "FILE]\n"
    "                    [-v] replay FILE\n"
    "         sends a log's lines again, in order, each to its logged host:port (or --host,\n"
    "         --port), the logged gaps capped at 1 s\n"
    "Many readers at once (no --host, --controller or --reader):\n"
    "       lanvorw6ctl --to HOST[:PORT]/CONTROLLERS/READERS ... | --targets FILE\n"
    "                   [--parallel N] [--retry N] [--report FILE] [--port P] [--mode M]\n"
    "                   [--codepage NAME] [--settings FILE] [--dry-run] COMMAND [ARG]\n"
    "       lanvorw6ctl --redo REPORT [--connect-timeout SECONDS] ... COMMAND [ARG]\n"
    "A site in a file (a CSV sheet, one row per door):\n"
    "       lanvorw6ctl [--state FILE] [--site-encoding NAME] [--json] plan|state SITE\n"
    "       lanvorw6ctl [--lang en|zh_CN|zh_TW] state --csv FILE SITE\n"
    "       lanvorw6ctl [--lang en|zh_CN|zh_TW] site-template FILE\n"
    "       lanvorw6ctl [--all] [--only PATTERN|failed ...] [--redo REPORT] [--dry-run]\n"
    "                   [--parallel N] [--retry N] [--report FILE] apply SITE\n"
    "       lanvorw6ctl [--connect-timeout SECONDS] check SITE | --to ... | --targets FILE\n"
    "Emergency takeover (every bus at once, the messages first):\n"
    "       lanvorw6ctl [--message TEXT] [--title TEXT] [--install TEXT] [--mode N]\n"
    "                   [--icon FILE] [--only PATTERN|@GROUP ...] [--for DURATION|--until TIME]\n"
    "                   [--name NAME] [--report FILE] takeover SITE\n"
    "       lanvorw6ctl [--name NAME] [--report FILE] restore SITE\n"
    "Schedules (SITE.schedule.csv beside the site, or --schedule FILE):\n"
    "       lanvorw6ctl [--at TIME] plan|apply|state SITE\n"
    "       lanvorw6ctl [--days N] [--at TIME] schedule SITE\n"
    "       lanvorw6ctl schedule SITE --install|--uninstall [--user]\n"
    "       lanvorw6ctl --help | --version\n";

// What follows the command name. Text also brings in the control character and code page checks in
// main; a File argument is a path and skips both.
enum class Needs { Nothing, Text, File };

// The commands that send one plan of lines. The others (make-icon, replay, site-template and the
// site, takeover and schedule commands) are dispatched before this table is searched. A new entry
// also needs its own branch where main builds the plan, because the last branch there takes
// whatever is left to be icon.
const std::map<QString, Needs> &commands()
{
    static const std::map<QString, Needs> table{
        {"mode", Needs::Nothing},
        {"title", Needs::Text},
        {"clear-title", Needs::Nothing},
        {"install", Needs::Text},
        {"clear-install", Needs::Nothing},
        {"message", Needs::Text},
        {"clear-message", Needs::Nothing},
        {"show", Needs::Text},
        {"icon", Needs::File},
    };
    return table;
}

// What the window would start with: the remembered settings, else its own initial content.
struct Defaults
{
    QString host;
    QString port;
    int controller;   // -1: none selected, shown as controller "00" as the window does
    int reader;       // -1: none selected, an empty reader field as on the window
    int mode;         // -1: none selected, sent as "-1"
    QString codePage; // as the window would choose it
};

// Reads the settings file and reduces it to the values a command line may leave out.
Defaults rememberedDefaults(const QString &settingsPath)
{
    SettingsStore store(locateSettings(settingsPath));
    WindowSettings settings;
    loadSettings(store, settings);
    const int controller = listSelection(settings.idNo, ControllerIdCount);
    // The values are matched to the members of Defaults by position, so the order here must follow
    // the struct: a swap of two numbers or two strings would still compile.
    return {
        settings.remoteHost,
        settings.remotePort,
        controller < 0 ? 0 : controller,
        listSelection(settings.mdNo, ReaderIdCount),
        listSelection(settings.ModeIndex, ModeCount),
        wireCodePageName(QString(), readExtraValue(store, CodePageValue), settings.LanguageIndex)};
}

int usageError(const QString &message)
{
    QTextStream err(stderr);
    err << "lanvorw6ctl: " << message << "\n" << Usage;
    return 2;
}

// Status 1 means the command line was understood but the work failed. It serves more than the
// link: a text the code page lacks, a picture that cannot be read and a failed traffic log end
// here too.
int linkError(const QString &message)
{
    QTextStream(stderr) << "lanvorw6ctl: " << errorDisplayText(message) << "\n";
    return 1;
}

// An integer option within [low, high]; nullopt when it is not one.
std::optional<int> rangedOption(const QString &text, int low, int high)
{
    // The whole text must be a decimal number, blanks around it aside: " 7 " gives 7, while "",
    // "7x" and "0x7" give nullopt.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

int main(int argc, char *argv[])
{
    // The order counts: QCoreApplication sets the process's locale from the environment as it is
    // built, so this object is made before it and restore() follows straight after.
    Utf8CharacterType utf8;
    QCoreApplication app(argc, argv);
    utf8.restore();
    QCoreApplication::setApplicationName(QStringLiteral("lanvorw6ctl"));
    // A closed standard error (-v 2>&1 | head -1) must not end a run: its writes fail instead.
    std::signal(SIGPIPE, SIG_IGN);
    // A file size limit (ulimit -f) must fail a write, which the state's records answer for,
    // not end the program between a door's lines and its record.
    std::signal(SIGXFSZ, SIG_IGN);
    raiseOpenFileLimit();

    QCommandLineParser parser;
    // A single dash then starts a whole option name: -port is --port, not the letters p, o, r and
    // t. Short options therefore cannot be run together.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The defaults are the remembered settings, else what the window starts with.
    const QCommandLineOption hostOption("host", "Controller host (default 127.0.0.1).", "H");
    // The defaults stand in the descriptions only; none is given to the parser. value() of an
    // option left out is an empty string, so isSet() has to decide between the command line and
    // the remembered setting.
    const QCommandLineOption portOption(
        "port",
        "Controller port: decimal, or hexadecimal after $, x or 0x; taken modulo 65536 "
        "(default 5001).",
        "P");
    const QCommandLineOption controllerOption("controller", "Controller ID, 0-99 (default 00).",
                                              "NN");
    const QCommandLineOption readerOption("reader", "Reader ID, 0-8 (default 1).", "N");
    const QCommandLineOption modeOption(
        "mode",
        "Title mode: 0 no title, 1 text title, 2 icon and text title, -1 none selected "
        "(default 0).",
        "M");
    const QCommandLineOption codePageOption(
        "codepage",
        "Code page of the texts, any iconv name (default: the remembered one, else the "
        "caption language's, else the locale's).",
        "NAME");
    const QCommandLineOption settingsOption(
        "settings",
        "Settings file the defaults come from (default: $LANVORW6_SETTINGS, else "
        "/etc/xdg/ORVEN/LanvorW6Utility.json when writable, else "
        "$XDG_CONFIG_HOME/ORVEN/LanvorW6Utility.json over it).",
        "FILE");
    const QCommandLineOption dryRunOption("dry-run", "Print the lines instead of sending them.");
    const QCommandLineOption helpOption(QStringList{"h", "help"}, "Show this help.");
    // Long only: -v is --verbose.
    const QCommandLineOption versionOption("version", "Show the version.");
    parser.addOptions({hostOption, portOption, controllerOption, readerOption, modeOption,
                       codePageOption, settingsOption, dryRunOption, helpOption, versionOption});
    const QCommandLineOption replaceOption(
        "replace", "Send characters the code page lacks as ? instead of refusing the text.");
    parser.addOption(replaceOption);
    const QCommandLineOption logOption(
        "log", "Append every line sent to FILE, one JSON object a line (default: none).", "FILE");
    const QCommandLineOption verboseOption(
        QStringList{"v", "verbose"},
        "Print every line sent to standard error, with its offset in ms from the first.");
    parser.addOptions({logOption, verboseOption});
    const SiteOptions siteOptions;
    // Every group is registered before parsing, so any option parses with any command. Whether a
    // command accepts it is settled afterwards, in the branches below or in the run they call.
    parser.addOptions(siteOptions.all());
    const SiteFileOptions siteFileOptions;
    parser.addOptions(siteFileOptions.list());
    const TakeoverOptions takeoverOptions;
    parser.addOptions(takeoverOptions.list());
    const ScheduleOptions scheduleOptions;
    parser.addOptions(scheduleOptions.list());
    addPictureOptions(parser);
    parser.addPositionalArgument("COMMAND", "The display command.");
    if (!parseArguments(parser, QCoreApplication::arguments()))
        return usageError(parser.errorText());
    // Help and version are ordinary options answered by hand. They come before the check for a
    // command, so that either works alone.
    if (parser.isSet(helpOption)) {
        // Every option as the parser knows it, so the help cannot leave one out.
        const QString generated = parser.helpText();
        std::fputs(Usage, stdout);
        std::fputc('\n', stdout);
        // Qt's text opens with a usage line of its own, which Usage replaces; only the part from
        // "Options:" on is printed.
        std::fputs(qUtf8Printable(generated.mid(generated.indexOf(QLatin1String("Options:")))),
                   stdout);
        std::fputs("\nHost, port, IDs, mode and code page not given are the remembered ones, else"
                   "\nthe defaults shown.\n",
                   stdout);
        return 0;
    }
    if (parser.isSet(versionOption)) {
        std::fputs("lanvorw6ctl " PROJECT_VERSION "\n", stdout);
        return 0;
    }

    // The command name is the first entry, so every size checked below is one more than the number
    // of arguments.
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError("no command given");
    // Handled before the settings and code page are looked at, since converting a file needs
    // neither.
    if (positional.first() == QLatin1String("make-icon")) {
        const MakeIconResult made = makeIcon(parser, positional);
        return made.usageError.isEmpty() ? made.exitStatus : usageError(made.usageError);
    }
    // Declared out here because the site requests keep a pointer to it and the sender's callback a
    // reference; it has to outlive both.
    TrafficOutput traffic;
    if (positional.first() == QLatin1String("replay")) {
        // The log says where every line goes; only the peer can be changed.
        if (const QString why = unwantedOption(
                parser, "replay",
                {controllerOption, readerOption, modeOption, codePageOption, settingsOption});
            !why.isEmpty())
            return usageError(why);
        if (positional.size() != 2)
            return usageError("'replay' needs one argument");
        // nullopt for host and port means "not given", which leaves the logged peer in force; an
        // empty string could not be told from an option given empty.
        ReplayRequest request{positional[1], std::nullopt, std::nullopt,
                              parser.isSet(dryRunOption)};
        if (parser.isSet(hostOption))
            request.host = parser.value(hostOption);
        if (parser.isSet(portOption))
            request.portText = parser.value(portOption);
        // Left out, the option leaves the timeout that ReplayRequest starts with.
        if (parser.isSet(siteFileOptions.connectTimeout)) {
            const auto ms = connectTimeoutMs(parser.value(siteFileOptions.connectTimeout));
            if (!ms)
                return usageError("--connect-timeout takes 0.001 to 3600 seconds");
            request.connectTimeoutMs = *ms;
        }
        // A dry run sends nothing, so the log named by --log is not even opened.
        if (!request.dryRun) {
            const QString error =
                traffic.open(parser.value(logOption), parser.isSet(verboseOption));
            if (!error.isEmpty())
                return usageError(error);
        }
        const int status = runReplay(request, traffic);
        // A failed run keeps its own status. The log's error counts only when the run itself
        // succeeded, and then turns 0 into 1.
        return status == 0 && !traffic.error().isEmpty() ? linkError(traffic.error()) : status;
    }
    if (positional.first() == QLatin1String("site-template"))
        return runSiteTemplate(parser, siteFileOptions, positional, parser.isSet(dryRunOption),
                               Usage);
    if (isSiteFileCommand(positional.first()) || isTakeoverCommand(positional.first()) ||
        isScheduleCommand(positional.first())) {
        // Refused and not ignored: someone who typed --reader 3 would otherwise expect one reader
        // and address those of the whole site file.
        for (const QCommandLineOption &option : {hostOption, controllerOption, readerOption}) {
            if (parser.isSet(option))
                return usageError(QStringLiteral("'%1' takes no --%2; the site file names the "
                                                 "readers")
                                      .arg(positional.first(), option.names()[0]));
        }
        // Of the remembered values only the code page is used for a site. Port and mode come from
        // the command line or stay unset in the request, so the window's last choices do not slip
        // into a site run.
        const Defaults defaults = rememberedDefaults(parser.value(settingsOption));
        SiteFileRequest request;
        request.codePage =
            parser.isSet(codePageOption) ? parser.value(codePageOption) : defaults.codePage;
        if (!CodePage(request.codePage).isValid())
            return usageError(QStringLiteral("unknown code page '%1'").arg(request.codePage));
        if (parser.isSet(modeOption)) {
            // Narrower than for a single command, which also takes -1 for "none selected".
            const auto value = rangedOption(parser.value(modeOption), 0, 2);
            if (!value)
                return usageError("--mode takes 0 to 2 with a site file");
            request.mode = *value;
        }
        // Empty when --port is not given, and passed on unchecked for the run to interpret.
        request.portText = parser.value(portOption);
        request.replace = parser.isSet(replaceOption);
        request.dryRun = parser.isSet(dryRunOption);
        request.usage = Usage;
        request.traffic = &traffic;
        // takeover and restore are picked out by name, and what remains goes to
        // runSiteFileCommand. A further name accepted by isTakeoverCommand would need its own
        // branch, or it would end up there.
        if (positional.first() == QLatin1String("takeover"))
            return runTakeover(parser, siteOptions, siteFileOptions, takeoverOptions, positional,
                               request);
        if (isScheduleCommand(positional.first()))
            return runSchedule(parser, siteFileOptions, scheduleOptions, positional, request);
        if (positional.first() == QLatin1String("restore"))
            return runRestore(parser, siteOptions, siteFileOptions, takeoverOptions, positional,
                              request);
        return runSiteFileCommand(parser, siteOptions, siteFileOptions, positional, request);
    }
    const auto command = commands().find(positional.first());
    if (command == commands().end())
        return usageError(QStringLiteral("unknown command '%1'").arg(positional.first()));
    // "title Hello" has two entries, "mode" has one. An unquoted "title Hello World" has three and
    // is refused, so a text with spaces must be quoted.
    const qsizetype wanted = command->second == Needs::Nothing ? 1 : 2;
    if (positional.size() != wanted) {
        return usageError(wanted == 1
                              ? QStringLiteral("'%1' takes no argument").arg(command->first)
                              : QStringLiteral("'%1' needs one argument").arg(command->first));
    }

    // Read only once the command and its argument count are known to be right.
    const Defaults defaults = rememberedDefaults(parser.value(settingsOption));
    const QString host = parser.isSet(hostOption) ? parser.value(hostOption) : defaults.host;
    const QString portText = parser.isSet(portOption) ? parser.value(portOption) : defaults.port;

    // For each value below a given option wins over the remembered one, and a bad option is an
    // error: it never falls back to what was remembered.
    int controller = defaults.controller;
    if (parser.isSet(controllerOption)) {
        const auto value = rangedOption(parser.value(controllerOption), 0, 99);
        if (!value)
            return usageError("--controller takes 0 to 99");
        controller = *value;
    }
    // -1, no reader selected, can come only from the remembered settings; --reader cannot ask for
    // it.
    int reader = defaults.reader;
    if (parser.isSet(readerOption)) {
        const auto value = rangedOption(parser.value(readerOption), 0, 8);
        if (!value)
            return usageError("--reader takes 0 to 8");
        reader = *value;
    }
    // Unlike the reader, -1 may be asked for here, so a script can send what the window sends with
    // no mode selected.
    int mode = defaults.mode;
    if (parser.isSet(modeOption)) {
        const auto value = rangedOption(parser.value(modeOption), -1, 2);
        if (!value)
            return usageError("--mode takes -1 to 2");
        mode = *value;
    }
    const QString codePageName =
        parser.isSet(codePageOption) ? parser.value(codePageOption) : defaults.codePage;
    // Checked for every command that gets this far, even one without a text, so a misspelt name
    // shows at once.
    const CodePage codePage(codePageName);
    if (!codePage.isValid())
        return usageError(QStringLiteral("unknown code page '%1'").arg(codePageName));
    // A control character would end or shift the fixed-width line it goes in.
    if (command->second == Needs::Text) {
        if (const auto c = firstUnprintable(positional.value(1))) {
            // Status 2 without the usage text: the command was well formed and only its text is at
            // fault.
            return inputError(
                QStringLiteral("%1: a control character (%2) in \"%3\"; texts take "
                               "printable characters only")
                    .arg(command->first, codePointText(*c), visibleText(positional.value(1))));
        }
    }
    // A text the code page cannot carry whole is not sent unless asked for.
    if (command->second == Needs::Text && !parser.isSet(replaceOption)) {
        // Gives the characters that would be lost, so the message can name them. With --replace
        // this check is skipped and the text goes to encode() as it is.
        const QString missing = codePage.unencodable(positional.value(1));
        if (!missing.isEmpty()) {
            return linkError(
                QStringLiteral("%1 cannot be sent in %2; --replace sends %3 as ?")
                    .arg(QLatin1Char('"') + missing + QLatin1Char('"'),
                         codePageDisplayName(codePage.name()),
                         missing.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")));
        }
    }
    // Stays nullopt when not given, because the two runs below fall back differently: a run over
    // many readers to DefaultSiteConnectTimeoutMs, a single one to 0.
    std::optional<int> connectTimeout;
    if (parser.isSet(siteFileOptions.connectTimeout)) {
        connectTimeout = connectTimeoutMs(parser.value(siteFileOptions.connectTimeout));
        if (!connectTimeout)
            return usageError("--connect-timeout takes 0.001 to 3600 seconds");
    }
    // --redo belongs to the site file options, so siteOptions.anySet() does not cover it and it is
    // asked for separately.
    if (siteOptions.anySet(parser) || parser.isSet(siteFileOptions.redo)) {
        // Filled in by position. The first true-or-false value tells runSite whether --host,
        // --controller or --reader was given, which the usage rules out when many readers are
        // addressed.
        return runSite(parser, siteOptions,
                       {command->first, positional.value(1), codePage.encode(positional.value(1)),
                        mode, portText,
                        parser.isSet(hostOption) || parser.isSet(controllerOption) ||
                            parser.isSet(readerOption),
                        parser.isSet(dryRunOption), Usage, &traffic,
                        connectTimeout.value_or(DefaultSiteConnectTimeoutMs),
                        parser.value(siteFileOptions.redo)});
    }

    // The controller is padded to two digits, 7 becoming "07"; a reader of -1 becomes an empty
    // field, not the text "-1".
    const Address address{QByteArray::number(controller).rightJustified(2, '0'),
                          reader < 0 ? QByteArray() : QByteArray::number(reader)};
    // value(1) gives an empty string for commands without an argument, where positional[1] would
    // be out of range.
    const QString argument = positional.value(1);
    const QByteArray text = codePage.encode(argument);
    const QString name = command->first;

    ActionPlan plan;
    QString trailingError;
    if (name == "mode")
        plan = setModePlan(address, mode);
    else if (name == "title")
        plan = setTitlePlan(address, text, mode);
    else if (name == "clear-title")
        plan = clearTitlePlan(address, mode);
    else if (name == "install")
        plan = setInstallPlan(address, text);
    else if (name == "clear-install")
        plan = clearInstallPlan(address);
    else if (name == "message")
        plan = setMessagePlan(address, text);
    else if (name == "clear-message")
        plan = clearMessagePlan(address);
    else if (name == "show")
        plan = showMessagePlan(address, text);
    else {
        // Only icon can get here, since the name came from commands(). The file is read, and a
        // picture converted, before any connection is made. A bad option ends in 2 with the usage,
        // a file of the wrong kind in 2 without it, an unreadable picture in 1. A file that cannot
        // be opened does not stop here: its error waits in trailingError.
        const IconUpload upload = prepareIconUpload(parser, argument, address, mode);
        if (!upload.usageError.isEmpty())
            return usageError(upload.usageError);
        if (!upload.refusal.isEmpty())
            return inputError(upload.refusal);
        if (!upload.error.isEmpty())
            return linkError(upload.error);
        plan = upload.plan;
        trailingError = upload.trailingError;
    }

    // Ends before the port is parsed, the log opened or a connection made, so a dry run shows the
    // lines even when --port is not a number.
    if (parser.isSet(dryRunOption)) {
        for (const PlannedLine &line : plan.lines) {
            // writeOut has already said what went wrong, so only the status is left to return.
            if (!writeOut(escapedLine(line.bytes) + '\n'))
                return 1;
        }
        // Reported after the lines, in the same order as a real run, which sends the plan first
        // and then fails.
        if (!trailingError.isEmpty())
            return linkError(trailingError);
        return 0;
    }

    // No range check follows: as the option's help says, the number is taken modulo 65536, so
    // 70537 stands for port 5001.
    const auto port = textToInteger(portText);
    if (!port)
        return linkError(linkErrorReport(notAnIntegerText(portText), host, 0));

    // Opened before the sender runs, so a log that cannot be written stops the command while
    // nothing has been sent.
    const QString logError = traffic.open(parser.value(logOption), parser.isSet(verboseOption));
    if (!logError.isEmpty())
        return usageError(logError);
    Sender sender;
    sender.setConnectTimeout(connectTimeout.value_or(0));
    // An entry reads the clock and the time zone: only when it goes somewhere.
    if (traffic.isActive()) {
        // The entry is built from the plan and the line's index; the bytes passed by the signal
        // are not needed. The lambda holds references to plan, host, port and traffic, all
        // declared before sender and so destroyed after it.
        QObject::connect(&sender, &Sender::lineSent, &sender, [&](int index, const QByteArray &) {
            traffic.lineSent(logEntryFor(plan, index, host, portFromInteger(*port)));
        });
    }
    // Only icon is cancelled gently; for the other commands SIGINT is left as it was. The watcher
    // must last until run() returns, and being declared after sender it is destroyed first.
    const auto interrupt = name == "icon" ? cancelOnInterrupt(sender) : nullptr;
    const Sender::Outcome outcome = sender.run(host, portFromInteger(*port), plan, trailingError);
    // Asked before the general failure, because a cancelled upload has a message of its own with
    // the number of segments sent.
    if (outcome.exitStatus == Sender::CancelledStatus)
        return reportIconCancelled(outcome.linesSent);
    if (outcome.exitStatus != 0)
        return linkError(outcome.error);
    // The lines have gone out, but a traffic log that failed on the way still makes the status 1,
    // so a script learns that its record is incomplete.
    if (!traffic.error().isEmpty())
        return linkError(traffic.error());
    return 0;
}
