#!/usr/bin/env bash
# Calls that stay up, against a far end of the tests' own: a hold (a re-INVITE with a=sendonly,
# then a=inactive) with no RTP and no RTCP at all from the far end outlasts the RTP watchdog, and
# this end sends no audio meanwhile; the resume (a=sendrecv) brings the audio back, with a
# marker, and the digits. RTCP goes both ways: this end's reports reach the far end, and a far
# end that stops its RTP in a silence but goes on with RTCP keeps the call, until its RTCP stops
# too.
# shellcheck source=sip_support.sh
source "$(dirname "$0")/sip_support.sh" "$1"

# after_count START PATTERN: the lines matching PATTERN after the last that matched START in
# the far end's log.
after_count() {
  awk -v s="$1" -v p="$2" '$0 ~ s { n = 0; next } $0 ~ p { n++ } END { print n + 0 }' \
    "$far/scripted.log"
}

call_scripted_far_end
scripted_event "RTP 0 "

# On hold: the far end says a=sendonly and then sends nothing, neither RTP nor RTCP.
script_command reinvite sendonly
scripted_event "ANSWER recvonly"
script_command rtp off
script_command rtcp off
sleep 6.5  # past the watchdog's 5 s
[ "$(status_line)" = Connected ] || fail "the hold ended the call: '$(status_line)'"
# A packet or two that crossed the answer may be logged after it; a sender that went on would
# have sent some 300.
[ "$(after_count " ANSWER " " RTP 0 ")" -le 2 ] || fail "audio went to a far end that holds the call"
script_command reinvite inactive
scripted_event "ANSWER inactive"

# Resumed: the audio comes back, starting with a marker, and so do the digits. Nothing came
# from this end since the hold's answer, so what comes after the far end's last command before
# its re-INVITE is the resumed audio.
script_command rtp on
script_command rtcp on
script_command reinvite sendrecv
scripted_event "ANSWER sendrecv"
for _ in $(seq 100); do
  [ "$(after_count "DONE rtcp on" " RTP 0 1 ")" -ge 1 ] && break
  sleep 0.05
done
[ "$(after_count "DONE rtcp on" " RTP 0 1 ")" = 1 ] ||
  fail "the audio did not come back with one marker"
keys F6
scripted_event "DIGIT #"
digits=$(awk '$2 == "DIGIT" { printf "%s", $3 }' "$far/scripted.log")
[ "$digits" = "5551234#" ] || fail "the far end received '$digits'"
# This end's RTCP reports (a sender report, 200) have reached the far end by now.
scripted_event "RTCP 200"

# RTP stops in a silence, RTCP goes on: the call stays up; once RTCP stops too, it is lost.
script_command rtp off
sleep 6.5
[ "$(status_line)" = "Your Account Number has been sent" ] ||
  fail "a far end that sends RTCP lost the call: '$(status_line)'"
script_command rtcp off
wait_status "Line lost" 20
scripted_event BYE
leave
expect_ended_restored
echo PASS
