/*
 * Tries to connect to each bus and reports by index how the attempt ended and how long it took.
 * start() resets the shared counters and lists, and launch() opens links up to the parallel limit.
 * Connecting, failing and timing out all end in done(), which frees the slot, emits checked() and
 * calls launch() again for the next bus.
 */
#include "dispatch/sitecheck.h"

#include "link/controllerlink.h"
#include "link/socketerrors.h"

#include <QTimer>

namespace lanvor {

QString busCheckResultText(BusCheck::Result result)
{
    switch (result) {
    case BusCheck::Result::Reachable:
        return QStringLiteral("reachable");
    case BusCheck::Result::Refused:
        return QStringLiteral("refused");
    case BusCheck::Result::TimedOut:
        return QStringLiteral("timed out");
    case BusCheck::Result::NotFound:
        return QStringLiteral("not found");
    case BusCheck::Result::Failed:
        break;
    }
    return QStringLiteral("failed");
}

SiteCheck::SiteCheck(QObject *parent)
    : QObject(parent)
{
    // Lets checked() carry a BusCheck over a queued connection.
    qRegisterMetaType<BusCheck>();
}

void SiteCheck::start(const QList<BusAddress> &buses)
{
    m_buses = buses;
    m_clocks = QList<QElapsedTimer>(buses.size());
    m_done = QList<bool>(buses.size(), false);
    m_next = 0;
    m_active = 0;
    launch();
}

void SiteCheck::launch()
{
    while (m_active < m_parallel && m_next < m_buses.size()) {
        const int index = m_next++;
        ++m_active;
        auto *link = new ControllerLink(this);
        m_clocks[index].start();
        connect(link, &ControllerLink::connected, this,
                [this, index, link] { done(index, link, BusCheck::Result::Reachable, {}); });
        connect(link, &ControllerLink::failed, this, [this, index, link](const QString &error) {
            BusCheck::Result result = BusCheck::Result::Failed;
            // An error text without a number gives 0 here and stays Failed.
            switch (socketErrorNumber(error).value_or(0)) {
            case SocketError::ConnectionRefused:
                result = BusCheck::Result::Refused;
                break;
            case SocketError::TimedOut:
                result = BusCheck::Result::TimedOut;
                break;
            case SocketError::HostNotFound:
            case SocketError::TryAgain:
                result = BusCheck::Result::NotFound;
                break;
            default:
                break;
            }
            done(index, link, result, error);
        });
        if (m_timeoutMs > 0) {
            // The link is the timer's context, so the callback is dropped once the link is
            // deleted.
            QTimer::singleShot(m_timeoutMs, link, [this, index, link] {
                done(index, link, BusCheck::Result::TimedOut,
                     asyncSocketErrorText(SocketError::TimedOut));
            });
        }
        const QString immediate = link->open(m_buses[index].host, m_buses[index].port);
        if (!immediate.isEmpty()) {
            // After the caller's loop, so every result arrives the same way.
            QTimer::singleShot(0, link, [this, index, link, immediate] {
                done(index, link, BusCheck::Result::Failed, immediate);
            });
        }
    }
    // Queued, so that even an empty list reports finished() only after start() has returned.
    if (m_active == 0 && m_next >= m_buses.size())
        QMetaObject::invokeMethod(this, &SiteCheck::finished, Qt::QueuedConnection);
}

void SiteCheck::done(int index, ControllerLink *link, BusCheck::Result result, const QString &error)
{
    // The first outcome counts; the link, and with it its timer, goes.
    if (m_done[index])
        return;
    m_done[index] = true;
    // Disconnecting first keeps close() from reporting back into done(). The deletion is deferred
    // because done() may be running inside one of the link's own signals.
    link->disconnect(this);
    link->close();
    link->deleteLater();
    BusCheck check{m_buses[index], result, m_clocks[index].elapsed(), error};
    // The slot must be given back before launch() runs, or at the limit no further bus would be
    // started.
    --m_active;
    Q_EMIT checked(index, check);
    launch();
}

} // namespace lanvor
