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

    // Once the watcher goes, its signals take their default action again: a later SIGTERM ends
    // the process instead of writing into a pipe nobody reads.
    void signalsGoBackToTheirDefaultWhenTheWatcherGoes()
    {
        auto handlerOf = [](int number) {
            struct sigaction current = {};
            ::sigaction(number, nullptr, &current);
            return current.sa_handler;
        };
        QVERIFY(handlerOf(SIGUSR1) == SIG_DFL);
        {
            UnixSignalWatcher watcher({SIGUSR1, SIGUSR2});
            QVERIFY(watcher.isWatching());
            QVERIFY(handlerOf(SIGUSR1) != SIG_DFL);
            QVERIFY(handlerOf(SIGUSR2) != SIG_DFL);
        }
        QVERIFY(handlerOf(SIGUSR1) == SIG_DFL);
        QVERIFY(handlerOf(SIGUSR2) == SIG_DFL);
    }
};

QTEST_GUILESS_MAIN(TestUnixSignals)
#include "tst_unixsignals.moc"
