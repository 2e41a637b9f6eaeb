#!/usr/bin/env bash
# Names that the system resolver knows and DNS does not: "localhost" from /etc/hosts, and a
# PBX's name on a machine without a default route, where no DNS server can be reached (a
# network namespace of the test's own with loopback alone, its /etc/hosts and resolv.conf
# given by ip netns exec). The call goes through and the digits arrive, also where the name
# has an IPv6 address before its IPv4 one and the PBX listens on IPv4 alone.
# shellcheck source=sip_support.sh
source "$(dirname "$0")/sip_support.sh" "$1"

start_far_end auto
settings "SIP:sip:bank@localhost:$sip_port"
call_and_send_account
leave
far_event CALL_CLOSED
expect_ended_restored
stop_far_end

namespace="quennick-resolver-$$"
if ! command -v ip >/dev/null || ! ip netns add "$namespace" 2>/dev/null; then
  [ "${CI:-}" = true ] && fail "a network namespace cannot be made here"
  echo "SKIP: no network namespace can be made here: the machine without a default route is not tried"
  echo PASS
  exit 0
fi
namespace_cleanup() {
  sip_cleanup
  ip netns delete "$namespace" 2>/dev/null || true
  rm -rf "/etc/netns/$namespace"
}
trap namespace_cleanup EXIT
mkdir -p "/etc/netns/$namespace"
# Both families, IPv6 first as Debian writes localhost: the far end listens on IPv4 alone.
printf '::1 pbx.bank.test\n127.0.0.1 pbx.bank.test\n' >"/etc/netns/$namespace/hosts"
echo "nameserver 192.0.2.53" >"/etc/netns/$namespace/resolv.conf"
ip netns exec "$namespace" ip link set lo up
ip netns exec "$namespace" ip route show default | grep -q . && fail "the namespace has a default route"
run_in=(ip netns exec "$namespace")
start_far_end auto
settings "SIP:sip:bank@pbx.bank.test:$sip_port"
call_and_send_account
leave
far_event CALL_CLOSED
expect_ended_restored
echo PASS
