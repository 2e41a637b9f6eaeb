#!/usr/bin/env bash
# Requests inside the call from a far end of the tests' own: OPTIONS is answered 200 with the
# methods the call takes, an UPDATE without SDP (a session refresh) 200, and one with SDP 200 with
# the answer; a re-INVITE without SDP gets an offer; the call goes on, and the digits still reach
# the far end.
# shellcheck source=sip_support.sh
source "$(dirname "$0")/sip_support.sh" "$1"

call_scripted_far_end
script_command options
scripted_event "RESPONSE OPTIONS "
scripted_event "RESPONSE OPTIONS 200 INVITE,ACK,BYE,CANCEL,OPTIONS,UPDATE$" 1
script_command update
scripted_event "RESPONSE UPDATE "
scripted_event "RESPONSE UPDATE 200 " 1
# An UPDATE with an offer is answered in its 200, as a re-INVITE is.
script_command update inactive
scripted_event "ANSWER inactive"
script_command update sendrecv
scripted_event "ANSWER sendrecv"
# A re-INVITE without SDP is answered with an offer, and the far end's answer comes in the ACK.
script_command reinvite none
scripted_event "RESPONSE INVITE "
scripted_event "RESPONSE INVITE 200 " 1
scripted_event "OFFER True"
keys F6
scripted_event "DIGIT #"
digits=$(awk '$2 == "DIGIT" { printf "%s", $3 }' "$far/scripted.log")
[ "$digits" = "5551234#" ] || fail "the far end received '$digits'"
wait_status "Your Account Number has been sent"
leave
scripted_event BYE
expect_ended_restored
echo PASS
