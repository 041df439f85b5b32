#pragma once

// Runs the lanvorw6ctl program as a script would, with no remembered settings and the C locale,
// keeping the event loop turning meanwhile so a controller played by the test takes the bytes.

#include <QProcess>
#include <QTest>

struct SenderRun
{
    int exitCode = -1; // -1: did not start, -2: did not end in time
    QByteArray out;
    QByteArray err;
};

inline QString senderProgram()
{
    return qEnvironmentVariable("LANVORW6_BIN") + "/lanvorw6ctl";
}

inline void prepareSender(QProcess &process)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LANVORW6_SETTINGS", "/nonexistent/settings.json");
    environment.insert("LC_ALL", "C");
    process.setProcessEnvironment(environment);
    process.setProgram(senderProgram());
}

inline SenderRun runSender(const QStringList &arguments, int timeoutMs = 20000)
{
    QProcess process;
    prepareSender(process);
    process.setArguments(arguments);
    process.start();
    if (!process.waitForStarted())
        return {-1, {}, {}};
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs))
        return {-2, {}, {}};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}
