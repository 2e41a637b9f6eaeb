#!/usr/bin/env bash
# Sets everything up, checks the format and the shell scripts, builds the program, the sanitizer
# build, a Release build and the benchmarks, and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
# Every C++ source in the committed style.
(cd "$top" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror) ||
  { echo "clang-format: the files above differ from .clang-format"; exit 1; }
# Every tracked shell script without a shellcheck finding.
"$top/scripts/check_scripts.sh"
"$top/scripts/build.sh" "$top/build" -DBUILD_TESTING=ON -DQUENNICK_WERROR=ON
"$top/scripts/build.sh" "$top/build-asan" -DQUENNICK_SANITIZE=ON -DBUILD_TESTING=ON -DQUENNICK_WERROR=ON
# An ordinary Release build, as a user would make it, must build too.
cmake -S "$top" -B "$top/build-release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build-release" -j"$(nproc)"
# Running out of memory can only be shown without the sanitizers, which reserve the address space:
# these tests skip themselves in the sanitizer build and run here.
memory_tests='^(e2e\.terminal_out_of_memory_test|PasswordHash\.ACheckThatCannotGetItsMemoryIsError7NotAMismatch)$'
(cd "$top/build" && ctest --output-on-failure -R "$memory_tests") | tee "$top/build/ctest-oom.log"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
(cd "$top/build-asan" && ctest --output-on-failure -j"$(nproc)") | tee "$top/build-asan/ctest.log"
# ctest has failed the script above if any test failed; its count is repeated at the very end.
tests_run=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$top/build-asan/ctest.log")
tests_skipped=$(grep -c '\*\*\*Skipped' "$top/build-asan/ctest.log" || true)
# The memory tests skipped in the sanitizer build have run in build/ above.
if grep -q '100% tests passed' "$top/build/ctest-oom.log"; then
  memory_skipped=$(grep -E '\*\*\*Skipped' "$top/build-asan/ctest.log" |
    grep -cE 'terminal_out_of_memory_test|ACheckThatCannotGetItsMemoryIsError7NotAMismatch' || true)
  tests_skipped=$((tests_skipped - memory_skipped))
fi
# Each fuzz target, built with clang and the sanitizers, runs for 15 s from a copy of its
# committed seeds, so that the seeds themselves stay as they are.
CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUENNICK_FUZZ=ON -DQUENNICK_SANITIZE=ON >/dev/null
for source in "$top"/fuzz/*_fuzz.cpp; do
  name=$(basename "$source" .cpp)
  cmake --build "$top/build-fuzz" -j"$(nproc)" --target "$name" >/dev/null
  corpus=$(mktemp -d)
  cp "$top/fuzz/corpus/$name"/* "$corpus"/
  echo "fuzzing $name for 15 s"
  "$top/build-fuzz/$name" -max_total_time=15 -max_len=4096 "$corpus" >"$corpus.log" 2>&1 ||
    { tail -50 "$corpus.log"; exit 1; }
  rm -rf "$corpus" "$corpus.log"
done
"$top/build/quennick_bench" --benchmark_min_time=0.05
# Whole-process figures of the two front ends: idle CPU, resident memory, key-down to picture.
"$top/bench/terminal_process_bench.sh" "$top/build/quennick"
"$top/bench/window_process_bench.sh" "$top/build/quennick"
# A SIP call as a whole process: its CPU use while connected with nothing typed.
"$top/bench/sip_call_process_bench.sh" "$top/build/quennick"
# The password path as a whole process: start-up to the login prompt, one password check.
"$top/bench/login_process_bench.sh" "$top/build/quennick"
# Hostile settings files as a whole process: a 100 MB field's start and setup, a sparse file ended.
"$top/bench/hostile_file_process_bench.sh" "$top/build/quennick"
# The Debian package: built from a copy of the tree, checked, installed into a fresh root and run.
"$top/scripts/package_test.sh"
echo "tests: $((tests_run - tests_skipped)) passed, 0 failed, $tests_skipped skipped"
