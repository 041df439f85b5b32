#pragma once

// Full disks for the tests of writes that must fail loudly: /dev/full for devices and pipes in
// place of a file, and a file size limit for regular files.

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

// Whether /dev/full is the real device (character device 1,7, every write fails with ENOSPC).
// In a chroot or a container it may be missing, or a plain file that takes every byte.
inline bool fullDeviceAvailable()
{
    struct stat status = {};
    return ::stat("/dev/full", &status) == 0 && S_ISCHR(status.st_mode) &&
           major(status.st_rdev) == 1 && minor(status.st_rdev) == 7;
}

inline bool isCharacterDevice(const char *path)
{
    struct stat status = {};
    return ::stat(path, &status) == 0 && S_ISCHR(status.st_mode);
}

// Files larger than the limit cannot be written while it lasts: an injected "disk full" for
// regular files. SIGXFSZ is ignored so that the write fails with EFBIG instead.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool isSet() const { return m_set; }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
    bool m_set = false;
};
