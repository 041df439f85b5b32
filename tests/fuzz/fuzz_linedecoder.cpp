// Random bursts into the line decoder. Besides surviving them, the decoder must account for every
// byte, and every line it calls known must be exactly what the builders make of its fields.

#include "protocol/codepage.h"
#include "protocol/commandline.h"
#include "protocol/linedecoder.h"

#include <cstdint>
#include <cstdlib>

using namespace lanvor;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

QByteArray rebuild(const DecodedLine &line)
{
    const Address address{line.controller, line.reader};
    const QByteArray prefix = AddressPrefix(address);
    switch (*line.command) {
    case Command::SetMode:
        return setModeLine(address, line.mode);
    case Command::TitleIconSegment:
        return titleIconSegmentLine(address, line.segment, line.segmentBytes);
    default: {
        // The text went through the code page, which need not give the same bytes back: check the
        // layout and that the payload is its own unfilled bytes plus fill.
        const CommandLayout &layout = layoutOf(*line.command);
        const QByteArray head = prefix + layout.code;
        check(line.raw.startsWith(head));
        const QByteArrayView payload = QByteArrayView(line.raw).sliced(head.size());
        check(payload.size() == layout.payloadWidth);
        const QByteArray &fill = layout.payloadWidth > PadShort.size() ? PadLong : PadShort;
        check(fillText(stripFill(payload), layout.payloadWidth, fill) == payload);
        return line.raw;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A double-byte code page, so that texts cut in the middle of a character are exercised.
    static const CodePage codePage(QStringLiteral("CP936"));
    const QByteArrayView burst(reinterpret_cast<const char *>(data), qsizetype(size));

    const QList<DecodedLine> lines = decodeBurst(burst, codePage);

    QByteArray joined;
    bool previousUnknown = false;
    for (const DecodedLine &line : lines) {
        check(!line.raw.isEmpty());
        joined += line.raw;
        if (!line.isKnown()) {
            check(!previousUnknown); // neighbouring stray bytes are one unknown line
            previousUnknown = true;
            continue;
        }
        previousUnknown = false;
        check(line.controller.size() == 2 && line.reader.size() <= 1);
        check(rebuild(line) == line.raw);
    }
    check(joined == burst);
    return 0;
}
