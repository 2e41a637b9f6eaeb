#!/usr/bin/env bash
# Measures the program as a whole process in a SIP call: CPU use over 10 seconds of a connected
# call with nothing typed (goal under 1% of a core, and below the far end's in the same call),
# with G.711 in 20 ms packets and RTCP going both ways, and resident memory. The far end is
# baresip on loopback, measured over the same 10 seconds; the sound card SDL's disk driver, both
# driven through the SIP tests' support. Then the same over 10 seconds of a wait for quiet answer
# (F8 with "@1", the far end's quiet hum no greeting), whose voice detection hears every frame:
# its share is the difference. A measurement, not a gate: it always exits 0.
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
far_event CALL_RTCP 10  # the first reports have crossed: RTCP runs both ways
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
program=$(program_pid)
baresip=${far_pids[0]}
program_before=$(cpu_ticks "$program")
baresip_before=$(cpu_ticks "$baresip")
sleep 10
percent() { awk -v d=$(($2 - $1)) -v hz="$(getconf CLK_TCK)" 'BEGIN {printf "%.2f", 100 * d / hz / 10}'; }
idle_cpu=$(percent "$program_before" "$(cpu_ticks "$program")")
far_cpu=$(percent "$baresip_before" "$(cpu_ticks "$baresip")")
rss_kb=$(awk '/^VmRSS:/ {print $2}' "/proc/$program/status")
verdict=$(awk -v a="$idle_cpu" -v b="$far_cpu" 'BEGIN {print (a < b) ? "below" : "NOT below"}')
echo "sip call: CPU ${idle_cpu}% of a core in a call (goal under 1%), $verdict baresip's ${far_cpu}% in the same call; resident memory $((rss_kb / 1024)) MB"

keys F8
wait_for "Enter Digits To Send:"
keys @ 1 Enter
wait_for_menu
program_before=$(cpu_ticks "$program")
baresip_before=$(cpu_ticks "$baresip")
sleep 10
wait_cpu=$(percent "$program_before" "$(cpu_ticks "$program")")
far_cpu=$(percent "$baresip_before" "$(cpu_ticks "$baresip")")
grep -q " CALL_DTMF_START " "$far/events.log" && fail "the wait for quiet answer ended before its 10 s"
share=$(awk -v a="$wait_cpu" -v b="$idle_cpu" 'BEGIN {printf "%.2f", a - b}')
echo "sip call: CPU ${wait_cpu}% of a core while it waits for quiet answer, the voice detection's share ${share}%, beside baresip's ${far_cpu}% in the same call"
