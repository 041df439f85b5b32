// lanvorw6: sets what the card readers of an access controller show on their displays.

#include "app/buttonpicture.h"
#include "app/desktopservices.h"
#include "app/fontpreload.h"
#include "app/mainwindow.h"
#include "app/startuperrors.h"
#include "app/termination.h"
#include "dispatch/trafficrecorder.h"
#include "platform/utf8locale.h"
#include "protocol/codepage.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScopeGuard>
#include <QTimer>

#include <csignal>

using namespace lanvor;

int main(int argc, char *argv[])
{
    // A file size limit (ulimit -f) fails the site state's write, which says so, rather than
    // ending the window between a door's lines and its record.
    std::signal(SIGXFSZ, SIG_IGN);
    QCommandLineParser parser;
    parser.setApplicationDescription(ApplicationTitle);
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption settingsOption(
        "settings",
        "Settings file (default: $LANVORW6_SETTINGS, else /etc/xdg/ORVEN/LanvorW6Utility.json when "
        "writable, else $XDG_CONFIG_HOME/ORVEN/LanvorW6Utility.json over it).",
        "FILE");
    const QCommandLineOption codePageOption(
        "codepage",
        "Code page of the texts on the wire: any iconv name, e.g. CP1252, GBK, BIG5 (default: "
        "the locale's Windows ANSI code page).",
        "NAME");
    const QCommandLineOption logOption(
        "log", "Also append every line sent to FILE, one JSON object a line (JSON Lines).", "FILE");
    parser.addOptions({settingsOption, codePageOption, logOption});

    // Help and version are answered before any window exists, so they need no display.
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView argument(argv[i]);
        if (argument == "-h" || argument == "--help" || argument == "--help-all" ||
            argument == "-v" || argument == "--version") {
            Utf8CharacterType utf8;
            QCoreApplication core(argc, argv);
            utf8.restore();
            QCoreApplication::setApplicationName(QStringLiteral("lanvorw6"));
            QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));
            parser.process(core); // prints and exits
            return 0;
        }
    }

    FontConfigPreload fontConfig;
    Utf8CharacterType utf8;
    QApplication app(argc, argv);
    // The reading ends before the application does, on every way out: a program that ends early
    // (a wrong option) must not tear the toolkit's fonts down under it.
    const auto fontConfigRead = qScopeGuard([&fontConfig] { fontConfig.wait(); });
    utf8.restore();
    QApplication::setApplicationName(QStringLiteral("lanvorw6"));
    QApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("org.orven.lanvorw6"));
    QApplication::setWindowIcon(programIcon());
    installFontSubstitutions();
    const StartupErrors startupErrors(StartupErrors::stderrIsTerminal(), &StartupErrors::showBox);
    // QApplication has taken out its own options (-platform, ...) by now.
    if (!parser.parse(QCoreApplication::arguments())) {
        startupErrors.report(parser.errorText());
        return 1;
    }

    WindowServices services;
    DesktopIconFileDialog dialog;
    SineTone tone;
    QuestionBoxConfirmation confirmation;
    services.confirmation = &confirmation;
    services.iconDialog = &dialog;
    services.iconSaveDialog = &dialog;
    services.tone = &tone;
    services.settingsPath = parser.value(settingsOption);
    services.codePage = parser.value(codePageOption);
    if (!services.codePage.isEmpty() && !CodePage(services.codePage).isValid()) {
        startupErrors.report(
            QStringLiteral("Unknown code page '%1'; using the locale's.").arg(services.codePage));
        services.codePage.clear();
    }

    MessageBoxErrorDisplay errors(nullptr);
    services.errors = &errors;
    services.fontsReady = [&fontConfig] {
        fontConfig.wait();
    };
    TfrmMain frmMain(services);
    errors.setOwner(&frmMain);
    if (parser.isSet(logOption)) {
        const QString logError = frmMain.trafficRecorder()->setLogFile(parser.value(logOption));
        if (!logError.isEmpty()) {
            startupErrors.report(logError);
            return 2;
        }
    }

    endOnTerminationSignal(frmMain);

    frmMain.show();
    // After the first paint: the start waits for nothing the first click will need later.
    QTimer::singleShot(500, &tone, [&tone] { tone.preload(); });
    app.exec();
    return 0;
}
