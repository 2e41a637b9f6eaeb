# shellcheck shell=bash
# Sourced by the whole-process benchmarks. idle_figures PID sets idle_cpu (percent of a core used
# over 10 seconds of idling, after one second to settle) and rss_kb (resident memory).
# shellcheck disable=SC2034 # idle_cpu and rss_kb are for the caller
idle_figures() {
  local pid=$1 before after
  cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
  sleep 1
  before=$(cpu_ticks)
  sleep 10
  after=$(cpu_ticks)
  idle_cpu=$(awk -v d=$((after - before)) -v hz="$(getconf CLK_TCK)" \
    'BEGIN {printf "%.2f", 100 * d / hz / 10}')
  rss_kb=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
}

# terminal_bench NAME PROGRAM: runs PROGRAM through the terminal tests' tmux support; without tmux
# the bench NAME is skipped, and a failed step only ends its measurement early.
terminal_bench() {
  bench_name=$1
  if ! command -v tmux >/dev/null; then
    echo "$bench_name: SKIP (tmux is not installed)"
    exit 0
  fi
  # shellcheck source=../tests/e2e/terminal_support.sh
  source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/terminal_support.sh" "$2"
  # shellcheck disable=SC2317 # called by the support's waits
  fail() {
    echo "$bench_name: $*"
    exit 0
  }
}

# until_shown TEXT: polls a terminal bench's pane (terminal_support.sh's) as fast as tmux answers,
# so that a timed wait ends when the text shows; fails after 10 s.
until_shown() {
  local deadline=$((SECONDS + 10))
  until pane | grep -qF -- "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the screen never showed '$1'"
  done
}

# median N...: the middle of the numbers.
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
