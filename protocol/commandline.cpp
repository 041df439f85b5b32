/*
 * Builds the lines for the displays from an address prefix, a command code and a payload. Codes
 * and widths come from one table indexed by command; the text setters share a helper that looks up
 * the row and pads or cuts the text. Nothing here converts characters, so text must arrive already
 * encoded.
 */
#include "protocol/commandline.h"

namespace lanvor {

const QByteArray PadLong(128, '\x7f');
const QByteArray PadShort(16, '\x7f');

QByteArray AddressPrefix(const Address &address)
{
    return QByteArray("RE1-") + address.controller + 'J' + address.reader;
}

const std::array<CommandLayout, 9> &commandLayouts()
{
    // Rows must follow the order of the Command enum, because layoutOf() uses its value as the
    // index. An icon payload is 1 + 2 * 32 = 65 bytes: the segment digit and two hex digits per
    // byte.
    static const std::array<CommandLayout, 9> table{{
        {Command::SetMode, "L", 0},
        {Command::SetTitle, "L1", TitleWidth},
        {Command::ClearTitle, "L1", TitleWidth},
        {Command::SetInstall, "L3", InstallWidth},
        {Command::ClearInstall, "L3", InstallWidth},
        {Command::SetMessage, "L4", MessageWidth},
        {Command::ClearMessage, "L4", MessageWidth},
        {Command::ShowMessage, "H", ShowWidth},
        {Command::TitleIconSegment, "M", 1 + 2 * SegmentBytes},
    }};
    return table;
}

const CommandLayout &layoutOf(Command command)
{
    return commandLayouts()[static_cast<std::size_t>(command)];
}

QByteArray fillText(QByteArrayView text, int width, const QByteArray &fill)
{
    // fill must hold at least width bytes for an empty text to fill the field. At width 16, "AB"
    // plus 16 fill bytes makes 18, cut to "AB" and 14 of fill.
    QByteArray payload = text.toByteArray() + fill;
    payload.truncate(width);
    return payload;
}

namespace {

QByteArray textLine(const Address &address, Command command, QByteArrayView text)
{
    const CommandLayout &layout = layoutOf(command);
    // Fields of 64 and 128 bytes need PadLong; 16 fill bytes could not complete them.
    const QByteArray &fill = layout.payloadWidth > PadShort.size() ? PadLong : PadShort;
    return AddressPrefix(address) + layout.code + fillText(text, layout.payloadWidth, fill);
}

} // namespace

QByteArray setModeLine(const Address &address, int modeIndex)
{
    return AddressPrefix(address) + layoutOf(Command::SetMode).code + QByteArray::number(modeIndex);
}

QByteArray setTitleLine(const Address &address, QByteArrayView text)
{
    return textLine(address, Command::SetTitle, text);
}

QByteArray clearTitleLine(const Address &address)
{
    return AddressPrefix(address) + layoutOf(Command::ClearTitle).code + PadShort;
}

QByteArray setInstallLine(const Address &address, QByteArrayView text)
{
    return textLine(address, Command::SetInstall, text);
}

QByteArray clearInstallLine(const Address &address)
{
    return AddressPrefix(address) + layoutOf(Command::ClearInstall).code + PadShort;
}

QByteArray setMessageLine(const Address &address, QByteArrayView text)
{
    return textLine(address, Command::SetMessage, text);
}

QByteArray clearMessageLine(const Address &address)
{
    return AddressPrefix(address) + layoutOf(Command::ClearMessage).code + PadLong;
}

QByteArray showMessageLine(const Address &address, QByteArrayView text)
{
    return textLine(address, Command::ShowMessage, text);
}

QByteArray titleIconSegmentLine(const Address &address, int segment, QByteArrayView segmentBytes)
{
    // The caller must pass a one-digit segment and 32 bytes to get the table's payload width.
    QByteArray line = AddressPrefix(address) + 'M' + QByteArray::number(segment);
    line += segmentBytes.toByteArray().toHex().toUpper();
    return line;
}

} // namespace lanvor
