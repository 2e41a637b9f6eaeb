#!/usr/bin/env bash
# Measures the terminal front end as a whole process under tmux: CPU use of the idle menu over
# 10 seconds (goal under 1% of a core), resident memory (goal under 16 MB) and the time from a
# key-down to the changed screen, judged as a ratio to tmux's own delivery time measured in the
# same run (goal under 2: the program adds less than tmux's round trip itself). A measurement,
# not a gate: it always exits 0.
# Usage: terminal_process_bench.sh [PROGRAM], by default build/quennick (the normal build).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=process_figures.sh
source "$top/bench/process_figures.sh"
terminal_bench "terminal bench" "${1:-$top/build/quennick}"

write_settings
start 100 30 screen
wait_for_menu
pid=$(program_pid)

idle_figures "$pid"

# Key-down to screen: characters typed into the first setup field, 50 ms apart, each timed from
# send-keys until capture-pane shows it. The figure includes tmux's own round trips, which are
# measured alone too (a send-keys of nothing and one capture-pane) and reported beside it.
keys F3
wait_for "Enter Your Bank's Telephone Number?"
samples=()
overhead=()
typed=""
for i in $(seq 20); do
  sleep 0.05
  t0=$(date +%s%N)
  tmux_ send-keys -t q ''
  pane | grep -qF -- "? $typed" || true
  overhead+=($(( ($(date +%s%N) - t0) / 1000 )))
  c=$((i % 10))
  typed+=$c
  t0=$(date +%s%N)
  tmux_ send-keys -t q -l "$c"
  until_shown "? $typed"
  samples+=($(( ($(date +%s%N) - t0) / 1000 )))
done
median_us=$(median "${samples[@]}")
worst_us=$(printf '%s\n' "${samples[@]}" | sort -n | tail -1)
overhead_us=$(median "${overhead[@]}")

echo "terminal bench: idle CPU over 10 s: ${idle_cpu}% of a core (goal < 1%)"
echo "terminal bench: resident memory: $((rss_kb / 1024)) MB ($rss_kb kB; goal < 16 MB)"
awk -v m="$median_us" -v w="$worst_us" -v o="$overhead_us" 'BEGIN {
  printf "terminal bench: key-down to changed screen: median %.1f ms, worst %.1f ms of 20\n", m / 1000, w / 1000
  printf "terminal bench: tmux alone (send-keys and one capture-pane): median %.1f ms\n", o / 1000
  printf "terminal bench: key-down to screen as a multiple of tmux alone: %.2f (goal < 2)\n", m / (o > 0 ? o : 1) }'
exit 0
