#pragma once

// One run of a site at a time. Whatever sends to a site's readers holds its lock for the whole
// run: a flock on the lock file beside the state, which the system lets go of however the
// holder ends, with the holder written into the file so that a second run can say who it is.

#include <QString>

namespace lanvor {

class SiteRunLock
{
public:
    // The lock of the state at statePath: statePath with ".lock" added.
    explicit SiteRunLock(const QString &statePath);
    ~SiteRunLock();
    SiteRunLock(const SiteRunLock &) = delete;
    SiteRunLock &operator=(const SiteRunLock &) = delete;

    // Takes the lock for what ("apply") of siteName. Without wait, a lock held elsewhere is an
    // error that names its holder: "an apply of site.csv runs since 10:02, pid 4242"; with
    // wait, the call waits for it. An empty text when taken.
    QString acquire(const QString &what, const QString &siteName, bool wait);
    void release();
    bool isHeld() const { return m_fd >= 0; }
    QString path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace lanvor
