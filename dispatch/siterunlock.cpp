/*
 * Keeps a second run off the same state with flock() on a file beside it. The lock belongs to the
 * open descriptor, so the kernel drops it once that is closed, as at the end of the process; the
 * text in the file only tells a refused run who holds it. acquire() returns an empty text on
 * success, else the reason, and the destructor releases what is still held.
 */
#include "dispatch/siterunlock.h"

#include "platform/durablefile.h"
#include "platform/plainfile.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace lanvor {

namespace {

constexpr qint64 MaxHolderBytes = 4096;

// "apply", the site, the start (ISO, local), the pid: one a line, as the holder wrote them.
QString holderText(int fd)
{
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return {};
    file.seek(0);
    const QStringList lines = QString::fromUtf8(readAtMost(file, MaxHolderBytes)).split('\n');
    // The holder takes the lock before it writes its text, so a second run can find the file
    // empty.
    if (lines.size() < 4)
        return QStringLiteral("another run holds it");
    const QDateTime since = QDateTime::fromString(lines[2], Qt::ISODate);
    const QString when = since.date() == QDate::currentDate()
                             ? since.toString(QStringLiteral("HH:mm"))
                             : since.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QString what = lines[0];
    const QString article =
        QStringLiteral("aeiou").contains(what.left(1)) ? QStringLiteral("an") : QStringLiteral("a");
    return QStringLiteral("%1 %2 of %3 runs since %4, pid %5")
        .arg(article, what, lines[1], when, lines[3]);
}

} // namespace

SiteRunLock::SiteRunLock(const QString &statePath)
    : m_path(statePath + QStringLiteral(".lock"))
{}

SiteRunLock::~SiteRunLock()
{
    release();
}

QString SiteRunLock::acquire(const QString &what, const QString &siteName, bool wait)
{
    // Another flock() through a new descriptor would conflict with the lock held here, and with
    // wait would block for ever.
    if (m_fd >= 0)
        return {};
    QString why;
    const int fd = openPlainFile(m_path, O_RDWR | O_CREAT, 0644, &why);
    if (fd < 0)
        return QStringLiteral("cannot lock '%1': %2").arg(m_path, why);
    // Without wait a held lock fails at once with EWOULDBLOCK; a signal's EINTR only tries again.
    while (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        const int error = errno;
        if (error == EINTR)
            continue;
        const QString reason =
            error == EWOULDBLOCK
                ? holderText(fd)
                : QStringLiteral("cannot lock '%1': %2").arg(m_path, systemErrorText(error));
        ::close(fd);
        return reason;
    }
    const QByteArray holder =
        (QStringList{what, siteName, QDateTime::currentDateTime().toString(Qt::ISODate),
                     QString::number(::getpid())}
             .join('\n') +
         '\n')
            .toUtf8();
    // Who holds it is for the message of a second run only: a failure to say so stops nothing.
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, holder.constData(), size_t(holder.size()), 0);
    m_fd = fd;
    return {};
}

// Closing lets the lock go, so the file is emptied before that: afterwards it could hold the next
// run's text. The file itself stays.
void SiteRunLock::release()
{
    if (m_fd < 0)
        return;
    // Emptied first: a stale holder's name must not outlive its run.
    (void)!::ftruncate(m_fd, 0);
    ::close(m_fd);
    m_fd = -1;
}

} // namespace lanvor
