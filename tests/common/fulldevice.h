#pragma once

// Whether /dev/full is the real device (character device 1,7, every write fails with ENOSPC).
// In a chroot or a container it may be missing, or a plain file that takes every byte.

#include <sys/stat.h>
#include <sys/sysmacros.h>

inline bool fullDeviceAvailable()
{
    struct stat status = {};
    return ::stat("/dev/full", &status) == 0 && S_ISCHR(status.st_mode) &&
           major(status.st_rdev) == 1 && minor(status.st_rdev) == 7;
}
