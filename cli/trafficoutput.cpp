/*
 * Passes each sent line to the log, to standard error, or to both. open() sets the outputs up
 * before the first lineSent(), and a failure of one output does not stop the other.
 */
#include "trafficoutput.h"

#include <cstdio>

namespace lanvor {

QString TrafficOutput::open(const QString &logPath, bool verbose)
{
    m_verbose = verbose;
    return logPath.isEmpty() ? QString() : m_log.open(logPath);
}

void TrafficOutput::lineSent(const LogEntry &entry)
{
    // Started by the first line, not by open(), so offsets count from about +0 ms.
    if (!m_sinceFirst.isValid())
        m_sinceFirst.start();
    // After the first failure nothing more is appended, and m_error keeps that first reason.
    if (m_log.isOpen() && m_error.isEmpty())
        m_error = m_log.append(entry);
    if (m_verbose) {
        const QByteArray text = trafficLineText(m_sinceFirst.elapsed(), entry) + '\n';
        std::fwrite(text.constData(), 1, text.size(), stderr);
        // A reader that went away (-v 2>&1 | head -1) ends the printing, not the run.
        if (std::fflush(stderr) != 0 || std::ferror(stderr))
            m_verbose = false;
    }
}

QByteArray trafficLineText(qint64 offsetMs, const LogEntry &entry)
{
    // An IPv6 address gets brackets to set its colons apart from the port's: [::1]:5001.
    const QByteArray host = entry.host.contains(QLatin1Char(':')) ? '[' + entry.host.toUtf8() + ']'
                                                                  : entry.host.toUtf8();
    return '+' + QByteArray::number(offsetMs) + " ms " + host + ':' +
           QByteArray::number(entry.port) + ' ' + commandName(entry.command) + ' ' +
           escapedLine(entry.line);
}

} // namespace lanvor
