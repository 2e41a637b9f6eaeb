#!/usr/bin/env bash
# Keep-alives on a registration's TCP flow, at a registrar of the test's own: its 200 with
# Flow-Timer: 3 brings a CRLF CRLF keep-alive every 2.4 s (four fifths of it) on the
# connection that the REGISTER came on; its 200 without one, none in the first 10 s (the
# default on TCP is 90 s).
# shellcheck source=sip_support.sh
source "$(dirname "$0")/sip_support.sh" "$@"

registrar_port=$((base + 3))
log="$work/registrar.log"
mkdir -p "$work/config/quennick"
echo "<sip:me@127.0.0.1:$registrar_port;transport=tcp>;auth_pass=Bank-pass-7e1;regint=60" \
  >"$work/config/quennick/sip-account"
chmod 600 "$work/config/quennick/sip-account"
settings "SIP:"

# registered_on_tcp MODE: sip_registrar.py on TCP in MODE, and the program registered there;
# $flow is the connection of the REGISTER that was granted and $granted its time.
registered_on_tcp() {
  stop_far_end
  rm -f "$log"
  python3 "$e2e_dir/sip_registrar.py" "$registrar_port" "$log" "$1" tcp &
  far_pids+=($!)
  for _ in $(seq 100); do
    grep -q LISTENING "$log" 2>/dev/null && break
    sleep 0.05
  done
  grep -q LISTENING "$log" || fail "the registrar did not start"
  start_on_line
  wait_status Registered
  read -r granted flow < <(awk '$2 == "REGISTER" { t = $1; f = $4 } END { print t, f }' "$log")
  [[ $flow == tcp:* ]] || fail "the REGISTER came on '$flow', not on TCP"
}

# The keep-alives' times after the granted REGISTER, in milliseconds from it, one a line; fails
# on one that came on another flow.
keep_alives() {
  awk -v flow="$flow" -v granted="$granted" '
    $2 == "KEEPALIVE" && $3 != flow { print "other flow " $3; exit }
    $2 == "KEEPALIVE" && $1 > granted { printf "%d\n", ($1 - granted) * 1000 }' "$log"
}

case_flow_timer() {
  registered_on_tcp flow-timer:3
  for _ in $(seq 300); do
    [ "$(keep_alives | wc -l)" -ge 3 ] && break
    sleep 0.05
  done
  local times previous=0 at
  mapfile -t times < <(keep_alives)
  [ "${#times[@]}" -ge 3 ] || fail "keep-alives on $flow within 15 s: ${times[*]:-none}"
  for at in "${times[@]:0:3}"; do
    [[ $at =~ ^[0-9]+$ ]] || fail "a keep-alive came on an $at"
    # Four fifths of 3 s, and within the Flow-Timer on a busy machine.
    if [ $((at - previous)) -lt 2000 ] || [ $((at - previous)) -gt 3300 ]; then
      fail "keep-alives at ${times[*]} ms after the 200: not every 2.4 s"
    fi
    previous=$at
  done
  if grep -q "CLOSED $flow" "$log"; then fail "the flow $flow was closed"; fi
  [ "$(status_line)" = Registered ] || fail "the status window reads '$(status_line)'"
  leave
  expect_ended_restored
}

case_default() {
  registered_on_tcp granted
  # The 90 s default: nothing for 10 s after the 200, which came before Registered showed.
  local watch_end=$((${EPOCHREALTIME/./} / 1000 + 10000))
  while [ $((${EPOCHREALTIME/./} / 1000)) -lt "$watch_end" ]; do
    [ -z "$(keep_alives)" ] || fail "keep-alives without a Flow-Timer at $(keep_alives | tr '\n' ' ')ms"
    sleep 0.05
  done
  [ -z "$(keep_alives)" ] || fail "keep-alives without a Flow-Timer at $(keep_alives | tr '\n' ' ')ms"
  if grep -q "CLOSED $flow" "$log"; then fail "the flow $flow was closed"; fi
  leave
  expect_ended_restored
}

run_cases
