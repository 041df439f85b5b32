// lanvorw6-sim: stands in for an access controller and its readers, so the utility and scripts
// built on lanvorw6ctl can be tried without hardware. Listens on loopback unless told otherwise.

#include "platform/utf8locale.h"
#include "protocol/codepage.h"
#include "sim/lineformat.h"
#include "sim/simserver.h"
#include "sim/simwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

using namespace lanvor;

namespace {

// Runs one or more simulated controllers on TCP ports and shows what they receive, in a window or
// as JSON lines on standard output. main() scans the raw arguments to choose a console or GUI
// application, then parses them fully and checks the listen addresses and code page before opening
// one SimServer per address. Once all of them listen, it connects their lineReceived signals to
// the window or to standard output. Log messages go to standard error in both modes. Exit code 2
// means bad arguments or no display, 1 an address that could not be listened on.
constexpr auto DefaultListen = "127.0.0.1:5001";

struct Endpoint
{
    QHostAddress address;
    quint16 port = 0;
};

// "HOST:PORT", "[v6]:PORT" or a bare "PORT" (on 127.0.0.1). HOST is an address or "localhost".
std::optional<Endpoint> parseEndpoint(const QString &text)
{
    QString host = QStringLiteral("127.0.0.1");
    QString port = text;
    // Splitting at the last colon leaves an IPv6 address its own: "[::1]:5001" gives "[::1]" and
    // "5001", and the brackets come off below. Without a colon the whole text is the port. ":5001"
    // leaves an empty host, which setAddress() refuses.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        host = text.left(colon);
        port = text.mid(colon + 1);
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
    }
    bool ok = false;
    const uint number = port.toUInt(&ok);
    // Checked before the narrowing to quint16, which would turn 70000 into 4464. Port 0 passes and
    // lets the system pick a free one.
    if (!ok || number > 65535)
        return std::nullopt;
    QHostAddress address;
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        address = QHostAddress(QHostAddress::LocalHost);
    else if (!address.setAddress(host))
        return std::nullopt;
    return Endpoint{address, quint16(number)};
}

// Also receives the servers' log messages, so that a headless run's standard output is left to the
// JSON lines.
void printError(const QString &message)
{
    std::fprintf(stderr, "lanvorw6-sim: %s\n", qUtf8Printable(message));
    std::fflush(stderr);
}

// Compares whole arguments, and works on the raw argv because main() needs the answer before any
// application object exists.
bool hasArgument(int argc, char *argv[], std::initializer_list<QByteArrayView> names)
{
    for (int i = 1; i < argc; ++i) {
        if (std::find(names.begin(), names.end(), QByteArrayView(argv[i])) != names.end())
            return true;
    }
    return false;
}

// Whether QApplication can start without aborting: a display to talk to, or a platform plugin
// that needs none (the one Qt would pick: -platform, else QT_QPA_PLATFORM).
bool displayAvailable(int argc, char *argv[])
{
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // The command line overrides the environment, and the last -platform wins. The bound on i + 1
    // keeps the value's index inside argv.
    for (int i = 1; i + 1 < argc; ++i) {
        const QByteArrayView argument(argv[i]);
        if (argument == "-platform" || argument == "--platform")
            platform = argv[i + 1];
    }
    static const QByteArrayList displayless{"offscreen", "minimal", "minimalegl",  "linuxfb",
                                            "eglfs",     "vnc",     "vkkhrdisplay"};
    // "name:options", or a list "first;second" of which the first that loads wins.
    for (const QByteArray &candidate : platform.split(';')) {
        // "offscreen:size=800x600" is compared as "offscreen", and one match anywhere in a list is
        // enough: "xcb;offscreen" passes without a display.
        if (displayless.contains(candidate.split(':').constFirst().trimmed()))
            return true;
    }
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("lanvorw6-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Reader display simulator: receives the command lines of the LanvorW6 "
                       "utility and lanvorw6ctl and shows what each reader would display."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption listenOption(
        QStringLiteral("listen"),
        QStringLiteral("Address and port to listen on (default %1); may be given many times, "
                       "one listener each, to play a whole site.")
            .arg(DefaultListen),
        QStringLiteral("HOST:PORT"), QString::fromLatin1(DefaultListen));
    const QCommandLineOption codePageOption(
        QStringLiteral("codepage"),
        QStringLiteral("Code page of the texts on the wire (default %1, from the locale).")
            .arg(CodePage::systemAnsiCodePage()),
        QStringLiteral("NAME"), CodePage::systemAnsiCodePage());
    const QCommandLineOption headlessOption(
        QStringLiteral("headless"),
        QStringLiteral("No window: print one JSON object per decoded line on standard output."));
    parser.addOptions({listenOption, codePageOption, headlessOption});

    // QApplication aborts without a display, so it is built only when a window will be shown;
    // help, the version and a headless run make do without.
    const bool headless = hasArgument(argc, argv, {"--headless"});
    const bool helpOrVersion =
        hasArgument(argc, argv, {"-h", "--help", "--help-all", "-v", "--version"});
    if (!headless && !helpOrVersion && !displayAvailable(argc, argv)) {
        printError(QStringLiteral("no display to open the window on (neither DISPLAY nor "
                                  "WAYLAND_DISPLAY is set); use --headless for JSON lines on "
                                  "standard output"));
        return 2;
    }
    Utf8CharacterType utf8;
    // Qt keeps a reference to argc, so main()'s own variable is passed, which outlives the
    // application object.
    std::unique_ptr<QCoreApplication> app = headless || helpOrVersion
                                                ? std::make_unique<QCoreApplication>(argc, argv)
                                                : std::make_unique<QApplication>(argc, argv);
    utf8.restore();
    // QApplication has taken out its own options (-platform, -qwindowgeometry, ...) by now.
    if (!parser.parse(QCoreApplication::arguments())) {
        printError(parser.errorText());
        return 2;
    }
    // showVersion() and showHelp() end the process, so nothing below runs for them.
    if (parser.isSet(versionOption))
        parser.showVersion();
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all")))
        parser.showHelp(0);

    QList<Endpoint> endpoints;
    // Without --listen, values() returns the option's default, so there is at least one listener.
    // Giving the option replaces the default rather than adding to it.
    for (const QString &text : parser.values(listenOption)) {
        const std::optional<Endpoint> endpoint = parseEndpoint(text);
        if (!endpoint) {
            printError(QStringLiteral("--listen wants HOST:PORT, not '%1'").arg(text));
            return 2;
        }
        endpoints.append(*endpoint);
    }
    // Declared before the servers, which keep a reference to it, so that it is destroyed after
    // them.
    const CodePage codePage(parser.value(codePageOption));
    if (!codePage.isValid()) {
        printError(QStringLiteral("unknown code page '%1'").arg(parser.value(codePageOption)));
        return 2;
    }

    // One server per listener, each with its own limits, as each bus has its own controller.
    std::vector<std::unique_ptr<SimServer>> servers;
    QStringList where;
    for (const Endpoint &endpoint : std::as_const(endpoints)) {
        auto server = std::make_unique<SimServer>(codePage);
        // One failure ends the whole run: returning destroys the servers already in the vector,
        // and their listeners close with them.
        if (!server->listen(endpoint.address, endpoint.port)) {
            printError(
                QStringLiteral("cannot listen on %1: %2")
                    .arg(endpointText(endpoint.address, endpoint.port), server->errorString()));
            return 1;
        }
        where.append(server->listenText());
        printError(
            QStringLiteral("listening on %1, code page %2").arg(where.last(), codePage.name()));
        QObject::connect(server.get(), &SimServer::logged, server.get(), printError);
        servers.push_back(std::move(server));
    }

    // Declared after the servers, so it is destroyed first and its connections to their signals go
    // with it.
    std::unique_ptr<SimWindow> window;
    if (!headless) {
        window = std::make_unique<SimWindow>();
        window->setListening(where, codePage.name());
    }
    for (const auto &server : servers) {
        if (headless) {
            QObject::connect(server.get(), &SimServer::lineReceived, server.get(),
                             [](const ReceivedLine &received) {
                                 // The flush lets a script at the other end of a pipe see each
                                 // line at once, not when the buffer fills.
                                 const QByteArray json = jsonLine(received) + '\n';
                                 std::fwrite(json.constData(), 1, json.size(), stdout);
                                 std::fflush(stdout);
                             });
            continue;
        }
        QObject::connect(server.get(), &SimServer::lineReceived, window.get(),
                         &SimWindow::showLine);
        QObject::connect(server.get(), &SimServer::logged, window.get(), &SimWindow::showLog);
        // The window counts the connections of every listener together.
        QObject::connect(server.get(), &SimServer::connectionCountChanged, window.get(),
                         [&servers, &window] {
                             // The signal's own count covers a single server and is ignored: with
                             // 2 connections on one listener and 1 on another, the window shows 3.
                             // The captured references are to main()'s locals, which stay alive
                             // while exec() runs.
                             int count = 0;
                             for (const auto &each : servers)
                                 count += each->connectionCount();
                             window->setConnectionCount(count);
                         });
    }
    if (window)
        window->show();
    // Returns when the last window is closed; a headless run has none and goes on until it is
    // stopped from outside.
    return app->exec();
}
