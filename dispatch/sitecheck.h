#pragma once

// Can every bus of a site be reached? Connects to each (up to a limit at once), sends nothing,
// and tells how each attempt ended and how long it took.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

namespace lanvor {

class ControllerLink;

struct BusAddress
{
    QString host;
    quint16 port = 0;
};

struct BusCheck
{
    enum class Result { Reachable, Refused, TimedOut, NotFound, Failed };
    BusAddress bus;
    Result result = Result::Failed;
    qint64 ms = 0; // from the start of the attempt to its end
    QString error; // as the link gives it; empty when reachable
};

// "reachable", "refused", "timed out", "not found", "failed".
QString busCheckResultText(BusCheck::Result result);

class SiteCheck : public QObject
{
    Q_OBJECT
public:
    explicit SiteCheck(QObject *parent = nullptr);

    void setParallel(int buses) { m_parallel = qMax(1, buses); }
    // 0: the operating system's own wait.
    void setConnectTimeout(int ms) { m_timeoutMs = qMax(0, ms); }
    void start(const QList<BusAddress> &buses);

Q_SIGNALS:
    void checked(int index, const lanvor::BusCheck &check);
    void finished();

private:
    void launch();
    void done(int index, ControllerLink *link, BusCheck::Result result, const QString &error);

    QList<BusAddress> m_buses;
    QList<QElapsedTimer> m_clocks;
    QList<bool> m_done;
    int m_next = 0;
    int m_active = 0;
    int m_parallel = 16;
    int m_timeoutMs = 0;
};

} // namespace lanvor
Q_DECLARE_METATYPE(lanvor::BusCheck)
