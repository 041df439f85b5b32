// Any bytes as the head of a file chosen for the title icon: what kind of file it is and which
// picture format, told from the content alone. Checked: the format is one the readers know, the
// kinds agree with each other, more bytes after a recognised head never change its format (nor
// undo the icon layout), and some inputs go through a real file, where only the first bytes count.

#include "protocol/iconfile.h"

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

// A fixed file per process, in memory where the system has a memory file system.
QString scratchFile()
{
    static const QTemporaryDir folder(QFileInfo(QStringLiteral("/dev/shm")).isDir()
                                          ? QStringLiteral("/dev/shm/fuzz_picturekind-XXXXXX")
                                          : QDir::tempPath() +
                                                QStringLiteral("/fuzz_picturekind-XXXXXX"));
    check(folder.isValid());
    return folder.filePath(QStringLiteral("chosen"));
}

// Cheap and deterministic, so that a saved input replays the same way.
bool throughFile(QByteArrayView bytes)
{
    std::uint32_t hash = 2166136261u ^ std::uint32_t(bytes.size());
    for (qsizetype i = 0; i < bytes.size() && i < 8; ++i)
        hash = (hash ^ std::uint8_t(bytes[i])) * 16777619u;
    return hash % 8 == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray format = pictureFormat(bytes);
    check(format.isEmpty() || format == "png" || format == "gif" || format == "jpeg" ||
          format == "bmp" || format == "ico" || format == "svg");

    const bool iconLayout = isTitleIconFile(bytes);
    const IconFileKind kind = iconFileKind(bytes);
    check(iconLayout == (kind == IconFileKind::TitleIconFile));
    if (iconLayout)
        check(format == "ico");
    else if (kind == IconFileKind::Picture)
        check(!format.isEmpty());
    else // nothing known, or the one-bit icon layout cut short
        check(format.isEmpty() || format == "ico");
    check(kind != IconFileKind::Unreadable);

    // A recognised format stays what it was, whatever follows it.
    if (!format.isEmpty()) {
        for (const QByteArrayView tail :
             {QByteArrayView("\0", 1), QByteArrayView("<svg>"), QByteArrayView("\xFF\xD8\xFF")}) {
            QByteArray longer = bytes.toByteArray();
            longer.append(tail);
            check(pictureFormat(longer) == format);
            // The icon layout may show only once its header is whole, never the other way.
            if (iconLayout)
                check(isTitleIconFile(longer));
        }
    }

    if (throughFile(bytes)) {
        const QString path = scratchFile();
        QFile out(path);
        check(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(out.write(bytes.data(), bytes.size()) == bytes.size());
        out.close();
        const QByteArrayView head = bytes.first(qMin(bytes.size(), IconFileHeadBytes));
        check(iconFileKindOf(path) == iconFileKind(head));
        QFile opened;
        check(openRegularFile(path, opened));
        check(opened.read(IconFileHeadBytes) == head);
    }
    return 0;
}
