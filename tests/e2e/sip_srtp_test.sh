#!/usr/bin/env bash
# SRTP when the account asks for it: with "mediaenc=srtp-mand" the call's audio and its
# telephone-events go out encrypted, keyed by the SDP, and the far end (baresip with its srtp
# module and the same setting) still hears every digit and takes this end's SRTCP; a far end without SRTP is refused rather than spoken to in
# the clear.
# shellcheck source=sip_support.sh
source "$(dirname "$0")/sip_support.sh" "$1"

mkdir -p "$work/config/quennick"
echo "<sip:me@127.0.0.1>;regint=0;mediaenc=srtp-mand" >"$work/config/quennick/sip-account"
chmod 600 "$work/config/quennick/sip-account"
settings "SIP:sip:bank@127.0.0.1:$sip_port"
wire=false
capture_rtp && wire=true

far_account=";mediaenc=srtp-mand"
start_far_end auto
call_and_send_account
sleep 0.2
if $wire; then
  # SRTP adds a 10-byte tag to every payload: 160 bytes of 20 ms of G.711, 4 of an event.
  sizes=$(awk 'NR > 1 { print $6 }' "$work/rtp.log" | sort -u | tr '\n' ' ')
  [ "$sizes" = "14 170 " ] || fail "payload sizes on the wire: $sizes"
fi
# RTCP goes as SRTCP: the far end reports only what it could decrypt.
far_event CALL_RTCP 10
leave
far_event CALL_CLOSED
expect_ended_restored
stop_far_end

# A far end that has no SRTP: the call is refused, and no RTP goes to it.
far_account=""
start_far_end auto
$wire && : >"$work/rtp.log"
start_on_line
keys F5
wait_status "Call failed (488)"
if $wire; then
  [ ! -s "$work/rtp.log" ] || fail "RTP went to a far end without SRTP: $(head -3 "$work/rtp.log")"
fi
leave
expect_ended_restored
echo PASS
