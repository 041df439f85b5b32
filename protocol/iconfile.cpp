#include "protocol/iconfile.h"

#include "protocol/titleicon.h"

#include <QFile>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lanvor {

namespace {

quint16 at16(QByteArrayView head, qsizetype offset)
{
    return qFromLittleEndian<quint16>(head.data() + offset);
}

quint32 at32(QByteArrayView head, qsizetype offset)
{
    return qFromLittleEndian<quint32>(head.data() + offset);
}

bool isIconDirectory(QByteArrayView head)
{
    return head.size() >= 6 && at16(head, 0) == 0 && at16(head, 2) == 1 && at16(head, 4) >= 1;
}

// XML whose first element is <svg>, after an optional byte order mark, declaration, comments
// or doctype.
bool isSvg(QByteArrayView head)
{
    if (head.startsWith("\xEF\xBB\xBF"))
        head = head.sliced(3);
    qsizetype i = 0;
    while (i < head.size() && QChar::isSpace(uchar(head[i])))
        ++i;
    if (i >= head.size() || head[i] != '<')
        return false;
    for (qsizetype at = head.indexOf("<svg", i); at >= 0; at = head.indexOf("<svg", at + 1)) {
        if (at + 4 >= head.size())
            return false;
        const char next = head[at + 4];
        if (next == '>' || next == '/' || QChar::isSpace(uchar(next)))
            return true;
    }
    return false;
}

// One directory entry of 128 x 16 whose image starts right after it, with a plain
// (uncompressed) one-bit bitmap twice as high as the icon (colour bitmap and mask) after a
// table of two colours, so that the colour bitmap lies at offset 70.
bool hasTitleIconHeader(QByteArrayView head)
{
    return head.size() >= 62 && isIconDirectory(head) && at16(head, 4) == 1 &&
           uchar(head[6]) == IconWidth && uchar(head[7]) == IconHeight && at32(head, 18) == 22 &&
           at32(head, 22) == 40 && at32(head, 26) == quint32(IconWidth) &&
           at32(head, 30) == quint32(2 * IconHeight) && at16(head, 36) == 1 &&
           at32(head, 38) == 0 && (at32(head, 54) == 0 || at32(head, 54) == 2);
}

} // namespace

QByteArray pictureFormat(QByteArrayView head)
{
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return "png";
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return "gif";
    if (head.startsWith("\xFF\xD8\xFF"))
        return "jpeg";
    if (head.startsWith("BM"))
        return "bmp";
    if (isIconDirectory(head))
        return "ico";
    if (isSvg(head))
        return "svg";
    return {};
}

bool isTitleIconFile(QByteArrayView head, qint64 fileSize)
{
    if (fileSize < 0)
        fileSize = head.size();
    // Whole: what the directory entry and the bitmap header promise is all there, so no pixel
    // of a cut file is made up.
    return hasTitleIconHeader(head) && 22 + qint64(at32(head, 14)) <= fileSize &&
           fileSize >= TitleIconFileSize;
}

IconFileKind iconFileKind(QByteArrayView head, qint64 fileSize)
{
    if (isTitleIconFile(head, fileSize))
        return IconFileKind::TitleIconFile;
    // The one-bit layout cut short: neither an icon to read nor a picture to guess at.
    if (hasTitleIconHeader(head))
        return IconFileKind::Other;
    if (!pictureFormat(head).isEmpty())
        return IconFileKind::Picture;
    return IconFileKind::Other;
}

bool openRegularFile(const QString &path, QFile &file)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

IconFileKind iconFileKindOf(const QString &path)
{
    QFile file;
    if (!openRegularFile(path, file))
        return IconFileKind::Unreadable;
    return iconFileKind(file.read(IconFileHeadBytes), file.size());
}

} // namespace lanvor
