#!/usr/bin/env bash
# Early media: a far end of the tests' own answers the INVITE with a 183 and SDP, and its audio
# (a 440 Hz tone standing in for "the number is not in service") plays from its first packet,
# before any answer, even where its first packets come before the 183; the call then ends with
# the far end's 404, which the status window shows.
# A 183 that the far end answers later goes on into the call; digits asked for while it rings
# are not kept, and go once it has answered.
# shellcheck source=sip_support.sh
source "$(dirname "$0")/sip_support.sh" "$1"

share() { python3 "$e2e_dir/sip_tone_share.py" "$@"; }
settings "SIP:sip:bank@127.0.0.1:$sip_port"

# The announcement, then the failure.
start_scripted_far_end
start_on_line
keys F5
scripted_event INVITE
wait_status Ringing
sleep 4.5  # the tone share reads the second to the fourth second of what played
heard=$(share "$work/played.raw" 440 2>/dev/null || echo 0)
awk -v s="$heard" 'BEGIN { exit !(s > 0.5) }' || fail "the announcement is $heard of what played"
script_command fail 404
wait_status "Not found"
scripted_event ACK
leave
expect_ended_restored

# Early media whose first packets come before the 183: they are heard too, from the first.
start_scripted_far_end
script_command prelude
start_on_line
keys F5
scripted_event INVITE
wait_status Ringing
sleep 0.5
first=$(share "$work/played.raw" 1000 0 0.4 2>/dev/null || echo 0)
awk -v s="$first" 'BEGIN { exit !(s > 0.5) }' || fail "the first packets are $first of what played"
leave
expect_ended_restored

# Early media, then the answer: F6 while it rings sends nothing and keeps nothing; after the
# answer it sends the account number.
start_scripted_far_end
start_on_line
keys F5
wait_status Ringing
keys F6
wait_status "Wait for the bank to answer"
scripted_event "RTP 0 "  # this end's audio goes too, so that a far end behind NAT finds it
script_command answer
wait_status Connected
[ "$(scripted_count DIGIT)" = 0 ] || fail "digits asked for while it rang went out"
keys F6
scripted_event "DIGIT #"
digits=$(awk '$2 == "DIGIT" { printf "%s", $3 }' "$far/scripted.log")
[ "$digits" = "5551234#" ] || fail "the far end received '$digits'"
leave
scripted_event BYE
expect_ended_restored
echo PASS
