#pragma once

// The 128 x 16 monochrome title icon: read from the colour bitmap of a one-image .ico file and
// packed into the eight 32-byte segments that the segment lines carry.

#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace lanvor {

inline constexpr int IconWidth = 128;
inline constexpr int IconHeight = 16;
inline constexpr qint64 IconBitmapOffset = 70;
inline constexpr int IconReadBlock = 1024; // bytes read from the offset; only 256 are used
inline constexpr int IconBitmapBytes = 256;

// Row 0 at the top, column 0 at the left; 1 where the pixel has colour index 0 (black).
using IconPixelMatrix = std::array<std::array<std::uint8_t, IconWidth>, IconHeight>;

struct TitleIcon
{
    IconPixelMatrix TitleIconPixels{};
    // Segment s is bytes 32s..32s+31: 16 column bytes of rows 0-7, then 16 of rows 8-15, with
    // the least significant bit the topmost pixel of the band.
    std::array<std::uint8_t, 256> TitleIconSegments{};

    QByteArrayView segment(int s) const
    {
        return QByteArrayView(reinterpret_cast<const char *>(TitleIconSegments.data()) + 32 * s,
                              32);
    }
};

// block holds the bytes from offset 70 on; what it lacks counts as 0xFF (white).
TitleIcon convertTitleIcon(QByteArrayView block);

// The icon of a pixel matrix, packed into its segments.
TitleIcon titleIconFromPixels(const IconPixelMatrix &pixels);

// True when every pixel has one colour (all white or all black): the reader would show nothing
// of the picture, which usually means a wrong threshold or a picture that needs Invert.
bool isBlankTitleIcon(const TitleIcon &icon);

inline constexpr int TitleIconFileSize = 582;

// The one-bit 128 x 16 icon file that readTitleIconFile reads back to the same pixels: one
// image, palette black then white, the colour bitmap at offset 70 and an all-opaque mask.
QByteArray titleIconFile(const TitleIcon &icon);

// Reads 1024 bytes from offset 70 of the file, each byte past the end as 0xFF.
// nullopt when the file cannot be opened (missing, a folder, no rights).
std::optional<TitleIcon> readTitleIconFile(const QString &path);

} // namespace lanvor
