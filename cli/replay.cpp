/*
 * Sends the lines of a traffic log again. runReplay reads and checks the whole log, applies the
 * host and port given instead, then prints the lines with their offsets or hands them to a
 * ReplaySession. The session opens one link per distinct host and port, waits until all are
 * connected, and then sends entry after entry from a single-shot timer, telling the TrafficOutput
 * of each. It waits in a nested event loop that finish() ends; the first call of finish() fixes
 * the status and error, and later ones change nothing.
 */
#include "replay.h"

#include "trafficoutput.h"

#include "link/controllerlink.h"
#include "link/porttext.h"
#include "link/socketerrors.h"
#include "platform/plainfile.h"
#include "protocol/trafficlog.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSet>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace lanvor {

namespace {

int fail(int status, const QString &message)
{
    QTextStream(stderr) << "lanvorw6ctl: " << message << "\n";
    return status;
}

using Peer = std::pair<QString, quint16>;

// Runs the replay on the event loop: every peer connected first, so no connect time eats into
// the first gaps; then each line at its offset from the first, measured from one clock.
class ReplaySession : public QObject
{
public:
    // The entries must not be empty: without a peer nothing would ever call finish(), and run()
    // would wait forever. The output is kept by reference and must outlive the session.
    ReplaySession(const QList<LogEntry> &entries, TrafficOutput &output, int connectTimeoutMs)
        : m_entries(entries)
        , m_offsets(replayOffsets(entries))
        , m_output(output)
    {
        m_timer.setSingleShot(true);
        // Qt's default coarse timer may be 5 percent off, which is 50 ms on a gap of one second.
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &ReplaySession::sendNext);
        // Zero leaves the interval at 0, which run() takes as no limit.
        if (connectTimeoutMs > 0) {
            m_connectLimit.setSingleShot(true);
            m_connectLimit.setInterval(connectTimeoutMs);
            connect(&m_connectLimit, &QTimer::timeout, this, &ReplaySession::giveUpConnecting);
        }
    }

    // Returns the exit status; the error, if any, is in error().
    int run()
    {
        for (const LogEntry &entry : m_entries) {
            const Peer peer{entry.host, entry.port};
            if (m_links.count(peer))
                continue;
            auto *link = new ControllerLink(this);
            m_links[peer] = link;
            connect(link, &ControllerLink::connected, this, [this, link] { onConnected(link); });
            // Each failure names its peer: a replay may talk to several.
            connect(link, &ControllerLink::failed, this, [this, link](const QString &error) {
                finish(1, linkErrorReport(error, link->host(), link->port()));
            });
            connect(link, &ControllerLink::disconnected, this, [this, link] {
                // Before its connect, a lookup failure follows with its own error.
                if (!m_connected.contains(link))
                    return;
                const QString loss = link->lossErrorText();
                finish(1, linkErrorReport(loss.isEmpty()
                                              ? windowsSocketErrorText(SocketError::ConnectionReset,
                                                                       QStringLiteral("send"))
                                              : loss,
                                          link->host(), link->port()));
            });
            connect(link, &ControllerLink::allWritten, this, &ReplaySession::finishWhenWritten);
        }
        // Opened in a second pass, with m_links complete: onConnected compares its count with the
        // size of the map, and a link that connected while the map still grew would start the
        // sending too early.
        for (const auto &[peer, link] : m_links) {
            const QString immediate = link->open(peer.first, peer.second);
            if (!immediate.isEmpty())
                finish(1, linkErrorReport(immediate, link->host(), link->port()));
        }
        if (m_connectLimit.interval() > 0 && !m_done)
            m_connectLimit.start();
        QEventLoop loop;
        m_loop = &loop;
        // finish() may have run already, with no loop to quit; exec() would then wait for a quit
        // that never comes.
        if (!m_done)
            loop.exec();
        m_loop = nullptr;
        for (const auto &[peer, link] : m_links) {
            link->disconnect(this);
            link->close(); // a polite close: whatever is queued still goes
        }
        return m_status;
    }

    QString error() const { return m_error; }

private:
    // The first peer, in the log's order, still not connected when the time is up.
    void giveUpConnecting()
    {
        // The map is sorted by host and port, so the log's order has to come from the entries.
        for (const LogEntry &entry : m_entries) {
            ControllerLink *link = m_links.at(Peer{entry.host, entry.port});
            if (!m_connected.contains(link)) {
                finish(1, linkErrorReport(asyncSocketErrorText(SocketError::TimedOut), link->host(),
                                          link->port()));
                return;
            }
        }
    }

    void onConnected(ControllerLink *link)
    {
        m_connected.insert(link);
        if (m_connected.size() == qsizetype(m_links.size()))
            m_connectLimit.stop();
        if (m_connected.size() < qsizetype(m_links.size()))
            return;
        // Offset 0 is this moment, whatever the connecting took.
        m_clock.start();
        sendNext();
    }

    void sendNext()
    {
        // A link may still connect after another has failed; nothing is sent then.
        if (m_done)
            return;
        const LogEntry &logged = m_entries[m_next];
        ControllerLink *link = m_links.at(Peer{logged.host, logged.port});
        link->send(logged.line);
        LogEntry sent = logged;
        sent.time = QDateTime::currentDateTime();
        m_output.lineSent(sent);
        if (++m_next < m_entries.size()) {
            // The wait is taken from the clock, not from the last line, so delays do not add up.
            // With offsets 0, 400 and 900, a second line sent at 430 leaves a wait of 470. A line
            // already late goes at once.
            m_timer.start(int(std::max<qint64>(0, m_offsets[m_next] - m_clock.elapsed())));
            return;
        }
        // Checked here too: had the link reported the last bytes written during send(), m_next
        // would not yet have reached the end and the report would have been ignored.
        finishWhenWritten();
    }

    // Succeed only once every byte has left for its peer.
    void finishWhenWritten()
    {
        // Before the last line is sent, an empty queue is only a gap in the log.
        if (m_next < m_entries.size())
            return;
        for (const auto &[peer, link] : m_links) {
            if (link->bytesPending() > 0)
                return;
        }
        finish(0, {});
    }

    void finish(int status, const QString &error)
    {
        if (m_done)
            return;
        m_done = true;
        m_status = status;
        m_error = error;
        m_timer.stop();
        if (m_loop)
            m_loop->quit();
    }

    const QList<LogEntry> m_entries;
    const QList<qint64> m_offsets;
    TrafficOutput &m_output;
    // The links are children of the session, which deletes them; the map only finds them.
    std::map<Peer, ControllerLink *> m_links;
    QTimer m_timer;
    QTimer m_connectLimit;
    QElapsedTimer m_clock;
    QEventLoop *m_loop = nullptr;
    QSet<ControllerLink *> m_connected;
    // Index of the next entry to send; equal to the number of entries once all were handed to
    // their links.
    qsizetype m_next = 0;
    bool m_done = false;
    int m_status = 0;
    QString m_error;
};

} // namespace

int runReplay(const ReplayRequest &request, TrafficOutput &output)
{
    QString why;
    const int fd = openPlainFile(request.file, O_RDONLY, 0, &why);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // QFile takes the descriptor over only when its open succeeds, so a failed one is closed
        // here.
        if (fd >= 0) {
            why = file.errorString();
            ::close(fd);
        }
        return fail(2, QStringLiteral("cannot read '%1': %2").arg(request.file, why));
    }
    if (file.size() > MaxTrafficLogBytes) {
        return fail(2, QStringLiteral("'%1' is larger than %2 bytes")
                           .arg(request.file)
                           .arg(MaxTrafficLogBytes));
    }
    // Every record is read and checked before the first line goes.
    LogReadResult log = readTrafficLog(file);
    if (!log.ok()) {
        return fail(2, QStringLiteral("%1, line %2: %3")
                           .arg(request.file, QString::number(log.errorLine), log.error));
    }

    std::optional<quint16> port;
    if (request.portText) {
        const auto value = textToInteger(*request.portText);
        if (!value)
            return fail(1, errorDisplayText(withPlainWords(notAnIntegerText(*request.portText))));
        port = portFromInteger(*value);
    }
    // The replacements go in before the check, so a record without a host passes when the request
    // names one.
    for (LogEntry &entry : log.entries) {
        if (request.host)
            entry.host = *request.host;
        if (port)
            entry.port = *port;
        if (entry.host.isEmpty())
            return fail(1, errorDisplayText(withPlainWords(noAddressText())));
    }
    if (log.entries.isEmpty())
        return 0;

    if (request.dryRun) {
        const QList<qint64> offsets = replayOffsets(log.entries);
        for (qsizetype i = 0; i < log.entries.size(); ++i) {
            const QByteArray text = trafficLineText(offsets[i], log.entries[i]) + '\n';
            std::fwrite(text.constData(), 1, text.size(), stdout);
        }
        return 0;
    }

    ReplaySession session(log.entries, output, request.connectTimeoutMs);
    const int status = session.run();
    if (status != 0)
        return fail(status, errorDisplayText(session.error()));
    return 0;
}

} // namespace lanvor
