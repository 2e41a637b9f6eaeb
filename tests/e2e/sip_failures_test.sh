#!/usr/bin/env bash
# The ways a SIP call fails, each made by the test with a real baresip far end on loopback, and
# what the status window then says: a user the far end does not know (404), a far end already
# busy (486), the far end hanging up (BYE), no answer by the ring limit (S7), nobody listening (the
# program's own limit, not libre's 32 s), the far end gone mid-call (the RTP watchdog), F4
# while it rings (CANCEL), Escape while the far end answers nothing (the BYE waited for at
# most a second); and a far end without telephone-events, which gets the digits as tones in its
# audio. The codes that baresip never sends (600, 603, 604, 484, 408, 480) come from a far end
# of the test's own.
# shellcheck source=sip_support.sh
source "$(dirname "$0")/sip_support.sh" "$1"

now_ms() { date +%s%3N; }

# call_and_wait URI TEXT [SECONDS]: a fresh program with the modem setup $call_setup calls URI;
# the status window must come to read TEXT within SECONDS. Sets took to the milliseconds it took.
took=0
call_setup=ATL3M2
call_and_wait() {
  local began
  settings "SIP:$1" "$call_setup"
  start_on_line
  began=$(now_ms)
  keys F5
  wait_status "$2" "${3:-10}"
  took=$(($(now_ms) - began))
}

# Not found: a user the far end does not know.
start_far_end auto
call_and_wait "sip:nobody@127.0.0.1:$sip_port" "Not found"
leave
expect_ended_restored

# Busy: the far end takes one call at a time, and is already placing one.
stop_far_end
start_far_end auto "call_max_calls 1"
far_command dial "sip:elsewhere@127.0.0.1:$((base + 1))"
far_event CALL_LOCAL_SDP
call_and_wait "sip:bank@127.0.0.1:$sip_port" "Busy"
leave
expect_ended_restored
stop_far_end

# The codes that baresip never sends, from a far end of the test's own that turns every call
# down, one code per call: each F5 places a new call, and the status window names each end.
refuser=$((base + 1))
python3 "$e2e_dir/sip_refusing_far_end.py" "$refuser" 600 604 408 484 480 603 &
refuser_pid=$!
helper_pids+=("$refuser_pid")
settings "SIP:sip:bank@127.0.0.1:$refuser"
start_on_line
for end in Busy "Not found" "No answer" "Not found" "No answer" Declined; do
  keys F5
  wait_status "$end"
done
leave
expect_ended_restored
kill "$refuser_pid"
wait "$refuser_pid" 2>/dev/null || true

# F4 while it rings: CANCEL, and the far end stops ringing.
start_far_end manual
call_and_wait "sip:bank@127.0.0.1:$sip_port" "Ringing"
keys F4
far_event CALL_CLOSED 3
wait_for "Modem Line Terminated!"
leave
expect_ended_restored

# No answer: the far end rings until the ring limit, the modem's S7 (30 s unless the setup sets
# it; 2 s here), then it is cancelled.
call_setup=ATL3M2S7=2
call_and_wait "sip:bank@127.0.0.1:$sip_port" "No answer" 15
call_setup=ATL3M2
[ "$took" -ge 1900 ] || fail "the ring limit came after $took ms"
for _ in $(seq 40); do
  [ "$(grep -c " CALL_CLOSED " "$far/events.log")" -ge 2 ] && break
  sleep 0.05
done
[ "$(grep -c " CALL_CLOSED " "$far/events.log")" -ge 2 ] || fail "the far end still rings"
leave
expect_ended_restored
stop_far_end

# Nobody listening on the port: the program gives up by its own limit, long before 32 s.
call_and_wait "sip:bank@127.0.0.1:$((base + 3))" "No answer" 15
[ "$took" -lt 10000 ] || fail "nobody listening took $took ms"
leave
expect_ended_restored

# The far end gone mid-call: no more RTP, and the watchdog hangs up after 5 s.
start_far_end auto
call_and_wait "sip:bank@127.0.0.1:$sip_port" "Connected"
kill -KILL "${far_pids[@]}"
far_pids=()
gone=$(now_ms)
wait_status "Line lost" 10
took=$(($(now_ms) - gone))
[ "$took" -ge 4500 ] || fail "the watchdog hung up $took ms after the far end went"
leave
expect_ended_restored

# The far end hangs up: its BYE ends the call.
start_far_end auto
call_and_wait "sip:bank@127.0.0.1:$sip_port" "Connected"
far_command hangup
wait_status "Hung up"
leave
expect_ended_restored
stop_far_end

# Escape while the far end hangs, answering nothing: the BYE is waited for at most a second.
start_far_end auto
call_and_wait "sip:bank@127.0.0.1:$sip_port" "Connected"
kill -STOP "${far_pids[@]}"
began=$(now_ms)
keys Escape
wait_for "Thanks for using the Quennick" 5
took=$(($(now_ms) - began))
kill -CONT "${far_pids[@]}"
[ "$took" -lt 2500 ] || fail "the end came $took ms after Escape"
keys Space
expect_ended_restored
stop_far_end

# No telephone-event in the answer: the digits go in band, as tones in the G.711 audio, which
# the far end records and multimon-ng decodes.
if command -v multimon-ng >/dev/null; then
  start_far_end
  relay=$((base + 1))
  python3 "$e2e_dir/sip_sdp_relay.py" "$relay" "$sip_port" &
  helper_pids+=($!)
  call_and_wait "sip:bank@127.0.0.1:$relay" "Connected"
  keys F6
  wait_for "Your Account Number has been sent"
  sleep 2.6  # half a second of lead, eight tones and their gaps, and margin
  grep -q " CALL_DTMF_START " "$far/events.log" && fail "telephone-events went to a far end without them"
  keys F4
  far_event CALL_CLOSED
  sleep 0.5
  decoded=$(for wav in "$far"/dump-*-dec.wav; do
    sox -q "$wav" -t raw -r 22050 -e signed -b 16 -c 1 "$work/in-band.raw"
    multimon-ng -q -c -a DTMF -t raw "$work/in-band.raw" 2>/dev/null | sed -n 's/^DTMF: //p' | tr -d '\n'
  done)
  [ "$decoded" = "5551234#" ] || fail "the far end's audio holds the tones '$decoded'"
  leave
  expect_ended_restored
elif [ "${CI:-}" = true ]; then
  fail "multimon-ng is needed"
fi
echo PASS
