#!/usr/bin/env bash
# The built program on "SIP:<uri>" with no account, calling a baresip far end on loopback: F5
# places the call and the status window follows it; F6 sends the account number as RFC 4733
# telephone-events at the S11 length and gap, which the far end reports and the wire shows,
# counts them down while they go and says sent once they have gone; RTCP reaches the far end;
# F4 hangs up with BYE; no call is placed by F6 to F8, nothing is kept while the call rings;
# Escape hangs up too.
# shellcheck source=sip_support.sh
source "$(dirname "$0")/sip_support.sh" "$1"

uri="sip:bank@127.0.0.1:$sip_port"
wire=false
capture_rtp && wire=true

# expect_digit_times LENGTH_MS GAP_MS: the far end's own reports, each within a margin for a
# busy machine's scheduling, and their medians within a few milliseconds.
expect_digit_times() {
  local length=$1 gap=$2 times
  times=$(far_digit_times)
  [ -n "$times" ] || fail "no digit times at the far end: $(cat "$far/events.log")"
  median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
  awk -v l="$length" -v g="$gap" -v ml="$(cut -d' ' -f1 <<<"$times" | median)" \
    -v mg="$(cut -d' ' -f2 <<<"$times" | median)" '
    function abs(x) { return x < 0 ? -x : x }
    abs($1 - l) > 30 || abs($2 - g) > 30 { bad = 1 }
    END { exit bad || abs(ml - l) > 5 || abs(mg - g) > 5 }' <<<"$times" ||
    fail "far end lengths and gaps (ms), wanted $length and $gap:
$times"
}

# expect_wire_events DIGITS LENGTH_SAMPLES: on the wire, every event has a marker on its first
# packet only, one timestamp throughout, volume 10, three end packets with the whole duration,
# each with its own sequence number; the gap to the next event is the length again; and the
# first event starts at least half a second of audio after the first audio packet.
expect_wire_events() {
  local digits=$1 samples=$2 report
  report=$(awk -v want="$digits" -v len="$samples" '
    BEGIN { split("0 1 2 3 4 5 6 7 8 9 * # A B C D", name, " ") }
    $2 != 101 && NF == 6 && first_audio == "" { first_audio = $5 }
    NF != 10 { next }
    {
      if ($5 != ts) {
        if (ts != "" && ends != 3) print "event at " ts " has " ends " end packets"
        if ($3 != 1) print "event at " $5 " starts without a marker"
        if (ts != "" && $5 - ts - len != len) print "gap before " $5 ": " ($5 - ts - len)
        ts = $5; ends = 0; got = got name[$7 + 1]; count++
        if (count == 1 && $5 - first_audio < 4000) print "first event after " ($5 - first_audio) " samples of audio"
      } else if ($3 != 0) print "marker inside the event at " ts
      if ($9 != 10) print "volume " $9
      if (seen[$4]++) print "sequence number " $4 " twice"
      if ($8 == 1) { ends++; if ($10 != len) print "end duration " $10 " at " ts }
    }
    END {
      if (ends != 3) print "last event has " ends " end packets"
      if (got != want) print "digits " got
    }' "$work/rtp.log")
  [ -z "$report" ] || fail "on the wire: $report"
}

# The call, its progress and its digits at the default S11 of 95 ms; the voice both ways: the
# program's microphone hums at 1000 Hz, the far end's at 440 Hz.
sox -q -n -r 8000 -c 1 -b 16 -e signed -t raw "$work/microphone.raw" synth 30 sine 1000 vol 0.2
start_far_end auto
settings "SIP:$uri"
start_on_line
keys F5
wait_status Connected
far_event CALL_ESTABLISHED
sleep 4
share() { python3 "$e2e_dir/sip_tone_share.py" "$1" "$2"; }
heard=$(share "$work/played.raw" 440)
awk -v s="$heard" 'BEGIN { exit !(s > 0.5) }' || fail "the far end's voice is $heard of what played"
decoded=("$far"/dump-*-dec.wav)
spoken=$(share "${decoded[0]}" 1000)
awk -v s="$spoken" 'BEGIN { exit !(s > 0.5) }' || fail "the microphone is $spoken of what the far end heard"
# While the tones go the second line counts them down; the text says sent once the last end
# packets have gone: eight tones and seven gaps of 95 ms take 1425 ms.
began=$(date +%s%3N)
keys F6
counts=""
for _ in $(seq 300); do
  [ "$(status_line)" = "Your Account Number has been sent" ] && break
  count=$(status_detail_line)
  if [ -n "$count" ] && [ "$count" != "${last_count:-}" ]; then
    [[ $count =~ ^([0-9]+)" of 8 to go"$ ]] || fail "the second line reads '$count'"
    [ -z "$counts" ] || [ "${BASH_REMATCH[1]}" -lt "${counts##* }" ] ||
      fail "the count went from ${counts##* } to $count"
    counts="$counts ${BASH_REMATCH[1]}"
    last_count=$count
  fi
  sleep 0.02
done
shown=$(python3 -c 'import time; print(time.monotonic())')  # the far end's log's clock
took=$(($(date +%s%3N) - began))
[ "$(status_line)" = "Your Account Number has been sent" ] || fail "sent never showed; counts:$counts"
[ "$took" -ge 1400 ] || fail "sent was shown $took ms after F6, before the digits had gone"
[ "$(wc -w <<<"$counts")" -ge 2 ] || fail "the count did not go down:$counts"
[ -z "$(status_detail_line)" ] || fail "the count '$(status_detail_line)' stays beside the sent text"
expect_far_digits "5551234#"
# The far end reported the last digit's end before the text showed, give or take its report's
# way through its control connection.
last_end=$(awk '$2 == "CALL_DTMF_END" { t = $1 } END { print t }' "$far/events.log")
awk -v e="$last_end" -v s="$shown" 'BEGIN { exit !(e <= s + 0.25) }' ||
  fail "sent showed at $shown, the far end's last digit ended at $last_end"
expect_digit_times 95 95
sleep 0.2  # the last end packets follow the end by 40 ms
$wire && expect_wire_events "5551234#" 760
# RTCP both ways: the far end reports this end's RTCP (the first report goes 5 s into the call).
far_event CALL_RTCP 10
# F4: BYE, and the hang-up's own text stays.
keys F4
far_event CALL_CLOSED
wait_for "Modem Line Terminated!"
# The setup's save closes the port and opens it again: a new line, on which F5 calls again.
keys F3
wait_for "Quennick Setup"
keys Enter Enter Enter Enter Enter
wait_for "Press a key to continue" 15
keys Space
wait_for_menu
keys F5
wait_status Connected
[ "$(grep -c " CALL_ESTABLISHED " "$far/events.log")" = 2 ] || fail "the second call did not reach the far end"
leave
far_event CALL_CLOSED
expect_ended_restored
grep -q "disk i/o audio" "$work/stderr" && fail "SDL's driver notice reached standard error"
stop_far_end

# ATS11=60 in the modem setup: 60 ms tones with 60 ms gaps.
start_far_end auto
[ "$wire" = true ] && { capture_rtp || wire=false; }
settings "SIP:$uri" "ATS11=60"
call_and_send_account
expect_digit_times 60 60
sleep 0.2  # the last end packets follow the end by 40 ms
$wire && expect_wire_events "5551234#" 480
# F8 confirms its typed digits once they have gone.
wait_status "Your Account Number has been sent"
keys F8
wait_for "Enter Digits To Send:"
tmux_ send-keys -t q 4 2 Enter
wait_status "Your digits have been sent"
expect_far_digits "5551234#42"
leave
far_event CALL_CLOSED
expect_ended_restored
stop_far_end

# Only F5 places a call: F7 at the menu calls nobody. While the call rings nothing is kept for
# the answer, neither the number of further F5s nor the code of F7; the status window says to
# wait. After the answer the far end hears only what is sent then, half a second after it.
start_far_end manual
settings "SIP:$uri"
start_on_line
keys F7
wait_status "No call is up"
pane_row 22 | grep -q "F5 dials the bank" || fail "row 22 reads '$(pane_row 22)'"
keys F5
wait_status Ringing
keys F5 F5 F7
wait_status "Wait for the bank to answer"
far_command accept
far_event CALL_ESTABLISHED
wait_status Connected
keys F6
expect_far_digits "5551234#"
[ "$(grep -c " CALL_INCOMING " "$far/events.log")" = 1 ] || fail "more than one call reached the far end"
lead=$(awk '$2 == "CALL_ESTABLISHED" { e = $1 } $2 == "CALL_DTMF_START" && !s { s = $1 }
            END { printf "%d", (s - e) * 1000 }' "$far/events.log")
[ "$lead" -ge 480 ] || fail "the first digit came $lead ms after the answer"
# Escape: the same hang-up, and the end within its limit.
keys Escape
far_event CALL_CLOSED 3
wait_for "Thanks for using the Quennick" 3
keys Space
expect_ended_restored
echo PASS
