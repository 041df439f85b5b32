/*
 * Keeps the latest state of each reader, built up line by line. apply() finds the reader by bus,
 * controller and reader field, then replaces only what the line's command carries. Texts are kept
 * both decoded and as bytes, and decodeTexts() rebuilds the first from the second.
 */
#include "protocol/readermodel.h"

#include "protocol/codepage.h"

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
    const int band = row / BandRows;
    // Segments lie one after another, each holding its bands of eight rows, one byte a column. The
    // lowest bit is the band's top row: row 10 is band 1, bit 2.
    const std::uint8_t byte =
        iconSegments[SegmentBytes * segment + SegmentColumns * band + column % SegmentColumns];
    return (byte >> (row % BandRows)) & 1;
}

std::optional<ReaderKey> ReaderModel::apply(const DecodedLine &line, const QString &listen)
{
    // Returns before m_readers is touched, so an unknown line creates no entry.
    if (!line.isKnown())
        return std::nullopt;
    const ReaderKey key{line.controller, line.reader, listen};
    // The first line for a reader creates its blank state here.
    ReaderState &state = m_readers[key];
    ++state.linesReceived;
    switch (*line.command) {
    case Command::SetMode:
        state.mode = line.mode;
        break;
    case Command::SetTitle:
    case Command::ClearTitle:
        state.title = line.text;
        state.titleBytes = line.textBytes;
        break;
    case Command::SetInstall:
    case Command::ClearInstall:
        state.install = line.text;
        state.installBytes = line.textBytes;
        break;
    case Command::SetMessage:
    case Command::ClearMessage:
        state.message = line.text;
        state.messageBytes = line.textBytes;
        break;
    case Command::ShowMessage:
        state.show = line.text;
        state.showBytes = line.textBytes;
        break;
    case Command::TitleIconSegment:
        // A wrong number or size would copy outside the segment's own bytes. Such a line changes
        // no icon but still counts in linesReceived, and its key is returned.
        if (line.segment >= 0 && line.segment < SegmentCount &&
            line.segmentBytes.size() == SegmentBytes) {
            std::copy(line.segmentBytes.begin(), line.segmentBytes.end(),
                      state.iconSegments.begin() + SegmentBytes * line.segment);
            // Segment 2 sets 0x04; receiving it again leaves the mask as it was.
            state.segmentsReceived |= std::uint8_t(1u << line.segment);
        }
        break;
    }
    return key;
}

void ReaderModel::decodeTexts(const CodePage &codePage)
{
    for (auto &entry : m_readers) {
        ReaderState &state = entry.second;
        // Relies on apply() storing text and bytes together: a text set without its bytes would be
        // lost here.
        state.title = codePage.decode(state.titleBytes);
        state.install = codePage.decode(state.installBytes);
        state.message = codePage.decode(state.messageBytes);
        state.show = codePage.decode(state.showBytes);
    }
}

const ReaderState *ReaderModel::state(const ReaderKey &key) const
{
    // A map's entries stay in place as others are added, so the pointer survives later apply()
    // calls, which may change the state behind it.
    auto it = m_readers.find(key);
    return it == m_readers.end() ? nullptr : &it->second;
}

} // namespace lanvor
