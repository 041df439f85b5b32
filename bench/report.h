#pragma once

// One row of the benchmark table that scripts/bench.sh prints: a tab-separated line starting
// with "ROW", so the script can gather the rows of every benchmark into one table.

#include <cstdio>

inline void reportRow(
    const char *name, const char *measured, const char *baseline, double ratio, const char *target)
{
    std::printf("ROW\t%s\t%s\t%s\t%.2fx\t%s\n", name, measured, baseline, ratio, target);
    std::fflush(stdout);
}
