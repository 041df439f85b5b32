// How fast the simulator cuts and decodes what a busy sender writes, measured against merely
// copying the same bursts into fresh buffers (what the server does with them before decoding).
// Prints: sim-decode  <lines/s>  <copy MB/s>  ratio <decode time / copy time>

#include "../report.h"

#include "protocol/codepage.h"
#include "protocol/commandline.h"
#include "protocol/linedecoder.h"
#include "protocol/titleicon.h"

#include <QElapsedTimer>
#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

using namespace lanvor;

namespace {

// A session as the utility and lanvorw6ctl produce it: every action of every reader of a hundred
// controllers, mostly one line per burst, now and then two lines that arrived together.
QList<QByteArray> recordedSession(const CodePage &codePage)
{
    // The fixed seed gives the same bitmap and the same bursts on every run, so results can be
    // compared.
    QRandomGenerator random(7);
    QByteArray bitmap(IconBitmapBytes, Qt::Uninitialized);
    for (char &byte : bitmap)
        byte = char(random.bounded(256));
    const TitleIcon icon = convertTitleIcon(bitmap);
    const QByteArray chinese = codePage.encode(QStringLiteral("欢迎光临，请刷卡"));

    QList<QByteArray> lines;
    for (int controller = 0; controller < 100; ++controller) {
        // Reader numbers run from 0 to 8, nine for each controller. Every address gets ten lines
        // plus one per icon segment.
        for (int reader = 0; reader <= 8; ++reader) {
            // Controller numbers are padded to two digits: 7 becomes "07", 42 stays as it is.
            const Address address{QByteArray::number(controller).rightJustified(2, '0'),
                                  QByteArray::number(reader)};
            lines << setTitleLine(address, "ORVEN") << setModeLine(address, 1)
                  << setInstallLine(address, "Office") << setMessageLine(address, "Welcome")
                  << setMessageLine(address, chinese) << showMessageLine(address, "Hello")
                  << clearTitleLine(address) << setModeLine(address, 2);
            for (int s = 0; s < SegmentCount; ++s)
                lines << titleIconSegmentLine(address, s, icon.segment(s));
            lines << clearMessageLine(address) << clearInstallLine(address);
        }
    }
    QList<QByteArray> bursts;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // About one line in ten is joined with its successor, and the extra step of i keeps that
        // successor from being sent twice. The last line has none to join and goes alone.
        if (i + 1 < lines.size() && random.bounded(10) == 0) {
            bursts << lines.at(i) + lines.at(i + 1);
            ++i;
        } else {
            bursts << lines.at(i);
        }
    }
    return bursts;
}

} // namespace

int main()
{
    const CodePage codePage(QStringLiteral("CP936"));
    const QList<QByteArray> bursts = recordedSession(codePage);
    qint64 bytes = 0;
    for (const QByteArray &burst : bursts)
        bytes += burst.size();

    constexpr int Rounds = 5;
    // Starting at the largest value lets the first round set the best time. The minimum over the
    // rounds leaves out those slowed by other work on the machine.
    qint64 bestDecodeNs = std::numeric_limits<qint64>::max();
    qint64 bestCopyNs = std::numeric_limits<qint64>::max();
    qint64 lines = 0;
    // Being volatile, it forces the copied sums to be computed, so the compiler cannot drop the
    // copy loop as unused.
    volatile qint64 sink = 0;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        qint64 copied = 0;
        for (const QByteArray &burst : bursts) {
            // Building from pointer and size copies the bytes; a plain QByteArray copy would share
            // the burst's buffer and measure almost nothing. Bursts hold at least one line, which
            // back() relies on.
            const QByteArray copy(burst.constData(), burst.size());
            copied += copy.size() + copy.back();
        }
        bestCopyNs = std::min(bestCopyNs, clock.nsecsElapsed());
        sink = sink + copied;

        clock.restart();
        qint64 decoded = 0;
        for (const QByteArray &burst : bursts)
            decoded += decodeBurst(burst, codePage).size();
        bestDecodeNs = std::min(bestDecodeNs, clock.nsecsElapsed());
        // The bursts are the same in every round, so the last round's count serves for the rate.
        lines = decoded;
    }

    const double linesPerSecond = double(lines) * 1e9 / double(bestDecodeNs);
    // Bytes per nanosecond times 1000 is megabytes per second: 2,000,000 bytes in 1,000,000 ns
    // give 2000 MB/s.
    const double copyMBPerSecond = double(bytes) * 1e3 / double(bestCopyNs);
    std::printf("sim-decode  %.0f lines/s  %.1f copy MB/s  ratio %.1f  (%lld lines, %lld bytes, "
                "%lld bursts, best of %d)\n",
                linesPerSecond, copyMBPerSecond, double(bestDecodeNs) / double(bestCopyNs),
                static_cast<long long>(lines), static_cast<long long>(bytes),
                static_cast<long long>(bursts.size()), Rounds);
    char measured[64];
    char baseline[64];
    std::snprintf(measured, sizeof measured, "%.0f lines/s", linesPerSecond);
    std::snprintf(baseline, sizeof baseline, "copy %.0f MB/s", copyMBPerSecond);
    reportRow("simulator decode time (vs plain copy)", measured, baseline,
              double(bestDecodeNs) / double(bestCopyNs), "-");
    return sink == 0 ? 1 : 0;
}
