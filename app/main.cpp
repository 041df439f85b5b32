// lanvorw6: sets what the card readers of an access controller show on their displays.

#include "app/buttonpicture.h"
#include "app/desktopservices.h"
#include "app/mainwindow.h"
#include "protocol/codepage.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

using namespace lanvor;

namespace {

int signalPipe[2] = {-1, -1};

void onTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lanvorw6"));
    QApplication::setDesktopFileName(QStringLiteral("org.orven.lanvorw6"));
    QApplication::setWindowIcon(programIcon());
    installFontSubstitutions();

    QCommandLineParser parser;
    parser.setApplicationDescription(ApplicationTitle);
    parser.addHelpOption();
    const QCommandLineOption settingsOption("settings", "Settings file.", "FILE");
    const QCommandLineOption codePageOption("codepage", "Code page of the texts on the wire.",
                                            "NAME");
    parser.addOptions({settingsOption, codePageOption});
    parser.process(app);

    // SIGTERM closes the window like any close from outside: the link closes, nothing is saved.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        struct sigaction action
        {
        };
        action.sa_handler = onTerminate;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
    }

    WindowServices services;
    DesktopIconFileDialog dialog;
    SineTone tone;
    services.iconDialog = &dialog;
    services.tone = &tone;
    services.settingsPath = parser.value(settingsOption);
    services.codePage = parser.value(codePageOption);
    if (!services.codePage.isEmpty() && !CodePage(services.codePage).isValid()) {
        qWarning("Unknown code page '%s'; using the locale's.", qPrintable(services.codePage));
        services.codePage.clear();
    }

    MessageBoxErrorDisplay errors(nullptr);
    services.errors = &errors;
    TfrmMain frmMain(services);

    QSocketNotifier terminate(signalPipe[1], QSocketNotifier::Read);
    QObject::connect(&terminate, &QSocketNotifier::activated, &frmMain, [&frmMain] {
        char byte;
        [[maybe_unused]] const auto got = ::read(signalPipe[1], &byte, 1);
        frmMain.close();
    });

    frmMain.show();
    app.exec();
    return 0;
}
