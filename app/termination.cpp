/*
 * Turns a received SIGTERM into window shutdown, then loop exit.
 */
#include "app/termination.h"

#include "app/mainwindow.h"
#include "platform/unixsignals.h"

#include <QCoreApplication>

#include <csignal>

namespace lanvor {

void endOnTerminationSignal(TfrmMain &window)
{
    auto *watcher = new UnixSignalWatcher({SIGTERM}, &window);
    // With the window as context, its destruction drops this connection.
    QObject::connect(watcher, &UnixSignalWatcher::received, &window, [&window] {
        window.terminate();
        QCoreApplication::quit();
    });
}

} // namespace lanvor
