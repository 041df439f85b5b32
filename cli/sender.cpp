/*
 * Sends one action plan over a controller link while blocking its caller in a local event loop.
 * Once the link connects, the runner starts the plan on it, and signals from both objects lead to
 * a single outcome that ends the loop. A send counts as complete only after the link's pending
 * bytes have drained. An object serves one run: the done flag is never reset, and the closing
 * disconnects also drop the relay made in the constructor.
 */
#include "sender.h"

#include "dispatch/actionrunner.h"
#include "link/controllerlink.h"
#include "link/socketerrors.h"

#include <QEventLoop>
#include <QTimer>

namespace lanvor {

Sender::Sender(QObject *parent)
    : QObject(parent)
    , m_link(new ControllerLink(this))
    , m_runner(new ActionRunner(nullptr, this))
{
    connect(m_runner, &ActionRunner::lineSent, this, &Sender::lineSent);
}

Sender::Outcome
Sender::run(const QString &host, quint16 port, const ActionPlan &plan, const QString &trailingError)
{
    QEventLoop loop;
    // The link's failures name the peer and say in words what the number means.
    auto linkFailed = [this](const QString &error) {
        finish(1, linkErrorReport(error, m_link->host(), m_link->port()));
    };
    connect(m_link, &ControllerLink::failed, this, linkFailed);
    connect(m_runner, &ActionRunner::failed, this, linkFailed);
    connect(m_link, &ControllerLink::connected, this,
            [this, plan] { m_runner->start(plan, m_link); });
    connect(m_runner, &ActionRunner::finished, this, [this, trailingError](bool completed) {
        if (!completed)
            return; // the failure itself ends the run
        auto done = [this, trailingError] {
            if (trailingError.isEmpty())
                finish(0, {});
            else
                finish(1, trailingError);
        };
        // Succeed only once every byte has left for the peer.
        if (m_link->bytesPending() == 0)
            done();
        else
            connect(m_link, &ControllerLink::allWritten, this, done);
    });
    // The index counts from 0, so index 2 means three lines have been handed over.
    connect(m_runner, &ActionRunner::lineSent, this,
            [this](int index) { m_linesSent = index + 1; });
    connect(m_runner, &ActionRunner::cancelled, this, [this] {
        // The line in flight still leaves whole before the run ends.
        auto done = [this] {
            finish(CancelledStatus, {});
        };
        if (m_link->bytesPending() == 0)
            done();
        else
            connect(m_link, &ControllerLink::allWritten, this, done);
    });
    const QString immediate = m_link->open(host, port);
    if (!immediate.isEmpty())
        return {1, linkErrorReport(immediate, m_link->host(), m_link->port())};
    QTimer connectLimit;
    if (m_connectTimeoutMs > 0) {
        connectLimit.setSingleShot(true);
        connect(&connectLimit, &QTimer::timeout, this, [this, linkFailed] {
            if (!m_link->isConnected())
                linkFailed(asyncSocketErrorText(SocketError::TimedOut));
        });
        connect(m_link, &ControllerLink::connected, &connectLimit, &QTimer::stop);
        connectLimit.start(m_connectTimeoutMs);
    }
    // A signal emitted during open() may already have finished the run; with no loop to quit then,
    // m_done is what keeps exec() from waiting forever.
    m_loop = &loop;
    if (!m_done)
        loop.exec();
    m_loop = nullptr;
    // Disconnected before the close, so nothing that close() emits reaches this object.
    m_link->disconnect(this);
    m_runner->disconnect(this);
    m_link->close();
    return m_outcome;
}

void Sender::cancel()
{
    if (m_done)
        return;
    // With the runner stopped and lines already sent, neither branch applies: the remaining bytes
    // drain and run() reports its usual outcome.
    if (m_runner->isRunning())
        m_runner->cancel();
    else if (m_linesSent == 0)
        finish(CancelledStatus, {}); // still connecting
}

void Sender::finish(int exitStatus, const QString &error)
{
    // The first outcome stands; a later failure or timeout cannot replace it.
    if (m_done)
        return;
    m_done = true;
    m_outcome = {exitStatus, error, m_linesSent};
    if (m_loop)
        m_loop->quit();
}

} // namespace lanvor
