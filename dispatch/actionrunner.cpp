#include "dispatch/actionrunner.h"

#include "link/controllerlink.h"
#include "link/socketerrors.h"

#include <cmath>

namespace lanvor {

namespace {
// How much of a pause a late line may take back to keep to the schedule.
constexpr qint64 MaxCatchUpMs = 25;
} // namespace

ActionRunner::ActionRunner(Tone *tone, QObject *parent)
    : QObject(parent)
    , m_tone(tone)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ActionRunner::sendNext);
}

void ActionRunner::start(const ActionPlan &plan, ControllerLink *link)
{
    if (m_running)
        return;
    m_running = true;
    ++m_generation;
    m_plan = plan;
    m_next = 0;
    m_nextAtMs = 0;
    m_lineEnds.clear();
    m_linesAcknowledged = 0;
    m_link = link;
    m_connectionId = link ? link->connectionId() : 0;
    // Only a connection that exists now can be lost mid-action; without one the lines go
    // nowhere, silently, and the action runs its course.
    m_watching = m_connectionId != 0;
    if (m_watching)
        connect(link, &ControllerLink::disconnected, this, &ActionRunner::onLinkDisconnected);
    m_clock.start();
    sendNext();
}

void ActionRunner::sendNext()
{
    if (!m_running)
        return;
    if (m_next >= m_plan.lines.size()) {
        if (m_link)
            m_link->disconnect(this);
        m_watching = false;
        if (!m_tone) {
            end(true);
            return;
        }
        const quint64 generation = m_generation;
        m_tone->play(ToneFrequencyHz, ToneDurationMs, [this, guard = QPointer(this), generation] {
            if (guard && m_generation == generation)
                end(true);
        });
        return;
    }
    // Never early: a timer may fire a little before its time, a pause may not be cut.
    const qint64 now = m_clock.elapsed();
    if (now < m_nextAtMs) {
        m_timer.start(int(m_nextAtMs - now));
        return;
    }
    const PlannedLine &line = m_plan.lines[m_next];
    qint64 end = -1;
    if (m_link && m_connectionId != 0 && m_link->connectionId() == m_connectionId &&
        m_link->send(line.bytes) > 0)
        end = m_link->bytesTaken();
    m_lineEnds.append(end);
    Q_EMIT lineSent(m_next, line.bytes);
    ++m_next;
    // On time, the lines keep to the first one's schedule. A line that went late (the machine
    // was busy) takes back at most MaxCatchUpMs of the pause after it: two lines never go back
    // to back, and the timer's usual lateness does not add up over an upload.
    const qint64 pause = std::lround(line.pauseAfterMs * m_paceScale);
    m_nextAtMs = std::max(m_nextAtMs + pause, now + pause - MaxCatchUpMs);
    m_timer.start(int(std::max<qint64>(0, m_nextAtMs - m_clock.elapsed())));
}

void ActionRunner::cancel()
{
    if (!m_running)
        return;
    if (m_link)
        m_link->disconnect(this);
    const int sent = m_next;
    ++m_generation; // a tone still playing must not end the action a second time
    m_running = false;
    m_watching = false;
    m_timer.stop();
    countAcknowledged();
    Q_EMIT cancelled(sent);
    Q_EMIT finished(false);
}

void ActionRunner::onLinkDisconnected()
{
    if (!m_running || !m_watching)
        return;
    if (m_next >= m_plan.lines.size())
        return; // every line went; the link itself reports any that did not leave
    m_timer.stop();
    // The link reports resets and unsent bytes itself; a polite close from the peer ends the
    // action with the error its next send would have met.
    const QString linkError = m_link ? m_link->lossErrorText() : QString();
    if (m_link)
        m_link->disconnect(this);
    end(false);
    if (linkError.isEmpty())
        Q_EMIT failed(windowsSocketErrorText(SocketError::ConnectionReset, QStringLiteral("send")));
}

void ActionRunner::end(bool completed)
{
    m_running = false;
    m_watching = false;
    m_timer.stop();
    countAcknowledged();
    Q_EMIT finished(completed);
}

void ActionRunner::countAcknowledged()
{
    m_linesAcknowledged = 0;
    // The link keeps the counts of a lost connection until it makes the next one.
    if (!m_link || m_connectionId == 0 || m_link->countedConnectionId() != m_connectionId)
        return;
    const qint64 acknowledged = m_link->bytesAcknowledged();
    while (m_linesAcknowledged < m_lineEnds.size() && m_lineEnds[m_linesAcknowledged] >= 0 &&
           m_lineEnds[m_linesAcknowledged] <= acknowledged)
        ++m_linesAcknowledged;
}

} // namespace lanvor
