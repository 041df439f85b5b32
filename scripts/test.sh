#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test headless: once in a normal
# build, once with AddressSanitizer and UndefinedBehaviorSanitizer (leaks included), and every
# fuzz target for a short while. Then builds the Debian package and checks it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
jobs="$(nproc)"

# The suite needs no network beyond loopback: where this machine allows a network namespace of
# our own, the tests run in one with only loopback up, so nothing can reach a name server.
isolated() {
    if unshare -n true 2>/dev/null; then
        echo "Running isolated: loopback only"
        unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
    else
        "$@"
    fi
}

# A compiler cache, where there is one, keeps rebuilds of an unchanged tree short.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
cmake --build build -j"$jobs"
isolated ctest --test-dir build --output-on-failure -j2

# Every fuzz target, briefly, on its seeds and what it finds from them (where clang is present).
isolated scripts/fuzz-smoke.sh

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLANVOR_SANITIZE=ON "${launcher[@]}"
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    isolated ctest --test-dir build-asan --output-on-failure -j2

scripts/package.sh
scripts/check-package.sh
