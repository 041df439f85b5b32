#include "platform/unixsignals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

using namespace lanvor;

class TestUnixSignals : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void signalsArriveOnTheEventLoopInOrder()
    {
        UnixSignalWatcher watcher({SIGUSR1, SIGUSR2});
        QVERIFY(watcher.isWatching());
        QSignalSpy received(&watcher, &UnixSignalWatcher::received);
        ::raise(SIGUSR1);
        ::raise(SIGUSR2);
        QCOMPARE(received.size(), 0); // nothing runs inside the handler
        QTRY_COMPARE(received.size(), 2);
        QCOMPARE(received[0][0].toInt(), SIGUSR1);
        QCOMPARE(received[1][0].toInt(), SIGUSR2);
    }
};

QTEST_GUILESS_MAIN(TestUnixSignals)
#include "tst_unixsignals.moc"
