#pragma once

// What lanvorw6ctl tells about its traffic: --log appends every line handed to a link to the
// traffic log, -v prints it to standard error with its offset from the first line.

#include "dispatch/trafficrecorder.h"

#include <QElapsedTimer>

namespace lanvor {

class TrafficOutput
{
public:
    // logPath empty: no log. Returns an error text when the log cannot be opened.
    QString open(const QString &logPath, bool verbose);
    // Whether lines sent are logged or printed at all.
    bool isActive() const { return m_verbose || m_log.isOpen(); }
    void lineSent(const LogEntry &entry);
    // The first failure to write the log; empty while every entry went in whole.
    QString error() const { return m_error; }

private:
    TrafficLogFile m_log;
    bool m_verbose = false;
    QElapsedTimer m_sinceFirst;
    QString m_error;
};

// "+1000 ms 127.0.0.1:5001 mode RE1-01J1L2": an offset, the peer, the command, the bytes.
QByteArray trafficLineText(qint64 offsetMs, const LogEntry &entry);

} // namespace lanvor
