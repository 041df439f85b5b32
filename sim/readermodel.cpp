/*
 * Keeps what each reader would display, built up one decoded line at a time. apply() finds or
 * creates the state for the line's controller and reader and overwrites just the part its command
 * addresses. state() looks that up afterwards, and iconPixel() reads single pixels from the icon
 * bytes apply() copied in.
 */
#include "sim/readermodel.h"

#include <algorithm>

namespace lanvor {

namespace {
constexpr int SegmentColumns = IconWidth / SegmentCount;
constexpr int BandRows = 8;
} // namespace

QString ReaderKey::text() const
{
    return QString::fromLatin1(controller) + QLatin1Char('/') +
           (reader.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(reader));
}

bool ReaderState::iconPixel(int row, int column) const
{
    if (row < 0 || row >= IconHeight || column < 0 || column >= IconWidth)
        return false;
    const int segment = column / SegmentColumns;
    // Each byte is a column of eight pixels, lowest bit on top: row 10 is band 1, bit 2. Bytes run
    // left to right within a band, band after band, segment after segment.
    const int band = row / BandRows;
    const std::uint8_t byte =
        iconSegments[SegmentBytes * segment + SegmentColumns * band + column % SegmentColumns];
    return (byte >> (row % BandRows)) & 1;
}

std::optional<ReaderKey> ReaderModel::apply(const DecodedLine &line)
{
    if (!line.isKnown())
        return std::nullopt;
    const ReaderKey key{line.controller, line.reader};
    ReaderState &state = m_readers[key];
    ++state.linesReceived;
    switch (*line.command) {
    case Command::SetMode:
        state.mode = line.mode;
        break;
    case Command::SetTitle:
    case Command::ClearTitle:
        state.title = line.text;
        break;
    case Command::SetInstall:
    case Command::ClearInstall:
        state.install = line.text;
        break;
    case Command::SetMessage:
    case Command::ClearMessage:
        state.message = line.text;
        break;
    case Command::ShowMessage:
        state.show = line.text;
        break;
    case Command::TitleIconSegment:
        // A bad index or an overlong segment would write outside its place, so such a line leaves
        // the icon alone; it is still counted and its key returned.
        if (line.segment >= 0 && line.segment < SegmentCount &&
            line.segmentBytes.size() == SegmentBytes) {
            std::copy(line.segmentBytes.begin(), line.segmentBytes.end(),
                      state.iconSegments.begin() + SegmentBytes * line.segment);
            state.segmentsReceived |= std::uint8_t(1u << line.segment);
        }
        break;
    }
    return key;
}

const ReaderState *ReaderModel::state(const ReaderKey &key) const
{
    auto it = m_readers.find(key);
    return it == m_readers.end() ? nullptr : &it->second;
}

} // namespace lanvor
