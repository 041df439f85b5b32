/*
 * The open never waits, and the kind of file is then checked on the descriptor itself, so the
 * answer belongs to the very file that was opened. The QFile overload builds on the descriptor one
 * and passes ownership on, and readAtMost() bounds how much is taken in.
 */
#include "platform/plainfile.h"

#include <QFile>
#include <QIODevice>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lanvor {

namespace {

// Empty means acceptable, so a device passes as a regular file does.
QString reasonFor(mode_t type)
{
    if (S_ISFIFO(type))
        return QStringLiteral("it is a FIFO");
    if (S_ISSOCK(type))
        return QStringLiteral("it is a socket");
    if (S_ISDIR(type))
        return QStringLiteral("it is a folder");
    return QString();
}

} // namespace

int openPlainFile(const QString &path, int flags, mode_t mode, QString *why)
{
    const QByteArray name = QFile::encodeName(path);
    // Without O_NONBLOCK the open itself would wait on a FIFO for its far end.
    int fd = -1;
    do {
        fd = ::open(name.constData(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A FIFO opened for writing with nobody reading it fails with ENXIO.
        const QString special = errno == ENXIO    ? specialFileReason(path)
                                : errno == EISDIR ? QStringLiteral("it is a folder")
                                                  : QString();
        *why = special.isEmpty() ? QString::fromLocal8Bit(std::strerror(errno)) : special;
        return -1;
    }
    struct stat info = {};
    // A folder or FIFO can open for reading without error, so both are caught here. If fstat()
    // fails, info is still zero, reasonFor() gives nothing and the system's text is used.
    if (::fstat(fd, &info) != 0 || !reasonFor(info.st_mode).isEmpty()) {
        *why = reasonFor(info.st_mode);
        if (why->isEmpty())
            *why = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return -1;
    }
    // O_NONBLOCK served the open alone; unless the caller asked for it, later reads and writes
    // should wait as usual.
    if (!(flags & O_NONBLOCK))
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

QString specialFileReason(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QString();
    return reasonFor(info.st_mode);
}

bool openPlainFile(QFile &file, const QString &path, int flags, QString *why)
{
    const int fd = openPlainFile(path, flags, 0666, why);
    if (fd < 0)
        return false;
    // Until this succeeds the descriptor is still this function's to close; afterwards the QFile
    // closes it.
    if (!file.open(fd, (flags & O_ACCMODE) == O_RDONLY ? QIODevice::ReadOnly : QIODevice::WriteOnly,
                   QFileDevice::AutoCloseHandle)) {
        *why = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

QByteArray readAtMost(QIODevice &file, qint64 limit)
{
    const qint64 left = file.isSequential() ? -1 : file.size() - file.pos();
    if (left < 0 || left > limit)
        return file.read(limit + 1);
    // One more than the size: a file that grew since is still caught at the limit below.
    QByteArray bytes = file.read(left + 1);
    // With limit 100 and 40 bytes left, 41 are asked for. Getting the 41st means the file grew, so
    // up to 60 more are read, 101 in all.
    if (bytes.size() > left) {
        const QByteArray rest = file.read(limit + 1 - bytes.size());
        bytes += rest;
    }
    return bytes;
}

} // namespace lanvor
