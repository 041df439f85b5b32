#pragma once

// What every reader shows, built from the lines it was sent: the simulator's readers, and a
// site's readers as the record of what each was last sent says. Plain data: windows draw it,
// the tests read it.

#include "protocol/linedecoder.h"
#include "protocol/titleicon.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>

namespace lanvor {

class CodePage;

struct ReaderKey
{
    QByteArray controller;
    QByteArray reader; // empty when the sender had no reader selected
    // The simulator's listening address ("127.0.0.2:5001") the lines came in on: each bus has
    // its own controller 01. Empty where there is one bus only.
    QString listen = {};

    // By bus first, so a bus's readers stay together.
    bool operator<(const ReaderKey &other) const
    {
        return std::tie(listen, controller, reader) <
               std::tie(other.listen, other.controller, other.reader);
    }
    bool operator==(const ReaderKey &other) const = default;
    QString text() const;
};

struct ReaderState
{
    std::optional<int> mode; // unset until a Set Mode line arrives
    QString title;
    QString install;
    QString message;
    QString show;
    // The four texts as sent, so that they can be read again in another code page.
    QByteArray titleBytes;
    QByteArray installBytes;
    QByteArray messageBytes;
    QByteArray showBytes;
    // As the segment lines carry them; each segment replaces its own 32 bytes only.
    std::array<std::uint8_t, SegmentCount * SegmentBytes> iconSegments{};
    std::uint8_t segmentsReceived = 0; // bit s for segment s
    int linesReceived = 0;

    // Row 0 at the top, column 0 at the left: true where the icon has a dark pixel.
    bool iconPixel(int row, int column) const;
};

class ReaderModel
{
public:
    // Applies a decoded line to its reader on the bus at listen and returns that reader; nullopt
    // for an unknown line, which belongs to no reader.
    std::optional<ReaderKey> apply(const DecodedLine &line, const QString &listen = {});
    // Reads every reader's texts again from their bytes, as codePage has them.
    void decodeTexts(const CodePage &codePage);

    const ReaderState *state(const ReaderKey &key) const;
    const std::map<ReaderKey, ReaderState> &readers() const { return m_readers; }

private:
    // Bounded by the address format: 100 controllers times 11 reader fields on each bus.
    std::map<ReaderKey, ReaderState> m_readers;
};

} // namespace lanvor
