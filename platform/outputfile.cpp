#include "platform/outputfile.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lanvor {

namespace {

QString systemError(int error)
{
    return qt_error_string(error);
}

// The spellings of standard output; /dev/stdout is a link into /proc, which a rename would
// follow to a file the shell holds open, or to a pipe that has no folder at all.
bool isStandardOutput(const QString &path)
{
    return path == QLatin1String("-") || path == QLatin1String("/dev/stdout") ||
           path == QLatin1String("/dev/fd/1") || path == QLatin1String("/proc/self/fd/1");
}

// write(2) to a pipe whose reader has gone raises SIGPIPE, which would end the program without
// a word. It is held back for the write and taken away again, so EPIPE comes back instead.
ssize_t writeWithoutSigpipe(int fd, const char *data, size_t size)
{
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    ssize_t written;
    do {
        written = ::write(fd, data, size);
    } while (written < 0 && errno == EINTR);
    const int error = errno;
    if (written < 0 && error == EPIPE && !wasPending) {
        const timespec noWait{0, 0};
        while (sigtimedwait(&pipeOnly, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return written;
}

} // namespace

OutputFile::OutputFile(const QString &path)
    : m_path(path)
{}

OutputFile::~OutputFile()
{
    if (m_ownsFd && m_fd >= 0)
        ::close(m_fd);
}

bool OutputFile::fail(const QString &reason)
{
    m_failed = true;
    if (m_error.isEmpty())
        m_error = reason;
    return false;
}

bool OutputFile::open()
{
    if (isStandardOutput(m_path)) {
        m_fd = STDOUT_FILENO;
        m_inPlace = true;
        return true;
    }
    const QByteArray name = QFile::encodeName(m_path);
    struct stat status = {};
    if (::stat(name.constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
        if (S_ISDIR(status.st_mode))
            return fail(QStringLiteral("it is a folder"));
        // No O_TRUNC: a device or FIFO has nothing to cut, and nothing here is a regular file.
        do {
            m_fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        } while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0)
            return fail(systemError(errno));
        m_ownsFd = true;
        m_inPlace = true;
        return true;
    }
    m_saveFile = std::make_unique<QSaveFile>(m_path);
    if (!m_saveFile->open(QIODevice::WriteOnly))
        return fail(m_saveFile->errorString());
    // The bytes go through the same checked loop as a device's: QSaveFile's own write keeps no
    // reason for a write cut short, and it only renames the file into place at the end.
    m_fd = m_saveFile->handle();
    return true;
}

bool OutputFile::write(QByteArrayView bytes)
{
    if (m_failed)
        return false;
    if (m_fd < 0)
        return fail(QStringLiteral("not open"));
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = writeWithoutSigpipe(m_fd, data, size_t(left));
        if (written < 0)
            return fail(systemError(errno));
        if (written == 0)
            return fail(systemError(EIO));
        data += written;
        left -= written;
    }
    return true;
}

bool OutputFile::commit()
{
    if (m_saveFile) {
        m_fd = -1;
        if (m_failed) {
            m_saveFile->cancelWriting();
            m_saveFile->commit(); // removes the temporary file
            return false;
        }
        if (!m_saveFile->commit())
            return fail(m_saveFile->errorString());
        return true;
    }
    if (m_failed || m_fd < 0)
        return fail(QStringLiteral("not open"));
    if (m_ownsFd) {
        const int fd = m_fd;
        m_fd = -1;
        m_ownsFd = false;
        if (::close(fd) != 0 && errno != EINTR)
            return fail(systemError(errno));
    }
    return true;
}

QString OutputFile::writeAll(const QString &path, QByteArrayView bytes)
{
    OutputFile file(path);
    if (file.open() && file.write(bytes) && file.commit())
        return {};
    return file.errorString();
}

} // namespace lanvor
