#include "protocol/linedecoder.h"

#include "protocol/codepage.h"

#include <QVarLengthArray>

#include <algorithm>
#include <vector>

namespace lanvor {

namespace {

constexpr int ControllerDigits = 2;
constexpr int HighestMode = 2;

// The fixed parts of AddressPrefix, taken from the builder so both sides agree: "RE1-" before the
// controller ID, "J" between the two IDs.
struct PrefixShape
{
    QByteArray lead;
    char joiner = 0;
};

const PrefixShape &prefixShape()
{
    static const PrefixShape shape = [] {
        const QByteArray bare = AddressPrefix(Address{});
        return PrefixShape{bare.chopped(1), bare.back()};
    }();
    return shape;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isUpperHex(char c)
{
    return isDigit(c) || (c >= 'A' && c <= 'F');
}

bool startsAt(QByteArrayView bytes, qsizetype pos, QByteArrayView what)
{
    return bytes.size() - pos >= what.size() && bytes.sliced(pos, what.size()) == what;
}

// Length of the AddressPrefix at pos, or 0. The reader field is one digit or empty; codes start
// with a letter, so the two cannot be confused.
qsizetype prefixAt(QByteArrayView bytes, qsizetype pos)
{
    const PrefixShape &shape = prefixShape();
    if (!startsAt(bytes, pos, shape.lead))
        return 0;
    qsizetype q = pos + shape.lead.size();
    if (bytes.size() - q < ControllerDigits + 1)
        return 0;
    if (!isDigit(bytes[q]) || !isDigit(bytes[q + 1]) || bytes[q + ControllerDigits] != shape.joiner)
        return 0;
    q += ControllerDigits + 1;
    if (q < bytes.size() && isDigit(bytes[q]))
        ++q;
    return q - pos;
}

// The layouts worth trying: a clear command has the bytes of its set command, so only the first
// row of each code and width is kept.
const std::vector<const CommandLayout *> &distinctLayouts()
{
    static const std::vector<const CommandLayout *> rows = [] {
        std::vector<const CommandLayout *> kept;
        for (const CommandLayout &layout : commandLayouts()) {
            const bool seen = std::any_of(kept.begin(), kept.end(), [&](const CommandLayout *k) {
                return qstrcmp(k->code, layout.code) == 0 && k->payloadWidth == layout.payloadWidth;
            });
            if (!seen)
                kept.push_back(&layout);
        }
        return kept;
    }();
    return rows;
}

// Width of the Set Mode payload at pos: "0".."2" or "-1"; 0 when it is neither.
qsizetype modePayloadAt(QByteArrayView bytes, qsizetype pos)
{
    if (startsAt(bytes, pos, "-1"))
        return 2;
    if (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '0' + HighestMode)
        return 1;
    return 0;
}

bool segmentPayloadAt(QByteArrayView bytes, qsizetype pos, qsizetype width)
{
    if (bytes.size() - pos < width)
        return false;
    if (bytes[pos] < '0' || bytes[pos] >= '0' + SegmentCount)
        return false;
    const QByteArrayView digits = bytes.sliced(pos + 1, width - 1);
    return std::all_of(digits.begin(), digits.end(), isUpperHex);
}

struct Match
{
    const CommandLayout *layout = nullptr;
    qsizetype payloadWidth = 0;
    qsizetype length = 0; // code and payload
};

// Every layout that the bytes after a prefix at pos fit, longest first.
QVarLengthArray<Match, 4> matchesAt(QByteArrayView bytes, qsizetype pos)
{
    QVarLengthArray<Match, 4> matches;
    for (const CommandLayout *layout : distinctLayouts()) {
        const QByteArrayView code(layout->code);
        if (!startsAt(bytes, pos, code))
            continue;
        const qsizetype payloadPos = pos + code.size();
        qsizetype width = layout->payloadWidth;
        bool fits = false;
        switch (layout->command) {
        case Command::SetMode:
            width = modePayloadAt(bytes, payloadPos);
            fits = width > 0;
            break;
        case Command::TitleIconSegment:
            fits = segmentPayloadAt(bytes, payloadPos, width);
            break;
        default:
            fits = bytes.size() - payloadPos >= width;
            break;
        }
        if (fits)
            matches.append(Match{layout, width, code.size() + width});
    }
    std::sort(matches.begin(), matches.end(),
              [](const Match &a, const Match &b) { return a.length > b.length; });
    return matches;
}

struct Cost
{
    qsizetype unknownBytes = 0;
    qsizetype lines = 0;
    bool operator<(const Cost &other) const
    {
        return unknownBytes != other.unknownBytes ? unknownBytes < other.unknownBytes
                                                  : lines < other.lines;
    }
};

struct Choice
{
    qsizetype length = 0;
    qsizetype prefix = 0; // 0 for bytes that fit no layout
    Match match;
};

// codePage null: the text is left undecoded.
DecodedLine
decodeKnown(QByteArrayView line, qsizetype prefix, const Match &match, const CodePage *codePage)
{
    DecodedLine decoded;
    decoded.command = match.layout->command;
    decoded.raw = line.toByteArray();
    const qsizetype controllerPos = prefixShape().lead.size();
    decoded.controller = line.sliced(controllerPos, ControllerDigits).toByteArray();
    const qsizetype readerPos = controllerPos + ControllerDigits + 1;
    decoded.reader = line.sliced(readerPos, prefix - readerPos).toByteArray();
    const QByteArrayView payload = line.sliced(line.size() - match.payloadWidth);
    switch (match.layout->command) {
    case Command::SetMode:
        decoded.mode = payload == "-1" ? -1 : payload[0] - '0';
        break;
    case Command::TitleIconSegment:
        decoded.segment = payload[0] - '0';
        decoded.segmentBytes = QByteArray::fromHex(payload.sliced(1).toByteArray());
        break;
    default:
        decoded.textBytes = stripFill(payload).toByteArray();
        if (codePage)
            decoded.text = codePage->decode(decoded.textBytes);
        break;
    }
    return decoded;
}

} // namespace

QByteArrayView stripFill(QByteArrayView payload)
{
    qsizetype end = payload.size();
    while (end > 0 && payload[end - 1] == '\x7f')
        --end;
    return payload.first(end);
}

qsizetype longestCommandLineLength()
{
    static const qsizetype longest = [] {
        qsizetype payload = 0;
        for (const CommandLayout &layout : commandLayouts()) {
            const qsizetype width = layout.command == Command::SetMode ? 2 : layout.payloadWidth;
            payload = std::max<qsizetype>(payload, qstrlen(layout.code) + width);
        }
        // The prefix with its one-digit reader.
        return prefixShape().lead.size() + ControllerDigits + 1 + 1 + payload;
    }();
    return longest;
}

std::optional<DecodedLine> decodeWholeLine(QByteArrayView bytes)
{
    if (bytes.size() > longestCommandLineLength())
        return std::nullopt;
    const qsizetype prefix = prefixAt(bytes, 0);
    if (prefix == 0)
        return std::nullopt;
    // A prefix has one reading, and no two layouts that fit the same bytes have one length.
    for (const Match &match : matchesAt(bytes, prefix)) {
        if (prefix + match.length == bytes.size())
            return decodeKnown(bytes, prefix, match, nullptr);
    }
    return std::nullopt;
}

QList<DecodedLine> decodeBurst(QByteArrayView burst, const CodePage &codePage)
{
    const qsizetype n = burst.size();
    const QByteArray &lead = prefixShape().lead;

    // Where the next line could start after each position: unparsed bytes run up to there.
    std::vector<qsizetype> nextStart(n + 1, n);
    for (qsizetype p = n - 1, upcoming = n; p >= 0; --p) {
        nextStart[p] = upcoming;
        if (startsAt(burst, p, lead))
            upcoming = p;
    }

    // Best split of the bytes from each position to the end, built from the end backwards.
    std::vector<Cost> best(n + 1);
    std::vector<Choice> choice(n + 1);
    for (qsizetype p = n - 1; p >= 0; --p) {
        bool chosen = false;
        if (const qsizetype prefix = prefixAt(burst, p)) {
            for (const Match &match : matchesAt(burst, p + prefix)) {
                const qsizetype length = prefix + match.length;
                const Cost cost{best[p + length].unknownBytes, best[p + length].lines + 1};
                if (!chosen || cost < best[p]) {
                    best[p] = cost;
                    choice[p] = Choice{length, prefix, match};
                    chosen = true;
                }
            }
        }
        const qsizetype q = nextStart[p];
        const Cost unknown{best[q].unknownBytes + (q - p), best[q].lines + 1};
        if (!chosen || unknown < best[p]) {
            best[p] = unknown;
            choice[p] = Choice{q - p, 0, {}};
        }
    }

    QList<DecodedLine> lines;
    for (qsizetype p = 0; p < n;) {
        const Choice &c = choice[p];
        const QByteArrayView bytes = burst.sliced(p, c.length);
        if (c.prefix > 0) {
            lines.append(decodeKnown(bytes, c.prefix, c.match, &codePage));
        } else if (!lines.isEmpty() && !lines.last().isKnown()) {
            lines.last().raw += bytes;
        } else {
            DecodedLine unknown;
            unknown.raw = bytes.toByteArray();
            lines.append(unknown);
        }
        p += c.length;
    }
    return lines;
}

} // namespace lanvor
