// Any bytes as a raster picture (PNG, GIF, JPEG, BMP, icon), read as the title icon reads it.
// Checked: a read either gives a picture or says why, and reading the same bytes again, after
// memory of another content has been freed where the new image may land, gives the same
// picture: nothing depends on what the memory held, which is what a picture cut short would
// show. SVG is left out: drawing it takes a whole GUI application.

#include "protocol/iconfile.h"
#include "protocol/picture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>

#include <cstdint>
#include <cstdlib>

using namespace lanvor;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

PictureRead readBytes(const QByteArray &bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    check(buffer.open(QIODevice::ReadOnly));
    return readPicture(buffer);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The image plugins are found through the application; small images keep each run quick.
    static QCoreApplication app(*argc, *argv);
    QImageReader::setAllocationLimit(16);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray format = pictureFormat(bytes.left(IconFileHeadBytes));
    if (format.isEmpty() || format == "svg")
        return 0;
    const PictureRead first = readBytes(bytes);
    check(first.image.isNull() != first.error.isEmpty());
    if (first.image.isNull())
        return 0;
    // Freed images of another content, where the next one may be placed.
    for (int fill : {0x00, 0xA5, 0xFF}) {
        QImage scribble(first.image.size(), first.image.format());
        if (!scribble.isNull())
            scribble.fill(uint(fill * 0x01010101u));
    }
    const PictureRead second = readBytes(bytes);
    check(second.error == first.error);
    // Compared as the conversion takes them: QImage's own comparison of indexed images looks up
    // pixels beyond a short colour table, which is its own reading of stray memory.
    check(second.image.convertToFormat(QImage::Format_ARGB32) ==
          first.image.convertToFormat(QImage::Format_ARGB32));
    return 0;
}
