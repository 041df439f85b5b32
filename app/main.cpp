// lanvorw6: sets what the card readers of an access controller show on their displays.

#include "app/buttonpicture.h"
#include "app/desktopservices.h"
#include "app/mainwindow.h"
#include "app/termination.h"
#include "protocol/codepage.h"

#include <QApplication>
#include <QCommandLineParser>

using namespace lanvor;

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

    endOnTerminationSignal(frmMain);

    frmMain.show();
    app.exec();
    return 0;
}
