#pragma once

// Turns POSIX signals into a Qt signal on the event loop (the self-pipe way), so a SIGTERM or
// SIGINT is handled between events like any other notification, never inside a handler.

#include <QObject>

#include <initializer_list>

class QSocketNotifier;

namespace lanvor {

class UnixSignalWatcher : public QObject
{
    Q_OBJECT
public:
    // One watcher per process. When its pipe cannot be made, nothing is watched and the signals
    // keep their default action.
    explicit UnixSignalWatcher(std::initializer_list<int> signalNumbers, QObject *parent = nullptr);
    ~UnixSignalWatcher() override;

    bool isWatching() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void received(int signalNumber);

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
    QList<int> m_signals;
};

} // namespace lanvor
