// lanvorw6-tone: the tone's sound through Qt Multimedia, loaded by the window at its first tone.

#include "app/sineoutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

#include <cmath>
#include <memory>

namespace lanvor {

namespace {

// Holds the sink, its buffer and the samples as members, because playback goes on after play() has
// returned.
class MultimediaSineOutput : public SineOutput
{
public:
    bool play(int frequencyHz, int durationMs) override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return false;
        QAudioFormat format;
        format.setSampleRate(44100);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            return false;
        // One channel of 16-bit samples, so two bytes each: 200 ms gives 44100 * 200 / 1000 = 8820
        // samples in 17640 bytes.
        const int count = format.sampleRate() * durationMs / 1000;
        m_samples.resize(count * 2);
        auto *data = reinterpret_cast<qint16 *>(m_samples.data());
        for (int i = 0; i < count; ++i) {
            const double t = double(i) / format.sampleRate();
            // The peak of 12000 stays well inside the 16-bit limit of 32767. At 441 Hz a cycle
            // takes 100 samples, so sample 25 is the first peak.
            data[i] = qint16(12000 * std::sin(2 * M_PI * frequencyHz * t));
        }
        // A new tone cuts off one still sounding: the old sink must stop reading before its buffer
        // is closed and refilled. QBuffer ignores setData() while open.
        if (m_sink)
            m_sink->stop();
        m_buffer.close();
        m_buffer.setData(m_samples);
        m_buffer.open(QIODevice::ReadOnly);
        m_sink = std::make_unique<QAudioSink>(device, format);
        m_sink->start(&m_buffer);
        return true;
    }

private:
    std::unique_ptr<QAudioSink> m_sink;
    QBuffer m_buffer;
    QByteArray m_samples;
};

} // namespace

} // namespace lanvor

// C linkage keeps the name unmangled, so it can be looked up by the string in SineOutputEntry. The
// caller owns the returned object.
extern "C" Q_DECL_EXPORT lanvor::SineOutput *lanvorCreateSineOutput()
{
    return new lanvor::MultimediaSineOutput;
}
