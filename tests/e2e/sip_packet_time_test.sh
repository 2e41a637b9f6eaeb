#!/usr/bin/env bash
# Packet time: the offer asks for 20 ms packets (a=ptime:20), and this end sends 20 ms of
# G.711 in each packet to a far end that says nothing of it, and what the far end's own a=ptime
# asks for to one that does (30 ms: 240 bytes). The far end is the tests' own.
# shellcheck source=sip_support.sh
source "$(dirname "$0")/sip_support.sh" "$1"

# expect_audio_bytes BYTES: the far end has had 25 audio packets from this end, all of BYTES.
expect_audio_bytes() {
  for _ in $(seq 100); do
    [ "$(scripted_count "RTP 0 ")" -ge 25 ] && break
    sleep 0.05
  done
  sizes=$(awk '$2 == "RTP" && $3 == 0 { print $5 }' "$far/scripted.log" | sort -u | tr '\n' ' ')
  [ "$sizes" = "$1 " ] || fail "audio payloads of $sizes bytes, wanted $1"
}

settings "SIP:sip:bank@127.0.0.1:$sip_port"
for ptime in none 30; do
  start_scripted_far_end
  script_command auto
  [ "$ptime" = none ] || script_command ptime "$ptime"
  start_on_line
  keys F5
  wait_status Connected
  scripted_event "INVITE ptime=20"
  if [ "$ptime" = none ]; then expect_audio_bytes 160; else expect_audio_bytes 240; fi
  leave
  scripted_event BYE
  expect_ended_restored
done
echo PASS
