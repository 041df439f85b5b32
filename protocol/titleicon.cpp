#include "protocol/titleicon.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lanvor {

TitleIcon convertTitleIcon(QByteArrayView block)
{
    TitleIcon icon;
    auto byteAt = [&](qsizetype i) -> std::uint8_t {
        return i < block.size() ? static_cast<std::uint8_t>(block[i]) : 0xFF;
    };
    // Rows are stored bottom-up; within a byte the most significant bit is the leftmost pixel.
    for (int k = 0; k < IconHeight; ++k) {
        for (int i = 0; i < IconWidth / 8; ++i) {
            const std::uint8_t bits = byteAt(k * (IconWidth / 8) + i);
            for (int l = 0; l < 8; ++l)
                icon.TitleIconPixels[IconHeight - 1 - k][8 * i + l] = (bits & (0x80 >> l)) ? 0 : 1;
        }
    }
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
