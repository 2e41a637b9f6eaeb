# shellcheck shell=bash
# Shared by the SIP tests: the built program on a "SIP:" port in tmux, with SDL's disk driver as
# its sound card, and a real far end on loopback: baresip-core, configured into the test's
# directory, its events read from its ctrl_tcp module. Source it with the program's path as $1.
# shellcheck source=terminal_support.sh
source "$(dirname "${BASH_SOURCE[0]}")/terminal_support.sh"
e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

need_tools baresip sox python3

# kamailio_head LISTEN: the start of a kamailio configuration listening on LISTEN, with the
# modules that the tests' registrars and proxies use and the locations kept in memory.
kamailio_head() {
  cat <<CONFIG
#!KAMAILIO
debug=2
log_stderror=yes
children=1
listen=$1
mpath="/usr/lib/x86_64-linux-gnu/kamailio/modules/"
loadmodule "tm.so"
loadmodule "sl.so"
loadmodule "rr.so"
loadmodule "pv.so"
loadmodule "textops.so"
loadmodule "siputils.so"
loadmodule "xlog.so"
loadmodule "usrloc.so"
loadmodule "registrar.so"
loadmodule "auth.so"
loadmodule "kex.so"
modparam("usrloc", "db_mode", 0)
CONFIG
}

# Ports of this run: a block of 20 for the far end's SIP (and its TLS listener on the next), its
# control port, its RTP range and the test's own servers. The blocks lie below the program's own
# RTP ports (16384 to 32767, where a far end's RTP range would be taken for the program's and
# the program's for the far end's) and the kernel's ephemeral ports (32768 up), which another
# process's socket may hold by chance. Each is held by a lock on a file of its own for as long
# as this test or any of its far ends lives, so that tests running side by side never share one,
# and one whose test has gone is free again.
port_blocks=319 # 10000 to 16379
claim_ports() {
  local first=$(($$ % port_blocks)) i block
  mkdir -p /tmp/quennick-sip-ports
  for ((i = 0; i < port_blocks; i++)); do
    block=$(((first + i) % port_blocks))
    exec {port_lock}>"/tmp/quennick-sip-ports/$block"
    if flock -n "$port_lock"; then
      base=$((10000 + block * 20))
      return 0
    fi
    exec {port_lock}>&-
  done
  echo "FAIL: every block of SIP ports is held by another test" >&2
  exit 1
}
claim_ports
sip_port=$base
ctrl_port=$((base + 2))
rtp_low=$((base + 4))
rtp_high=$((base + 19))
far="$work/far"
mkdir -p "$far"
far_pids=()
helper_pids=()
# A command that the far end, its helper and the program run under (ip netns exec NAME, for a
# test in a network namespace); empty for none.
run_in=()

sip_cleanup() {
  local pid
  for pid in "${helper_pids[@]}" "${far_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  cleanup
}
trap sip_cleanup EXIT

# A minute of quiet voice at 8 kHz: the far end's microphone, which keeps its RTP flowing.
sox -q -n -r 8000 -c 1 -b 16 "$far/voice.wav" synth 60 sine 440 vol 0.02
# The program's microphone: silence.
head -c 960000 /dev/zero >"$work/microphone.raw"

# The far end's address (its control port stays on 127.0.0.1).
far_host=127.0.0.1

# start_far_end [ANSWERMODE [CONFIG LINE...]]: baresip as user "bank" at $far_host:$sip_port,
# answering by itself (auto) or only when told (manual), with $far_account added to its account
# line; its events go to $far/events.log.
far_account=""
start_far_end() {
  local answermode=${1:-auto}
  shift || true
  cat >"$far/config" <<EOF
sip_listen $far_host:$sip_port
net_interface $far_host
rtp_ports $rtp_low-$rtp_high
jitter_buffer_delay 0-0
audio_player aubridge,x
audio_source aufile,$far/voice.wav
module_path /usr/lib/baresip/modules
module g711.so
module aufile.so
module aubridge.so
module sndfile.so
module srtp.so
module account.so
module menu.so
module ctrl_tcp.so
ctrl_tcp_listen 127.0.0.1:$ctrl_port
snd_path $far
EOF
  local line
  for line in "$@"; do echo "$line" >>"$far/config"; done
  echo "<sip:bank@$far_host:$sip_port>;regint=0;answermode=$answermode$far_account" \
    >"$far/accounts"
  "${run_in[@]}" baresip -f "$far" </dev/null >"$far/baresip.log" 2>&1 &
  far_pids+=($!)
  rm -f "$far/events.log" "$far/commands"
  mkfifo "$far/commands"
  "${run_in[@]}" python3 "$e2e_dir/sip_far_end.py" "$ctrl_port" "$far/events.log" "$far/commands" &
  helper_pids+=($!)
  for _ in $(seq 200); do
    [ -s "$far/events.log" ] && return 0
    sleep 0.05
  done
  fail "the far end did not start: $(tail -5 "$far/baresip.log")"
}

stop_far_end() {
  local pid
  for pid in "${far_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${far_pids[@]}"; do
    while kill -0 "$pid" 2>/dev/null; do sleep 0.02; done
  done
  far_pids=()
}

far_command() { echo "$*" >"$far/commands"; }

# far_event TYPE [SECONDS]: until the far end has reported an event of TYPE.
far_event() {
  local type=$1 seconds=${2:-10}
  for _ in $(seq $((seconds * 20))); do
    grep -q " $type " "$far/events.log" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "the far end never reported $type; its events: $(cut -d' ' -f2 "$far/events.log" | tr '\n' ' ')"
}

# wait_far_digits COUNT [SECONDS]: until the far end has seen COUNT digits end.
wait_far_digits() {
  local count=$1 seconds=${2:-10}
  for _ in $(seq $((seconds * 20))); do
    [ "$(grep -c " CALL_DTMF_END " "$far/events.log")" -ge "$count" ] && return 0
    sleep 0.05
  done
  fail "the far end saw $(grep -c " CALL_DTMF_END " "$far/events.log") of $count digits end"
}

# expect_far_digits DIGITS: the far end receives DIGITS as telephone-events, in order.
expect_far_digits() {
  wait_far_digits "${#1}"
  [ "$(far_digits)" = "$1" ] || fail "the far end received '$(far_digits)'"
}

# The digits that the far end received as telephone-events, in order.
far_digits() { awk '$2 == "CALL_DTMF_START" { printf "%s", $3 }' "$far/events.log"; }

# far_digit_times: "length gap" in milliseconds for every received digit but the last (whose
# gap is not known), one line each, from the far end's own events.
far_digit_times() {
  awk '$2 == "CALL_DTMF_START" { if (end) printf "%d\n", ($1 - end) * 1000 + 0.5; start = $1 }
       $2 == "CALL_DTMF_END" { printf "%d ", ($1 - start) * 1000 + 0.5; end = $1 }' \
    "$far/events.log" | awk 'NF == 2'
}

# capture_rtp: records the packets sent to the far end's RTP ports in $work/rtp.log; needs the
# right to open a packet socket, and says so by its status.
capture_rtp() {
  rm -f "$work/rtp.log"
  python3 "$e2e_dir/sip_rtp_capture.py" "$rtp_low" "$rtp_high" "$work/rtp.log" 2>"$work/capture.err" &
  helper_pids+=($!)
  for _ in $(seq 100); do
    [ -s "$work/rtp.log" ] && return 0
    sleep 0.05
  done
  return 1
}

# settings PORT_SPEC [MODEM_SETUP]: BANK.DAT with bank_phone 5551234, account 5551234#, code 9999.
settings() {
  printf '"","5551234","5551234#","9999","%s","%s"\r\n' "$1" "${2:-ATL3M2}" >"$work/BANK.DAT"
}

# start_on_line: the program in a new tmux session, on SDL's disk driver; its audio in
# $work/played.raw, its microphone $work/microphone.raw; $program_env adds variables.
program_env=""
start_on_line() {
  stop
  rm -f "$work/status" "$work/stty.before" "$work/stty.after" "$work/stderr"
  runs=$((runs + 1))
  socket="$socket_base-$runs"
  tmux_ new-session -d -s q -x 80 -y 24 -c "$work" \
    "env -u DISPLAY -u WAYLAND_DISPLAY $program_env TERM=screen XDG_CONFIG_HOME=$work/config SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=played.raw SDL_DISKAUDIOFILEIN=microphone.raw ${run_in[*]} sh -c 'stty -a >stty.before; \"$program\" 2>stderr; echo \$? >status; stty -a >stty.after; exec sleep 600'"
  wait_for_menu
}

# call_and_send_account: the program started on the line, F5 until the far end answers, then F6,
# whose account number the far end receives whole.
call_and_send_account() {
  start_on_line
  keys F5
  wait_status Connected
  keys F6
  expect_far_digits "5551234#"
}

# The status window's first line, without the frame and the blanks around the text.
status_line() {
  local line
  line=$(pane_row 21)
  line=${line:13:53}
  line=${line#"${line%%[! ]*}"}
  echo "${line%"${line##*[! ]}"}"
}

# The status window's second line, as status_line reads the first.
status_detail_line() {
  local line
  line=$(pane_row 22)
  line=${line:13:53}
  line=${line#"${line%%[! ]*}"}
  echo "${line%"${line##*[! ]}"}"
}

# wait_status_lines FIRST SECOND [SECONDS]: until the status window's two lines read FIRST and
# SECOND, a text too long for one line.
wait_status_lines() {
  local first=$1 second=$2 seconds=${3:-10}
  for _ in $(seq $((seconds * 20))); do
    [ "$(status_line)" = "$first" ] && [ "$(status_detail_line)" = "$second" ] && return 0
    sleep 0.05
  done
  fail "the status window never read '$first' over '$second'"
}

# wait_status TEXT [SECONDS]: until the status window's first line reads TEXT.
wait_status() {
  local text=$1 seconds=${2:-10}
  for _ in $(seq $((seconds * 20))); do
    [ "$(status_line)" = "$text" ] && return 0
    sleep 0.05
  done
  fail "the status window never read '$text'"
}

# start_kamailio [COMMAND...]: kamailio on $work/kamailio/kamailio.cfg, under COMMAND where one
# is given (ip netns exec NAME), once it listens; registrar_log prints what its script logged.
# shellcheck disable=SC2120  # the command is optional
start_kamailio() {
  "$@" kamailio -f "$work/kamailio/kamailio.cfg" -DD -E -Y "$work/kamailio" -w "$work/kamailio" \
    >"$work/kamailio/log" 2>&1 &
  far_pids+=($!)
  for _ in $(seq 100); do
    grep -q "SO_RCVBUF is finally" "$work/kamailio/log" && break
    sleep 0.05
  done
}
registrar_log() { grep -o 'NOTICE: <script>: .*' "$work/kamailio/log" | cut -d' ' -f3-; }

# start_scripted_far_end: the tests' own far end (sip_scripted_far_end.py) as "bank" at
# 127.0.0.1:$sip_port, its RTP on $rtp_low and its RTCP on the next port, its events in
# $far/scripted.log; script_command gives it its commands. One that runs already is stopped.
scripted_commands=0
scripted_pid=""
start_scripted_far_end() {
  if [ -n "$scripted_pid" ]; then
    kill "$scripted_pid" 2>/dev/null || true
    while kill -0 "$scripted_pid" 2>/dev/null; do sleep 0.02; done
  fi
  rm -f "$far/scripted.log" "$far/script"
  mkfifo "$far/script"
  scripted_commands=0
  python3 "$e2e_dir/sip_scripted_far_end.py" "$sip_port" "$rtp_low" "$far/scripted.log" \
    "$far/script" &
  scripted_pid=$!
  helper_pids+=("$scripted_pid")
  scripted_event READY
}

# call_scripted_far_end: the scripted far end, answering at once, called and connected.
call_scripted_far_end() {
  start_scripted_far_end
  script_command auto
  settings "SIP:sip:bank@127.0.0.1:$sip_port"
  start_on_line
  keys F5
  wait_status Connected
}

# script_command WORD...: one command to the scripted far end, waited for until it is done.
script_command() {
  scripted_commands=$((scripted_commands + 1))
  echo "$*" >"$far/script"
  for _ in $(seq 200); do
    [ "$(grep -c " DONE " "$far/scripted.log")" -ge "$scripted_commands" ] && return 0
    sleep 0.05
  done
  fail "the scripted far end did not do '$*'"
}

# scripted_event PATTERN [SECONDS]: until the scripted far end has logged a line that matches
# the extended regular expression PATTERN (after its time).
scripted_event() {
  local pattern=$1 seconds=${2:-10}
  for _ in $(seq $((seconds * 20))); do
    grep -Eq "^[0-9.]+ $pattern" "$far/scripted.log" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "the scripted far end never logged '$pattern'; it logged: $(cut -d' ' -f2 "$far/scripted.log" | uniq -c | tr '\n' ' ')"
}

# scripted_count PATTERN: how many lines of the scripted far end's log match PATTERN so far.
scripted_count() { grep -Ec "^[0-9.]+ $1" "$far/scripted.log" || true; }
