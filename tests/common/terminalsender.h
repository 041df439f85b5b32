#pragma once

// lanvorw6ctl with its standard error on a terminal of the test's own (a pseudo-terminal), for
// what it shows only there: the progress line. The terminal is read while the test waits for
// the end, so the program never blocks on a full one.

#include "senderprocess.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

class TerminalSender
{
public:
    TerminalSender() = default;
    TerminalSender(const TerminalSender &) = delete;
    TerminalSender &operator=(const TerminalSender &) = delete;
    ~TerminalSender()
    {
        if (m_master >= 0)
            ::close(m_master);
    }

    // false when there is no terminal to be had, or the program did not start.
    bool start(const QStringList &arguments)
    {
        int slave = -1;
        if (::openpty(&m_master, &slave, nullptr, nullptr, nullptr) != 0)
            return false;
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        prepareSender(process);
        process.setArguments(arguments);
        process.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
        process.start();
        const bool started = process.waitForStarted();
        // The child's copy is the only one left: the terminal ends with the program.
        ::close(slave);
        return started;
    }

    // Reads the terminal until the program has ended, and what it left there after; false when
    // it did not end in time.
    bool waitForEnd(int timeoutMs = 10000)
    {
        const bool ended = QTest::qWaitFor(
            [this] {
                readTerminal();
                return process.state() == QProcess::NotRunning;
            },
            timeoutMs);
        readTerminal();
        return ended;
    }

    QProcess process;
    QByteArray terminal; // what the program wrote there, so far

private:
    void readTerminal()
    {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(m_master, buffer, sizeof buffer)) > 0)
            terminal.append(buffer, n);
    }

    int m_master = -1;
};
