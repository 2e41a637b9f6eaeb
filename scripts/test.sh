#!/usr/bin/env bash
# Sets everything up, checks the format and the shell scripts, builds the program, the sanitizer
# build, a Release build and the benchmarks, and runs every test. Ends with each stage's time and
# the count of tests.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=compiler_cache.sh
source "$top/scripts/compiler_cache.sh"
# JOBS sets the parallel jobs of the builds (all cores unless told); ctest runs more.
jobs=${JOBS:-$(nproc)}
export JOBS=$jobs

# stage NAME COMMAND...: runs COMMAND and keeps its time for the table at the end.
stage_names=()
stage_seconds=()
stage() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  stage_names+=("$name")
  stage_seconds+=($((SECONDS - start)))
}
stage_table() {
  local i
  echo "stage times (s):"
  for i in "${!stage_names[@]}"; do printf '  %-24s %4d\n' "${stage_names[i]}" "${stage_seconds[i]}"; done
  printf '  %-24s %4d\n' total "$SECONDS"
}

checks() {
  # Every C++ source in the committed style.
  (cd "$top" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror) ||
    { echo "clang-format: the files above differ from .clang-format"; exit 1; }
  # Every tracked shell script without a shellcheck finding.
  "$top/scripts/check_scripts.sh"
}

# Running out of memory can only be shown without the sanitizers, which reserve the address space,
# and a memory that others cannot read without them too, since the sanitizer build stays
# dumpable: these tests skip themselves in the sanitizer build and run in build/.
memory_test_names='e2e\.terminal_(out_of|login)_memory_test|e2e\.terminal_not_dumpable_test|PasswordHash\.ACheckThatCannotGetItsMemoryIsError7NotAMismatch'
memory_tests="^($memory_test_names)(\..*)?\$"
unit_and_e2e_tests() {
  (cd "$top/build" && ctest --output-on-failure -R "$memory_tests") | tee "$top/build/ctest-oom.log"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  # Most end-to-end tests wait on the program and its far ends, so more run at once than there
  # are cores.
  (cd "$top/build-asan" && ctest --output-on-failure -j$((jobs * 2 + 4))) |
    tee "$top/build-asan/ctest.log"
}

# Each fuzz target, built with clang and the sanitizers, runs for 15 s from a copy of its
# committed seeds, so that the seeds themselves stay as they are; the targets run side by side.
fuzzing() {
  CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUENNICK_FUZZ=ON -DQUENNICK_SANITIZE=ON >/dev/null
  local names=() name pids=() i failed=0 runs
  for source in "$top"/fuzz/*_fuzz.cpp; do names+=("$(basename "$source" .cpp)"); done
  cmake --build "$top/build-fuzz" -j"$jobs" --target "${names[@]}" >/dev/null
  runs=$(mktemp -d)
  for name in "${names[@]}"; do
    mkdir "$runs/$name"
    cp "$top/fuzz/corpus/$name"/* "$runs/$name"/
    echo "fuzzing $name for 15 s"
    "$top/build-fuzz/$name" -max_total_time=15 -max_len=4096 "$runs/$name" >"$runs/$name.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!names[@]}"; do
    wait "${pids[i]}" || { echo "--- ${names[i]}:"; tail -50 "$runs/${names[i]}.log"; failed=1; }
  done
  rm -rf "$runs"
  [ "$failed" = 0 ]
}

benchmarks() {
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
}

stage setup "$top/scripts/setup.sh"
stage "format, shellcheck" checks
stage build/ "$top/scripts/build.sh" "$top/build" -DBUILD_TESTING=ON -DQUENNICK_WERROR=ON
stage build-asan/ "$top/scripts/build.sh" "$top/build-asan" -DQUENNICK_SANITIZE=ON \
  -DBUILD_TESTING=ON -DQUENNICK_WERROR=ON
# An ordinary Release build of the program, as a user would make it, must build too, and without
# a warning; the tests and benchmarks are built in the trees above.
stage build-release/ "$top/scripts/build.sh" "$top/build-release" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF -DQUENNICK_WERROR=ON
stage "unit and e2e tests" unit_and_e2e_tests
# ctest has failed the script above if any test failed; its count is repeated at the very end.
tests_run=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$top/build-asan/ctest.log")
tests_skipped=$(grep -c '\*\*\*Skipped' "$top/build-asan/ctest.log" || true)
# The memory tests skipped in the sanitizer build have run in build/ above.
if grep -q '100% tests passed' "$top/build/ctest-oom.log"; then
  memory_skipped=$(grep -E '\*\*\*Skipped' "$top/build-asan/ctest.log" |
    grep -cE "$memory_test_names" || true)
  tests_skipped=$((tests_skipped - memory_skipped))
fi
stage fuzzing fuzzing
stage benchmarks benchmarks
# The Debian package: built from a copy of the tree, checked, installed into a fresh root and run.
stage "package test" "$top/scripts/package_test.sh"
stage_table
echo "tests: $((tests_run - tests_skipped)) passed, 0 failed, $tests_skipped skipped"
