#pragma once

// Stands in for the speaker: records every tone and ends it after its duration (or at once).

#include "dispatch/actionrunner.h"

#include <QElapsedTimer>
#include <QList>
#include <QTimer>

class RecordingTone : public lanvor::Tone
{
public:
    struct Played
    {
        int frequencyHz;
        int durationMs;
        qint64 atMs;
    };

    explicit RecordingTone(bool realDuration = false)
        : m_realDuration(realDuration)
    {
        clock.start();
    }

    void play(int frequencyHz, int durationMs, std::function<void()> finished) override
    {
        played.append({frequencyHz, durationMs, clock.elapsed()});
        QTimer::singleShot(m_realDuration ? durationMs : 0, &m_context, std::move(finished));
    }

    QList<Played> played;
    QElapsedTimer clock;

private:
    bool m_realDuration;
    QObject m_context;
};
