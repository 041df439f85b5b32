#include "platform/openfiles.h"

#include <algorithm>
#include <climits>
#include <dirent.h>
#include <sys/resource.h>

namespace lanvor {

namespace {

// The descriptors open now; -1 when they cannot be counted.
int openFileCount()
{
    DIR *folder = ::opendir("/proc/self/fd");
    if (!folder)
        return -1;
    int count = 0;
    while (const dirent *entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(folder);
    return count - 1; // the folder's own descriptor, open while it was read
}

} // namespace

void raiseOpenFileLimit()
{
    rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        // Some systems cap the hard limit lower than they report it; take the most they allow.
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 1 << 20);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int openFilesLeft()
{
    rlimit limit = {};
    const int open = openFileCount();
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || open < 0)
        return INT_MAX;
    const rlim_t soft = std::min<rlim_t>(limit.rlim_cur, INT_MAX);
    return std::max(0, int(soft) - open);
}

} // namespace lanvor
