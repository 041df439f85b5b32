#pragma once

// Runs an action plan on the event loop: each line at its nominal time after the first, measured
// from the start (so pauses never drift), then the closing tone. Nothing blocks; the window
// stays live. A connection lost mid-action ends it at once: no further line, no tone.

#include "protocol/actions.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace lanvor {

class ControllerLink;

// The closing tone of an action. play() returns at once and calls finished when the tone ends.
class Tone
{
public:
    virtual ~Tone() = default;
    virtual void play(int frequencyHz, int durationMs, std::function<void()> finished) = 0;
};

class ActionRunner : public QObject
{
    Q_OBJECT
public:
    explicit ActionRunner(Tone *tone, QObject *parent = nullptr);

    // The action belongs to the connection the link has now: its lines go only there. Without
    // one (or with link null) they go nowhere, also when a connection is made meanwhile, and
    // nothing is reported.
    void start(const ActionPlan &plan, ControllerLink *link);
    bool isRunning() const { return m_running; }
    // The connection the running (or last) action belongs to; 0 when none.
    quint64 connectionId() const { return m_connectionId; }
    // Stops after the line already handed to the link: nothing more goes, no tone sounds.
    // cancelled() then finished(false) follow at once; does nothing when idle.
    void cancel();
    // Stretches every pause (tests that do not measure timing run faster with < 1).
    void setPaceScale(double scale) { m_paceScale = scale; }
    // How many leading lines of the last action the controller's TCP had acknowledged when it
    // ended, as far as its link knew then: a line only handed over may never have arrived.
    int linesAcknowledged() const { return m_linesAcknowledged; }
    // How many of the running (or last) action's lines were handed to the link.
    int linesSent() const { return m_next; }

Q_SIGNALS:
    void lineSent(int index, const QByteArray &line);
    void failed(const QString &errorText);
    // The action was stopped by cancel() after linesSent of its lines had gone.
    void cancelled(int linesSent);
    // The action ended: after its tone, or at once after a failure (completed false).
    void finished(bool completed);

private:
    void sendNext();
    void onLinkDisconnected();
    void end(bool completed);
    void countAcknowledged();

    Tone *m_tone = nullptr;
    QPointer<ControllerLink> m_link;
    quint64 m_connectionId = 0; // the connection the action started on; 0 for none
    QTimer m_timer;
    QElapsedTimer m_clock;
    ActionPlan m_plan;
    int m_next = 0;
    QList<qint64> m_lineEnds; // each line's end in its connection's bytes; -1 when it went nowhere
    int m_linesAcknowledged = 0;
    qint64 m_nextAtMs = 0;
    double m_paceScale = 1.0;
    bool m_running = false;
    bool m_watching = false;
    quint64 m_generation = 0;
};

} // namespace lanvor
