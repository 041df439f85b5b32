#!/usr/bin/env bash
# Builds in release mode and prints one table of every benchmark, each as a ratio against a
# baseline measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-release -j"$(nproc)" >/dev/null

export QT_QPA_PLATFORM=offscreen
export LANVORW6_SETTINGS=/nonexistent/settings.json
bin=build-release/bin
rows=$(
    {
        "$bin/bench_link"
        "$bin/bench_window"
        "$bin/bench_sitewindow"
        "$bin/bench_simdecode"
        "$bin/bench_site"
        "$bin/bench_sitefile"
        "$bin/bench_sitestate"
        "$bin/bench_sitetakeover"
        "$bin/bench_schedule"
    } | grep '^ROW' | cut -f2-
)
{
    printf 'benchmark\tmeasured\tbaseline\tratio\ttarget\n'
    printf '%s\n' "$rows"
} | column -t -s $'\t'
