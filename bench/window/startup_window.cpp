// The utility's window as main() builds it, shown and painted once.

#include "firstpaint.h"

#include "app/buttonpicture.h"
#include "app/desktopservices.h"
#include "app/fontpreload.h"
#include "app/mainwindow.h"

#include <QApplication>

// Wires dialog, tone and error services into the window, then runs the event loop until the design
// area's first paint makes FirstPaint exit it.
int main(int argc, char *argv[])
{
    lanvor::FontConfigPreload fontConfig;
    QApplication app(argc, argv);
    QApplication::setWindowIcon(lanvor::programIcon());
    lanvor::installFontSubstitutions();
    lanvor::WindowServices services;
    lanvor::DesktopIconFileDialog dialog;
    lanvor::SineTone tone;
    lanvor::MessageBoxErrorDisplay errors(nullptr);
    // These are bare addresses of locals, which outlive the window because they are declared
    // before it.
    services.iconDialog = &dialog;
    services.tone = &tone;
    services.errors = &errors;
    services.fontsReady = [&fontConfig] {
        fontConfig.wait();
    };
    lanvor::TfrmMain window(services);
    FirstPaint firstPaint;
    // Only paints sent to this widget count, not the window's own.
    window.designArea()->installEventFilter(&firstPaint);
    window.show();
    return app.exec();
}
