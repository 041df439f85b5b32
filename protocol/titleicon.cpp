#include "protocol/titleicon.h"

#include <QFile>
#include <QFileInfo>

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
    if (QFileInfo(path).isDir())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray block;
    if (file.size() > IconBitmapOffset && file.seek(IconBitmapOffset))
        block = file.read(IconReadBlock);
    // A short read ends the block; the rest counts as 0xFF, as past the end of the file.
    return convertTitleIcon(block);
}

} // namespace lanvor
