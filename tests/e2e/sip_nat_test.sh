#!/usr/bin/env bash
# Behind a real NAT: the program in a network namespace of its own, a router namespace that
# masquerades (nftables) what leaves toward a third, where kamailio registers and relays to a
# baresip far end; veth pairs join them, and no route leads back past the NAT. The Contact and
# the SDP name the address that the registrar saw (Via received and rport), so that the
# registration, the far end's re-INVITE and BYE, and the voice both ways all pass the NAT; a
# keep-alive crosses it while the call is up. Where no network namespace can be made, a relay
# on loopback that changes the source port stands in for the NAT, and the test says so.
# shellcheck source=sip_support.sh
source "$(dirname "$0")/sip_support.sh" "$1"
need_tools kamailio nft ip

inside="quennick-nat-in-$$"
router="quennick-nat-router-$$"
outside="quennick-nat-out-$$"
nat_cleanup() {
  sip_cleanup
  local space
  for space in "$inside" "$router" "$outside"; do ip netns delete "$space" 2>/dev/null || true; done
}
real_nat=false
if ip netns add "$router" 2>/dev/null; then
  real_nat=true
  trap nat_cleanup EXIT
else
  [ "${CI:-}" = true ] && fail "no network namespace can be made here"
  echo "SKIP: no network namespace can be made here: the real NAT is skipped, a relay stands in"
fi
in_() { ip netns exec "$inside" "$@"; }
router_() { ip netns exec "$router" "$@"; }
out_() { ip netns exec "$outside" "$@"; }

# make_nat: the three namespaces, their veth pairs, the router's masquerade.
make_nat() {
  ip netns add "$inside"
  ip netns add "$outside"
  ip link add q-in type veth peer name q-router-in netns "$router"
  ip link set q-in netns "$inside"
  ip link add q-out type veth peer name q-router-out netns "$router"
  ip link set q-out netns "$outside"
  in_ ip link set lo up
  in_ ip addr add 10.77.1.2/24 dev q-in
  in_ ip link set q-in up
  in_ ip route add default via 10.77.1.1
  router_ ip link set lo up
  router_ ip addr add 10.77.1.1/24 dev q-router-in
  router_ ip addr add 203.0.113.1/24 dev q-router-out
  router_ ip link set q-router-in up
  router_ ip link set q-router-out up
  router_ sysctl -qw net.ipv4.ip_forward=1
  out_ ip link set lo up
  out_ ip addr add 203.0.113.2/24 dev q-out
  out_ ip link set q-out up
  # The router masquerades what leaves toward the outside and, as home routers do, drops what
  # comes in unasked (so that the far end's first RTP, sent before the program's, leaves no
  # connection behind that would make the masquerade move the program's port); it counts the
  # keep-alives that pass: four bytes of CRLF CRLF toward the registrar.
  router_ nft -f - <<'RULES'
table ip nat {
  chain postrouting { type nat hook postrouting priority srcnat; oifname "q-router-out" masquerade; }
}
table ip filter {
  chain input { type filter hook input priority filter; iifname "q-router-out" ct state new drop; }
}
table ip watch {
  chain forward {
    type filter hook forward priority filter;
    udp dport 5060 udp length 12 counter name keepalives
  }
  counter keepalives { }
}
RULES
  if out_ ip route get 10.77.1.2 >/dev/null 2>&1; then fail "the outside has a route to the inside"; fi
}

# Behind the real NAT the registrar and the far end are at 203.0.113.2 beyond the router, whose
# address the registrar sees; behind the relay, on loopback, at the relay's port.
registrar_port=5060
if $real_nat; then
  make_nat
  far_host=203.0.113.2
  far_in=(ip netns exec "$outside")
  program_in=(ip netns exec "$inside")
  registrar=203.0.113.2
  account_host=203.0.113.2
else
  registrar_port=$((base + 3))
  far_in=()
  program_in=()
  registrar=127.0.0.1
  python3 "$e2e_dir/sip_nat_relay.py" "$registrar_port" "$work/relay.log" &
  helper_pids+=($!)
  for _ in $(seq 100); do
    grep -q PORTS "$work/relay.log" 2>/dev/null && break
    sleep 0.05
  done
  account_host=127.0.0.1:$(awk '$1 == "PORTS" { print $2 }' "$work/relay.log")
fi
password=Bank-pass-7e1
mkdir -p "$work/config/quennick" "$work/kamailio"
{
  kamailio_head "udp:$registrar:$registrar_port"
  cat <<CONFIG
request_route {
  if (has_totag()) {
    if (loose_route()) { xlog("L_NOTICE", "IN-DIALOG \$rm \$ru\n"); t_relay(); exit; }
    if (is_method("ACK")) { t_check_trans(); exit; }
    sl_send_reply("404", "Not here");
    exit;
  }
  if (is_method("CANCEL")) { if (t_check_trans()) t_relay(); exit; }
  if (is_method("REGISTER")) {
    if (!pv_www_authenticate("\$td", "$password", "0")) { www_challenge("\$td", "0"); exit; }
    if (save("location")) xlog("L_NOTICE", "REGISTERED \$ct\n");
    exit;
  }
  if (!pv_proxy_authenticate("\$fd", "$password", "0")) { proxy_challenge("\$fd", "0"); exit; }
  record_route();
  \$ru = "sip:bank@$far_host:$sip_port";
  t_relay();
}
CONFIG
} >"$work/kamailio/kamailio.cfg"
start_kamailio "${far_in[@]}"

run_in=("${far_in[@]}")
start_far_end auto
echo "<sip:me@$account_host>;auth_pass=$password;regint=600" >"$work/config/quennick/sip-account"
chmod 600 "$work/config/quennick/sip-account"
settings "SIP:"
sox -q -n -r 8000 -c 1 -b 16 -e signed -t raw "$work/microphone.raw" synth 60 sine 1000 vol 0.2
run_in=("${program_in[@]}")

# Registered with the address that the registrar saw: the router's, or the relay's port.
start_on_line
wait_status Registered
if $real_nat; then
  seen="203.0.113.1:[0-9]*"
else
  seen="127.0.0.1:$(awk '$1 == "PORTS" { print $3 }' "$work/relay.log")"
fi
registrar_log | grep -q "^REGISTERED <sip:quennick@$seen>" ||
  fail "the registrar bound another contact: $(registrar_log)"

# The call, through the NAT, and its voice both ways.
keys F5
wait_status Connected
far_event CALL_ESTABLISHED
share() { python3 "$e2e_dir/sip_tone_share.py" "$1" "$2"; }
for _ in $(seq 200); do
  heard=$(share "$work/played.raw" 440 2>/dev/null || echo 0)
  decoded=("$far"/dump-*-dec.wav)
  spoken=$(share "${decoded[0]}" 1000 2>/dev/null || echo 0)
  awk -v h="$heard" -v s="$spoken" 'BEGIN { exit !(h > 0.5 && s > 0.5) }' && break
  sleep 0.1
done
awk -v s="$heard" 'BEGIN { exit !(s > 0.5) }' || fail "the far end's voice is $heard of what played"
awk -v s="$spoken" 'BEGIN { exit !(s > 0.5) }' || fail "the microphone is $spoken of what the far end heard"

# The far end's re-INVITE (hold, then resume) comes in through the NAT and is answered.
far_command hold
far_command resume
for _ in $(seq 100); do
  [ "$(grep -c " CALL_REMOTE_SDP answer" "$far/events.log")" -ge 2 ] && break
  sleep 0.05
done
[ "$(grep -c " CALL_REMOTE_SDP answer" "$far/events.log")" -ge 2 ] ||
  fail "the far end's re-INVITEs were not answered: $(registrar_log | grep IN-DIALOG)"
keys F6
expect_far_digits "5551234#"

# A keep-alive crosses the NAT toward the registrar within 25 s.
keepalives() {
  if $real_nat; then
    # Read whole first: grep -q leaving early would fail the pipe by nft's SIGPIPE.
    [[ $(router_ nft list counter ip watch keepalives) == *"packets "[1-9]* ]]
  else
    grep -q KEEPALIVE "$work/relay.log"
  fi
}
for _ in $(seq 300); do
  keepalives && break
  sleep 0.1
done
keepalives || fail "no keep-alive crossed the NAT in 30 s"

# The far end's BYE comes in through the NAT too.
far_command hangup
wait_status "Hung up"
leave
expect_ended_restored
echo PASS
