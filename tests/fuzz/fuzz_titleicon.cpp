// Any file as a title icon. The input is the whole file: the conversion gets what lies from the
// bitmap offset on, and every pixel and segment byte is checked against the file's bytes read
// directly. Some inputs also go through a real file, for the short files and the seek past the end.

#include "protocol/titleicon.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace lanvor;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool sameIcon(const TitleIcon &a, const TitleIcon &b)
{
    return a.TitleIconPixels == b.TitleIconPixels && a.TitleIconSegments == b.TitleIconSegments;
}

// Bottom-up rows of 16 bytes, most significant bit leftmost, a clear bit is a coloured pixel.
int expectedPixel(QByteArrayView block, int row, int column)
{
    const qsizetype index = qsizetype(IconHeight - 1 - row) * (IconWidth / 8) + column / 8;
    const std::uint8_t byte = index < block.size() ? std::uint8_t(block[index]) : 0xFF;
    return (byte >> (7 - column % 8)) & 1 ? 0 : 1;
}

void checkAgainstBytes(const TitleIcon &icon, QByteArrayView block)
{
    for (int row = 0; row < IconHeight; ++row) {
        for (int column = 0; column < IconWidth; ++column) {
            const std::uint8_t pixel = icon.TitleIconPixels[row][column];
            check(pixel <= 1);
            check(pixel == expectedPixel(block, row, column));
        }
    }
    // Segment byte j: segment j / 32, band (j % 32) / 16, column 16 * segment + j % 16; bit l is
    // row 8 * band + l.
    for (int j = 0; j < IconBitmapBytes; ++j) {
        const int segment = j / 32;
        const int band = (j % 32) / 16;
        const int column = 16 * segment + j % 16;
        int expected = 0;
        for (int l = 0; l < 8; ++l)
            expected |= expectedPixel(block, 8 * band + l, column) << l;
        check(icon.TitleIconSegments[j] == expected);
        check(icon.segment(segment)[j % 32] == char(expected));
    }
}

// A fixed file per process, in memory where the system has a memory file system.
QString scratchFile()
{
    static const QTemporaryDir folder(QFileInfo(QStringLiteral("/dev/shm")).isDir()
                                          ? QStringLiteral("/dev/shm/fuzz_titleicon-XXXXXX")
                                          : QDir::tempPath() +
                                                QStringLiteral("/fuzz_titleicon-XXXXXX"));
    check(folder.isValid());
    return folder.filePath(QStringLiteral("icon.ico"));
}

// Cheap and deterministic, so that a saved input replays the same way.
bool throughFile(QByteArrayView file)
{
    std::uint32_t hash = 2166136261u ^ std::uint32_t(file.size());
    for (qsizetype i = 0; i < file.size() && i < 8; ++i)
        hash = (hash ^ std::uint8_t(file[i])) * 16777619u;
    return hash % 8 == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView file(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArrayView block =
        file.size() > IconBitmapOffset ? file.sliced(IconBitmapOffset) : QByteArrayView();

    const TitleIcon icon = convertTitleIcon(block);
    checkAgainstBytes(icon, block);

    // Missing bytes are white, and nothing past the bitmap matters.
    if (block.size() < IconBitmapBytes) {
        QByteArray padded = block.toByteArray();
        padded.append(IconBitmapBytes - block.size(), char(0xFF));
        check(sameIcon(convertTitleIcon(padded), icon));
    } else {
        check(sameIcon(convertTitleIcon(block.first(IconBitmapBytes)), icon));
    }

    if (throughFile(file)) {
        const QString path = scratchFile();
        QFile out(path);
        check(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(out.write(file.data(), file.size()) == file.size());
        out.close();
        const std::optional<TitleIcon> read = readTitleIconFile(path);
        check(read.has_value());
        check(sameIcon(
            *read, convertTitleIcon(block.first(qMin(block.size(), qsizetype(IconReadBlock))))));
    }
    return 0;
}
