#!/usr/bin/env bash
# "@" in a dial string on "SIP:" waits for quiet answer: the account number "@123#", sent by F6
# as soon as a baresip far end answers, goes once the far end's spoken greeting (espeak-ng,
# played by its aufile source) has ended and held silence for the S13 hangover, 800 ms: its first
# telephone-event starts 0.8 to 1.2 s after the greeting's last sound, both read on the wire. A far
# end that only sends noise at -30 dBFS holds the digits until S7's limit.
# shellcheck source=sip_support.sh
source "$(dirname "$0")/sip_support.sh" "$1"
need_tools espeak-ng

uri="sip:bank@127.0.0.1:$sip_port"
now_s() { python3 -c 'import time; print(time.monotonic())'; }

# account_settings MODEM_SETUP: BANK.DAT on the far end's URI with the account number "@123#".
account_settings() {
  printf '"","5551234","@123#","9999","SIP:%s","%s"\r\n' "$uri" "$1" >"$work/BANK.DAT"
}

# capture_both: the packets to the far end in $work/rtp.log, and those from it in
# $work/from.log; the test is skipped where no packet socket may be opened.
capture_both() {
  if ! capture_rtp; then
    [ "${CI:-}" = true ] && fail "the wire cannot be read: $(cat "$work/capture.err")"
    echo "SKIP: the wire cannot be read here"
    exit 77
  fi
  rm -f "$work/from.log"
  python3 "$e2e_dir/sip_rtp_capture.py" "$rtp_low" "$rtp_high" "$work/from.log" --from &
  helper_pids+=($!)
  for _ in $(seq 100); do
    [ -s "$work/from.log" ] && return 0
    sleep 0.05
  done
  fail "the far end's packets cannot be read"
}

# The wire time of the first telephone-event packet to the far end.
first_event_s() { awk 'NF == 10 { print $1; exit }' "$work/rtp.log"; }

# The greeting: a second of silence (a wait that needed no speech would end in it), the
# sentences with their trailing silence cut, then silence for the rest of the call.
espeak-ng -w "$work/spoken.wav" "Welcome to the bank. Please enter your account number."
sox -q "$work/spoken.wav" -r 8000 -c 1 -b 16 "$work/speech.wav" reverse silence 1 0.005 -50d reverse
sox -q -n -r 8000 -c 1 -b 16 "$work/lead.wav" trim 0 1
sox -q -n -r 8000 -c 1 -b 16 "$work/rest.wav" trim 0 30
sox -q "$work/lead.wav" "$work/speech.wav" "$work/rest.wav" "$far/voice.wav"

start_far_end auto
capture_both
account_settings "ATL3M2"
start_on_line
keys F5
wait_status Connected
keys F6
expect_far_digits "123#"
wait_status "Your Account Number has been sent"
# The greeting's end: the sample after its last sound, in the far end's last packet that has
# sound, which left when its last sample had been taken.
greeting_end=$(awk 'NF == 7 && $7 > 0 { end = $1 - ($6 - $7) / 8000 } END { print end }' "$work/from.log")
[ -n "$greeting_end" ] || fail "no sound from the far end on the wire"
first=$(first_event_s)
[ -n "$first" ] || fail "no telephone-event on the wire"
after=$(awk -v a="$first" -v b="$greeting_end" 'BEGIN { printf "%.3f", a - b }')
awk -v d="$after" 'BEGIN { exit !(d >= 0.8 && d <= 1.2) }' ||
  fail "the first digit started $after s after the greeting ended"
echo "the first digit started $after s after the greeting ended"
leave
far_event CALL_CLOSED
expect_ended_restored
stop_far_end

# Noise at -30 dBFS and no greeting: the digits wait for S7, here 4 s, from F6.
sox -q -n -r 8000 -c 1 -b 16 "$work/noise.wav" synth 30 whitenoise
level=$(sox "$work/noise.wav" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
sox -q "$work/noise.wav" "$far/voice.wav" vol "$(awk -v r="$level" 'BEGIN { print 10 ^ (-30 / 20) / r }')"
start_far_end auto
capture_both
account_settings "ATS7=4"
start_on_line
keys F5
wait_status Connected
pressed=$(now_s)
keys F6
expect_far_digits "123#"
after=$(awk -v a="$(first_event_s)" -v b="$pressed" 'BEGIN { printf "%.3f", a - b }')
awk -v d="$after" 'BEGIN { exit !(d >= 3.95 && d <= 5) }' ||
  fail "with noise the first digit started $after s after F6"
echo "with noise the first digit started $after s after F6"
leave
far_event CALL_CLOSED
expect_ended_restored
echo PASS
