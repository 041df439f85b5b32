/*
 * Failure comes back as a readable text and success as an empty string. Replacing goes through a
 * temporary file in the target's own folder, while appending and JournalLock work on the journal
 * itself and meet through flock() on it. An append holds that lock for one call; a JournalLock
 * that opened keeps it until it is destroyed, so reading and then emptying can happen under one
 * hold.
 */
#include "platform/durablefile.h"

#include "platform/plainfile.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lanvor {

namespace {

// Writes all of bytes; false with errno set when any write fails.
bool writeWhole(int fd, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // write() may take only part of the buffer, so each pass resumes at done: if 60 of 100
        // bytes went out, the next call offers the 40 from offset 60.
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write of nothing sets no errno, so one is supplied for the caller's message; looping
        // on would never advance done.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

// A rename or a new file is durable only once its folder is synced too.
bool syncFolder(const QString &path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Starts the wait again when a signal interrupts it; on false, errno holds the reason.
bool lockFile(int fd, int operation)
{
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

} // namespace

QString systemErrorText(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

QString replaceFileDurably(const QString &path, QByteArrayView bytes)
{
    const QFileInfo target(path);
    if (target.isDir())
        return QStringLiteral("'%1' is a folder").arg(path);
    // The temporary shares the target's folder because rename() cannot cross file systems. For
    // /data/state it is /data/.state.XXXXXX, and mkostemp() writes the name it chose over the X's
    // in this buffer, which the later calls use.
    QByteArray temporary =
        QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName()) +
        ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("cannot write '%1': %2").arg(path, systemErrorText(errno));
    // The new file keeps the old one's permissions, as an editor's save does.
    struct stat old = {};
    ::fchmod(fd,
             ::stat(QFile::encodeName(path).constData(), &old) == 0 ? old.st_mode & 07777 : 0644);
    // The sync must come before the rename, or a crash could leave the new name on content that
    // never reached the disk.
    const bool written = writeWhole(fd, bytes) && ::fsync(fd) == 0;
    // close() may change errno, so the write's reason is kept first. close() also leads the
    // condition below so that it runs when the write failed.
    const int writeErrno = errno;
    if (::close(fd) != 0 || !written) {
        ::unlink(temporary.constData());
        return QStringLiteral("cannot write '%1': %2")
            .arg(path, systemErrorText(written ? EIO : writeErrno));
    }
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int renameErrno = errno;
        ::unlink(temporary.constData());
        return QStringLiteral("cannot write '%1': %2").arg(path, systemErrorText(renameErrno));
    }
    if (!syncFolder(path))
        return QStringLiteral("cannot sync the folder of '%1': %2")
            .arg(path, systemErrorText(errno));
    return {};
}

QString appendDurably(const QString &path, QByteArrayView bytes)
{
    QString why;
    const int fd = openPlainFile(path, O_WRONLY | O_APPEND | O_CREAT, 0644, &why);
    if (fd < 0)
        return QStringLiteral("cannot write '%1': %2").arg(path, why);
    QString error;
    struct stat status = {};
    // The size is read only under the lock: otherwise another appender could grow the file in
    // between, and cutting back to st_size would remove its line.
    if (!lockFile(fd, LOCK_EX) || ::fstat(fd, &status) != 0) {
        error = systemErrorText(errno);
    } else if (!writeWhole(fd, bytes) || ::fdatasync(fd) != 0) {
        error = systemErrorText(errno);
        // A line cut short would make the journal end torn: take it back.
        if (::ftruncate(fd, status.st_size) == 0)
            ::fdatasync(fd);
    } else if (status.st_size == 0 && !syncFolder(path)) {
        // The file was empty before this append, so it may have just been created and its folder
        // entry needs the sync too.
        error = systemErrorText(errno);
    }
    ::close(fd);
    return error.isEmpty() ? QString() : QStringLiteral("cannot write '%1': %2").arg(path, error);
}

JournalLock::JournalLock(const QString &path, Mode mode)
    : m_path(path)
{
    if (!QFileInfo::exists(path))
        return;
    QString why;
    // The permissions are 0 because no O_CREAT is passed. Exclusive mode also opens for writing,
    // which truncate() needs.
    const int fd = openPlainFile(path, mode == Mode::Shared ? O_RDONLY : O_RDWR, 0, &why);
    if (fd < 0) {
        m_error = QStringLiteral("cannot read '%1': %2").arg(path, why);
        return;
    }
    if (!lockFile(fd, mode == Mode::Shared ? LOCK_SH : LOCK_EX)) {
        m_error = QStringLiteral("cannot lock '%1': %2").arg(path, systemErrorText(errno));
        ::close(fd);
        return;
    }
    // Set only once the lock is granted, so isOpen() means locked, not merely opened.
    m_fd = fd;
}

JournalLock::~JournalLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // lets go of the flock too
}

QByteArray JournalLock::readAll(qint64 limit)
{
    QFile file;
    // DontCloseHandle keeps m_fd, and with it the lock, when this QFile goes out of scope.
    if (m_fd < 0 || !file.open(m_fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return {};
    file.seek(0);
    return readAtMost(file, limit);
}

QString JournalLock::truncate()
{
    if (m_fd < 0)
        return {};
    if (::ftruncate(m_fd, 0) != 0 || ::fsync(m_fd) != 0)
        return QStringLiteral("cannot empty '%1': %2").arg(m_path, systemErrorText(errno));
    return {};
}

} // namespace lanvor
