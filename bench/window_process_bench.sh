#!/usr/bin/env bash
# Measures the window front end as a whole process under Xvfb: CPU use of the idle menu over
# 10 seconds (goal under 1% of a core), resident memory (goal under 64 MB) and the time from a
# key-down to the changed picture (goal under 16 ms). A measurement, not a gate: it always exits 0.
# Usage: window_process_bench.sh [PROGRAM], by default build/quennick (the normal build).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=process_figures.sh
source "$top/bench/process_figures.sh"
program=$(realpath "${1:-$top/build/quennick}")
for tool in Xvfb xdotool c++; do
  command -v "$tool" >/dev/null || { echo "window bench: SKIP ($tool is not installed)"; exit 0; }
done
# shellcheck source=../tests/e2e/window_support.sh
source "$top/tests/e2e/window_support.sh"
# A failure of a step only ends the measurement early.
fail() {
  echo "window bench: $*"
  exit 0
}

start_xvfb
build_probe
start_program "$program"
find_window

idle_figures "$program_pid"

# Key-down to picture: characters typed into the first setup field, each timed by the X probe
# from its XTEST key-down until the window's pixels, read back from the X server, differ. The
# window is made small (640 x 480) so that one read-back takes well under a millisecond.
xdotool windowsize "$wid" 640 480
xdotool windowfocus --sync "$wid"
xdotool key F3
sleep 1
"$probe" latency "$wid" x 40 >"$window_tmp/latency" || fail "the latency probe failed"
sort -n "$window_tmp/latency" >"$window_tmp/sorted"
count=$(grep -cv '^-' "$window_tmp/sorted")
median=$(awk '{v[NR] = $1} END {printf "%.2f", v[int((NR + 1) / 2)]}' "$window_tmp/sorted")
worst=$(tail -1 "$window_tmp/sorted")

echo "window bench: idle CPU over 10 s: ${idle_cpu}% of a core (goal < 1%)"
echo "window bench: resident memory: $((rss_kb / 1024)) MB (${rss_kb} kB; goal < 64 MB)"
echo "window bench: key-down to changed picture over $count presses: median ${median} ms," \
  "worst ${worst} ms (goal < 16 ms; includes the X server's delivery and one read-back)"
exit 0
