#!/usr/bin/env bash
# Registration against a registrar of the test's own, for what kamailio does not do: a 401
# that repeats its nonce ends the registration after one digest; a stale nonce is answered
# afresh; a 503's Retry-After sets when the REGISTER comes again.
# shellcheck source=sip_support.sh
source "$(dirname "$0")/sip_support.sh" "$1"

registrar_port=$((base + 3))
mkdir -p "$work/config/quennick"
echo "<sip:me@127.0.0.1:$registrar_port>;auth_pass=Bank-pass-7e1;regint=60" \
  >"$work/config/quennick/sip-account"
chmod 600 "$work/config/quennick/sip-account"
settings "SIP:"

# start_registrar MODE: sip_registrar.py in MODE, its REGISTERs in $work/registrar.log.
start_registrar() {
  stop_far_end
  rm -f "$work/registrar.log"
  python3 "$e2e_dir/sip_registrar.py" "$registrar_port" "$work/registrar.log" "$1" &
  far_pids+=($!)
  for _ in $(seq 100); do
    grep -q LISTENING "$work/registrar.log" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "the registrar did not start"
}
registers() { awk '$2 == "REGISTER" { printf "%s ", $3 }' "$work/registrar.log"; }

# The same nonce again after the digest: refused, and no third REGISTER.
start_registrar same-nonce
start_on_line
wait_status_lines "Registration refused:" "wrong user name or password (401)"
sleep 1
[ "$(registers)" = "plain digest " ] || fail "the REGISTERs were: $(registers)"
leave
expect_ended_restored

# A stale nonce: answered once more, with the new nonce, and registered.
start_registrar stale
start_on_line
wait_status Registered
[ "$(registers)" = "plain digest digest " ] || fail "the REGISTERs were: $(registers)"
leave
expect_ended_restored

# Retry-After: 2 on a 503: the next REGISTER two seconds later, not the usual 30.
start_registrar retry-after:2
start_on_line
wait_status "Registration failed (503)"
for _ in $(seq 160); do
  [ "$(grep -c REGISTER "$work/registrar.log")" -ge 2 ] && break
  sleep 0.05
done
gap=$(awk '$2 == "REGISTER" { t[n++] = $1 } END { if (n >= 2) printf "%d", (t[1] - t[0]) * 1000 }' \
  "$work/registrar.log")
[ -n "$gap" ] || fail "no second REGISTER within 8 s of a Retry-After of 2 s"
[ "$gap" -ge 1900 ] || fail "the second REGISTER came after $gap ms, before the Retry-After"
leave
expect_ended_restored
echo PASS
