#!/usr/bin/env bash
# Builds every fuzz target in tests/fuzz with clang (in build-fuzz) and runs each on its
# committed corpus for a short while, so a target that no longer runs, or an input it now
# fails on, fails the suite. Without clang++ it says so and does nothing.
#   scripts/fuzz-smoke.sh [SECONDS_IN_ALL]   (default 120: at most 20 s a target)
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang++ >/dev/null 2>&1; then
    echo "clang++ not found: the fuzz targets are not run"
    exit 0
fi

budget="${1:-120}"
# Every fuzz_NAME.cpp is a target; its seeds are in corpus/NAME, its dictionary NAME.dict.
mapfile -t targets < <(find tests/fuzz -maxdepth 1 -name 'fuzz_*.cpp' -printf '%f\n' | sed 's/\.cpp$//' | sort)
[ ${#targets[@]} -eq 0 ] && exit 0
seconds=$((budget / ${#targets[@]}))
[ "$seconds" -gt 20 ] && seconds=20
[ "$seconds" -lt 5 ] && seconds=5

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DLANVOR_FUZZ=ON \
    -DLANVOR_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failed=()
for target in "${targets[@]}"; do
    name="${target#fuzz_}"
    options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
             -artifact_prefix="$scratch/$target-")
    [ -f "tests/fuzz/$target.dict" ] && options+=(-dict="tests/fuzz/$target.dict")
    found="$scratch/$name"
    mkdir -p "$found"
    corpus=()
    [ -d "tests/fuzz/corpus/$name" ] && corpus=("tests/fuzz/corpus/$name")
    echo "Fuzzing $target for $seconds s"
    # What it finds goes to a scratch folder; the committed seeds are only read.
    if ! "build-fuzz/fuzz/$target" "${options[@]}" "$found" "${corpus[@]}" \
        >"$scratch/$target.log" 2>&1; then
        tail -n 40 "$scratch/$target.log"
        for artifact in "$scratch/$target"-*; do
            [ -e "$artifact" ] && echo "input that failed ($artifact):" && od -c "$artifact" | head -20
        done
        failed+=("$target")
    else
        grep -E '^stat::number_of_executed_units' "$scratch/$target.log" || true
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz targets that failed: ${failed[*]}"
    exit 1
fi
