#include "protocol/titleicon.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lanvor {

TitleIcon convertTitleIcon(QByteArrayView block)
{
    IconPixelMatrix pixels{};
    auto byteAt = [&](qsizetype i) -> std::uint8_t {
        return i < block.size() ? static_cast<std::uint8_t>(block[i]) : 0xFF;
    };
    // Rows are stored bottom-up; within a byte the most significant bit is the leftmost pixel.
    for (int k = 0; k < IconHeight; ++k) {
        for (int i = 0; i < IconWidth / 8; ++i) {
            const std::uint8_t bits = byteAt(k * (IconWidth / 8) + i);
            for (int l = 0; l < 8; ++l)
                pixels[IconHeight - 1 - k][8 * i + l] = (bits & (0x80 >> l)) ? 0 : 1;
        }
    }
    return titleIconFromPixels(pixels);
}

bool isBlankTitleIcon(const TitleIcon &icon)
{
    const std::uint8_t first = icon.TitleIconPixels[0][0];
    for (const auto &row : icon.TitleIconPixels) {
        for (std::uint8_t pixel : row) {
            if (pixel != first)
                return false;
        }
    }
    return true;
}

TitleIcon titleIconFromPixels(const IconPixelMatrix &pixels)
{
    TitleIcon icon;
    icon.TitleIconPixels = pixels;
    for (int s = 0; s < 8; ++s) {
        for (int b = 0; b < 2; ++b) {
            for (int c = 0; c < 16; ++c) {
                std::uint8_t packed = 0;
                for (int l = 0; l < 8; ++l) {
                    if (icon.TitleIconPixels[8 * b + l][16 * s + c])
                        packed |= std::uint8_t(1u << l);
                }
                icon.TitleIconSegments[32 * s + 16 * b + c] = packed;
            }
        }
    }
    return icon;
}

QByteArray titleIconFile(const TitleIcon &icon)
{
    QByteArray file;
    file.reserve(TitleIconFileSize);
    auto put16 = [&file](quint16 value) {
        file += char(value & 0xFF);
        file += char(value >> 8);
    };
    auto put32 = [&](quint32 value) {
        put16(quint16(value & 0xFFFF));
        put16(quint16(value >> 16));
    };
    const quint32 imageBytes = 40 + 8 + 2 * IconBitmapBytes;
    // Icon directory and its one entry: 128 x 16, 2 colours, 1 plane, 1 bit, image at 22.
    put16(0);
    put16(1);
    put16(1);
    file += char(IconWidth);
    file += char(IconHeight);
    file += char(2);
    file += char(0);
    put16(1);
    put16(1);
    put32(imageBytes);
    put32(22);
    // Bitmap information header: colour bitmap and mask stacked, hence twice the height.
    put32(40);
    put32(IconWidth);
    put32(2 * IconHeight);
    put16(1);
    put16(1);
    put32(0);
    put32(2 * IconBitmapBytes);
    put32(0);
    put32(0);
    put32(2);
    put32(0);
    // Palette, blue-green-red-reserved: index 0 black, index 1 white.
    put32(0x00000000);
    put32(0x00FFFFFF);
    // Colour bitmap, bottom row first, leftmost pixel in the most significant bit.
    for (int k = 0; k < IconHeight; ++k) {
        const auto &row = icon.TitleIconPixels[IconHeight - 1 - k];
        for (int i = 0; i < IconWidth / 8; ++i) {
            std::uint8_t bits = 0;
            for (int l = 0; l < 8; ++l) {
                if (!row[8 * i + l])
                    bits |= std::uint8_t(0x80 >> l);
            }
            file += char(bits);
        }
    }
    file += QByteArray(IconBitmapBytes, '\0');
    return file;
}

std::optional<TitleIcon> readTitleIconFile(const QString &path)
{
    // Regular files only: opening a FIFO or a device must neither block nor read endlessly.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status = {};
    QFile file;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray block;
    if (file.size() > IconBitmapOffset && file.seek(IconBitmapOffset))
        block = file.read(IconReadBlock);
    // A short read ends the block; the rest counts as 0xFF, as past the end of the file.
    return convertTitleIcon(block);
}

} // namespace lanvor
