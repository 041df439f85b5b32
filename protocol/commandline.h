#pragma once

// Command lines for the reader displays. A line is AddressPrefix + code + a fixed-width payload,
// with nothing after it: the link hands each line over in one piece and the controller tells
// lines apart by the pauses between them.

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <optional>

namespace lanvor {

// Fill constants: every byte 0x7F (DEL).
extern const QByteArray PadLong;  // 128 bytes
extern const QByteArray PadShort; // 16 bytes

// The two IDs exactly as the lists show them ("00".."99", "0".."8"); an empty text stands for
// a list without a selection and simply contributes nothing.
struct Address
{
    QByteArray controller;
    QByteArray reader;
};

QByteArray AddressPrefix(const Address &address);

enum class Command {
    SetMode,
    SetTitle,
    ClearTitle,
    SetInstall,
    ClearInstall,
    SetMessage,
    ClearMessage,
    ShowMessage,
    TitleIconSegment,
};

// One row per command: the code and the payload width in bytes. Building and decoding share it.
struct CommandLayout
{
    Command command;
    const char *code;
    int payloadWidth; // 0 for Set Mode (variable: "0".."2" or "-1")
};

const std::array<CommandLayout, 9> &commandLayouts();
const CommandLayout &layoutOf(Command command);

inline constexpr int TitleWidth = 16;
inline constexpr int InstallWidth = 16;
inline constexpr int MessageWidth = 128;
inline constexpr int ShowWidth = 64;
inline constexpr int SegmentCount = 8;
inline constexpr int SegmentBytes = 32;

// text + fill, cut to width bytes. A double-byte character may be cut in half, as on the wire.
QByteArray fillText(QByteArrayView text, int width, const QByteArray &fill);

QByteArray setModeLine(const Address &address, int modeIndex);
QByteArray setTitleLine(const Address &address, QByteArrayView text);
QByteArray clearTitleLine(const Address &address);
QByteArray setInstallLine(const Address &address, QByteArrayView text);
QByteArray clearInstallLine(const Address &address);
QByteArray setMessageLine(const Address &address, QByteArrayView text);
QByteArray clearMessageLine(const Address &address);
QByteArray showMessageLine(const Address &address, QByteArrayView text);
// "M%d" then the 32 segment bytes as "%02X" each.
QByteArray titleIconSegmentLine(const Address &address, int segment, QByteArrayView segmentBytes);

} // namespace lanvor
