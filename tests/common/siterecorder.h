#pragma once

// What a site scheduler's run reports, kept for a test to look at: every line with the time it
// was handed to its link, every reader's outcome, and the end.

#include "dispatch/sitescheduler.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTest>

namespace lanvor {

inline QByteArray bytesOf(const QList<ReaderJob> &readers)
{
    QByteArray bytes;
    for (const ReaderJob &reader : readers) {
        for (const PlannedLine &line : reader.plan.lines)
            bytes += line.bytes;
    }
    return bytes;
}

// Everything a run reports, with the time each line was handed to its link.
class Recorder : public QObject
{
public:
    struct Sent
    {
        int bus;
        int reader;
        int line;
        qint64 atNs;
    };

    explicit Recorder(SiteScheduler &scheduler)
    {
        clock.start();
        connect(&scheduler, &SiteScheduler::lineSent, this, [this](int bus, int reader, int line) {
            sent.append({bus, reader, line, clock.nsecsElapsed()});
        });
        connect(&scheduler, &SiteScheduler::readerFinished, this,
                [this](const ReaderOutcome &outcome) { outcomes.append(outcome); });
        connect(&scheduler, &SiteScheduler::finished, this, [this] { done = true; });
    }

    bool waitForEnd(int timeoutMs = 10000)
    {
        return QTest::qWaitFor([this] { return done; }, timeoutMs);
    }
    QList<ReaderOutcome> ofBus(int bus) const
    {
        QList<ReaderOutcome> out;
        for (const ReaderOutcome &outcome : outcomes) {
            if (outcome.bus == bus)
                out.append(outcome);
        }
        return out;
    }
    QList<Sent> sentOnBus(int bus) const
    {
        QList<Sent> out;
        for (const Sent &line : sent) {
            if (line.bus == bus)
                out.append(line);
        }
        return out;
    }

    QElapsedTimer clock;
    QList<Sent> sent;
    QList<ReaderOutcome> outcomes;
    bool done = false;
};

} // namespace lanvor
