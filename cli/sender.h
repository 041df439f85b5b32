#pragma once

// The command-line sender: connects, runs one plan with the window's pauses, and reports how it
// went as an exit status (0 every line handed to the peer, 1 the link failed).

#include "protocol/actions.h"

#include <QObject>

class QEventLoop;
#include <QString>

namespace lanvor {

class ActionRunner;
class ControllerLink;

class Sender : public QObject
{
    Q_OBJECT
public:
    struct Outcome
    {
        int exitStatus = 0;
        QString error; // for standard error when exitStatus is 1; a link's names its peer
        // Lines handed to the peer.
        int linesSent = 0;
    };

    // What a shell reports for a program stopped by SIGINT.
    static constexpr int CancelledStatus = 130;

    explicit Sender(QObject *parent = nullptr);

    // Runs the event loop until the plan has gone out or the link failed. trailingError, when
    // set, turns a complete send into a failure (the icon file that could not be opened).
    Outcome run(const QString &host,
                quint16 port,
                const ActionPlan &plan,
                const QString &trailingError = {});

    // How long the connection attempt may take; 0 (the default) leaves it to the system.
    void setConnectTimeout(int ms) { m_connectTimeoutMs = ms; }

    // Stops the plan after the line in flight; run() returns CancelledStatus once that line has
    // left. A plan whose lines have all been handed over is let finish.
    void cancel();

Q_SIGNALS:
    // A line of the plan has been handed to the link.
    void lineSent(int index, const QByteArray &line);

private:
    void finish(int exitStatus, const QString &error);

    ControllerLink *m_link = nullptr;
    ActionRunner *m_runner = nullptr;
    QEventLoop *m_loop = nullptr;
    Outcome m_outcome;
    bool m_done = false;
    int m_linesSent = 0;
    int m_connectTimeoutMs = 0;
};

} // namespace lanvor
