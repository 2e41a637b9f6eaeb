#!/usr/bin/env bash
# Measures the program as a whole process in a SIP call: CPU use over 10 seconds of a connected
# call with nothing typed (goal under 1% of a core), with G.711 going both ways, and resident
# memory. The far end is baresip on loopback, the sound card SDL's disk driver, both driven
# through the SIP tests' support. A measurement, not a gate: it always exits 0.
# Usage: sip_call_process_bench.sh [PROGRAM], by default build/quennick (the normal build).
set -euo pipefail
export LC_ALL=C.UTF-8
top=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=process_figures.sh
source "$top/bench/process_figures.sh"
for tool in tmux baresip sox python3; do
  command -v "$tool" >/dev/null || { echo "sip call bench: SKIP ($tool is not installed)"; exit 0; }
done
# shellcheck source=../tests/e2e/sip_support.sh
source "$top/tests/e2e/sip_support.sh" "$(realpath "${1:-$top/build/quennick}")"
# shellcheck disable=SC2317 # called by the support's waits
fail() {
  echo "sip call bench: $*"
  exit 0
}

start_far_end auto
settings "SIP:sip:bank@127.0.0.1:$sip_port"
start_on_line
keys F5
wait_status Connected
idle_figures "$(program_pid)"
echo "sip call: idle CPU ${idle_cpu}% of a core (goal under 1%), resident memory $((rss_kb / 1024)) MB"
