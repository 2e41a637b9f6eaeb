#!/usr/bin/env bash
# Sets everything up, builds the program, the sanitizer build and the benchmarks, and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh" "$top/build"
"$top/scripts/build.sh" "$top/build-asan" -DQUENNICK_SANITIZE=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
(cd "$top/build-asan" && ctest --output-on-failure -j"$(nproc)")
"$top/build/quennick_bench" --benchmark_min_time=0.05
