#!/usr/bin/env bash
# Measures the program as a whole process in a SIP call: CPU use over 10 seconds of a connected
# call with nothing typed (goal under 1% of a core), with G.711 going both ways every 20 ms, and
# resident memory. The far end is baresip on loopback; the sound card SDL's disk driver. A
# measurement, not a gate: it always exits 0.
# Usage: sip_call_process_bench.sh [PROGRAM], by default build/quennick (the normal build).
set -euo pipefail
export LC_ALL=C.UTF-8
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/bench/process_figures.sh"
program=$(realpath "${1:-$top/build/quennick}")
for tool in tmux baresip sox; do
  command -v "$tool" >/dev/null || { echo "sip call bench: SKIP ($tool is not installed)"; exit 0; }
done

work=$(mktemp -d)
socket="quennick-sip-bench-$$"
port=$((40000 + ($$ % 1000) * 20))
tmux_() { tmux -u -L "$socket" -f /dev/null "$@"; }
far=""
trap 'tmux_ kill-server 2>/dev/null || true; [ -z "$far" ] || kill "$far" 2>/dev/null || true; rm -rf "$work"' EXIT
sox -q -n -r 8000 -c 1 -b 16 "$work/voice.wav" synth 60 sine 440 vol 0.02
head -c 960000 /dev/zero >"$work/microphone.raw"
cat >"$work/config" <<CONFIG
sip_listen 127.0.0.1:$port
net_interface 127.0.0.1
rtp_ports $((port + 4))-$((port + 19))
audio_player aubridge,x
audio_source aufile,$work/voice.wav
module_path /usr/lib/baresip/modules
module g711.so
module aufile.so
module aubridge.so
module account.so
CONFIG
echo "<sip:bank@127.0.0.1:$port>;regint=0;answermode=auto" >"$work/accounts"
baresip -f "$work" </dev/null >"$work/baresip.log" 2>&1 &
far=$!
printf '"","5551234","12345678","9999","SIP:sip:bank@127.0.0.1:%s","ATL3M2"\r\n' "$port" \
  >"$work/BANK.DAT"
sleep 0.5

tmux_ new-session -d -s b -x 100 -y 30 -c "$work" \
  "env -u DISPLAY -u WAYLAND_DISPLAY TERM=screen XDG_CONFIG_HOME='$work' SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=played.raw SDL_DISKAUDIOFILEIN=microphone.raw '$program'; exec sleep 600"
pane() { tmux_ capture-pane -p -t b; }
wait_for() {
  for _ in $(seq 400); do
    pane | grep -qF -- "$1" && return 0
    sleep 0.025
  done
  echo "sip call bench: the screen never showed '$1'"
  exit 0
}
wait_for "ESCAPE - Exit Program"
tmux_ send-keys -t b F5
wait_for "Connected"
pid=""
for child in $(pgrep -P "$(tmux_ display-message -p -t b '#{pane_pid}')"); do
  [ "$(cat "/proc/$child/comm")" = quennick ] && pid=$child
done
[ -n "$pid" ] || { echo "sip call bench: the program is not running"; exit 0; }

idle_figures "$pid"
echo "sip call: idle CPU ${idle_cpu}% of a core (goal under 1%), resident memory $((rss_kb / 1024)) MB"
