// lanvorw6ctl told to stop while a controller keeps it waiting: the run still ends in bounded
// time, and its report counts as set only what the controller acknowledged.

#include "../common/senderprocess.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int MessageLineBytes = 138;

// Accepts one connection and never reads from it, through the smallest window the system
// allows: after a few hundred bytes, nothing more is acknowledged.
class SilentController
{
public:
    SilentController()
    {
        m_listening = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int smallest = 1;
        const int segment = 536;
        ::setsockopt(m_listening, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
        ::setsockopt(m_listening, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listening, reinterpret_cast<sockaddr *>(&address), length) == 0 &&
            ::listen(m_listening, 1) == 0 &&
            ::getsockname(m_listening, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~SilentController()
    {
        for (int fd : {m_listening, m_peer}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    quint16 port() const { return m_port; }

    bool waitForPeer(int timeoutMs)
    {
        return QTest::qWaitFor(
            [this] {
                if (m_peer < 0)
                    m_peer = ::accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC);
                return m_peer >= 0;
            },
            timeoutMs);
    }
    // The sender's end of the connection, on the same loopback address.
    quint16 senderPort() const
    {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getpeername(m_peer, reinterpret_cast<sockaddr *>(&address), &length);
        return ntohs(address.sin_port);
    }
    // What arrived and was acknowledged; kept when the sender resets the connection.
    int received() const
    {
        int unread = -1;
        ::ioctl(m_peer, FIONREAD, &unread);
        return unread;
    }

private:
    int m_listening = -1;
    int m_peer = -1;
    quint16 m_port = 0;
};

// Bytes the socket from local port `from` to port `to` holds that its peer has not
// acknowledged, from the system's table of TCP sockets (as ss shows them); -1 when not found.
qint64 unacknowledgedBytes(quint16 from, quint16 to)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray local = ':' + QByteArray::number(from, 16).toUpper().rightJustified(4, '0');
    const QByteArray remote = ':' + QByteArray::number(to, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray &row : table.readAll().split('\n')) {
        const QList<QByteArray> fields = row.simplified().split(' ');
        if (fields.size() > 4 && fields[1].endsWith(local) && fields[2].endsWith(remote))
            return fields[4].split(':').first().toLongLong(nullptr, 16);
    }
    return -1;
}

} // namespace

class TestCliSignals : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The designed bound: a first SIGTERM ends the run within 2 s, though the controller never
    // acknowledges the line in flight; the reader of that line is not reported set.
    void aFirstSignalEndsARunThatWaitsForTheController()
    {
        SilentController controller;
        QVERIFY(controller.port() != 0);
        QTemporaryDir dir;
        const QString report = dir.filePath("run.jsonl");
        QProcess process;
        prepareSender(process);
        process.setArguments({"--to",
                              QStringLiteral("127.0.0.1:%1/01-09/0-8").arg(controller.port()),
                              "--report", report, "message", "Hi"});
        process.start();
        QVERIFY(process.waitForStarted());
        QVERIFY(controller.waitForPeer(10000));
        const quint16 sender = controller.senderPort();
        // Readers go until the window is full; then a line waits in the sender's system.
        QVERIFY(QTest::qWaitFor([&] { return unacknowledgedBytes(sender, controller.port()) > 0; },
                                60000));
        QCOMPARE(process.state(), QProcess::Running);
        QElapsedTimer ending;
        ending.start();
        process.terminate();
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000));
        const qint64 endedMs = ending.elapsed();
        QVERIFY2(endedMs < 2000, qPrintable(QString::number(endedMs)));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 128 + SIGTERM);

        QFile lines(report);
        QVERIFY(lines.open(QIODevice::ReadOnly));
        int reported = 0;
        int set = 0;
        for (const QByteArray &line : lines.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            ++reported;
            set += QJsonDocument::fromJson(line).object().value("ok").toBool() ? 1 : 0;
        }
        QCOMPARE(reported, 81);
        QVERIFY(set > 0);
        // Every reader set had its whole line arrive; the one cut short is not among them.
        QVERIFY2(
            set * MessageLineBytes <= controller.received(),
            qPrintable(
                QStringLiteral("%1 set, %2 bytes arrived").arg(set).arg(controller.received())));
    }
};

QTEST_GUILESS_MAIN(TestCliSignals)
#include "tst_clisignals.moc"
