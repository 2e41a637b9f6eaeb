#!/usr/bin/env bash
# "SIP:" through an account: the account file in $XDG_CONFIG_HOME/quennick/sip-account, refused
# when others can read it and read afresh at every F5; registration with digest authentication at a kamailio registrar on
# loopback, which also challenges the INVITE and relays it to a baresip far end; a wrong
# password is refused by the registrar and sent only once; the password never shows, and is
# gone from memory once a call without registration has ended.
# shellcheck source=sip_support.sh
source "$(dirname "$0")/sip_support.sh" "$1"
need_tools kamailio

registrar_port=$((base + 3))
password=Bank-pass-7e1
account="$work/config/quennick/sip-account"
mkdir -p "$work/config/quennick" "$work/kamailio"
# Digest against one plain password, no database: REGISTER saved in memory, INVITE relayed to
# the far end's user.
{
  kamailio_head "udp:127.0.0.1:$registrar_port"
  cat <<CONFIG
request_route {
  if (has_totag()) {
    if (loose_route()) { t_relay(); exit; }
    if (is_method("ACK")) { t_check_trans(); exit; }
    sl_send_reply("404", "Not here");
    exit;
  }
  if (is_method("CANCEL")) { if (t_check_trans()) t_relay(); exit; }
  if (is_method("REGISTER")) {
    if (!pv_www_authenticate("\$td", "$password", "0")) {
      xlog("L_NOTICE", "CHALLENGED \$rm\n");
      www_challenge("\$td", "0");
      exit;
    }
    if (save("location")) xlog("L_NOTICE", "REGISTERED \$fu\n");
    exit;
  }
  if (!pv_proxy_authenticate("\$fd", "$password", "0")) {
    xlog("L_NOTICE", "CHALLENGED \$rm\n");
    proxy_challenge("\$fd", "0");
    exit;
  }
  xlog("L_NOTICE", "RELAYED \$rm \$ru\n");
  record_route();
  \$ru = "sip:bank@127.0.0.1:$sip_port";
  t_relay();
}
CONFIG
} >"$work/kamailio/kamailio.cfg"
start_kamailio

# write_account MODE PASSWORD: the account line, as a baresip user writes it.
write_account() {
  echo "<sip:me@127.0.0.1:$registrar_port>;auth_pass=$2;regint=60" >"$account"
  chmod "$1" "$account"
}

# Readable by others: refused, with the reason and the file on the screen, and nothing sent.
write_account 644 "$password"
settings "SIP:"
start_on_line
wait_status "SIP account refused: others can read it"
wait_for "chmod 600 " 5  # the second row follows the first
keys F5
sleep 0.5
[ -z "$(registrar_log)" ] || fail "the refused account reached the registrar: $(registrar_log)"
leave
expect_ended_restored

# The owner's alone: registered with digest authentication, then a call through the registrar,
# itself challenged, with the account number's digits at the far end.
start_far_end auto
write_account 600 "$password"
start_on_line
wait_status Registered
registrar_log | grep -qx "REGISTERED sip:me@127.0.0.1:$registrar_port" ||
  fail "the registrar saved nothing: $(registrar_log)"
keys F5
wait_status Connected
registrar_log | grep -qx "RELAYED INVITE sip:5551234@127.0.0.1:$registrar_port" ||
  fail "the INVITE was not relayed: $(registrar_log)"
keys F6
expect_far_digits "5551234#"
pane | grep -qF "$password" && fail "the password is on the screen"
# The registration keeps the password while the port is open, and the scan finds it there.
python3 "$e2e_dir/memory_scan.py" "$(program_pid)" "$password" >/dev/null &&
  fail "the memory scan did not find the registration's password"
keys F4
far_event CALL_CLOSED
leave
expect_ended_restored
grep -qF "$password" "$work/BANK.DAT" "$work/stderr" && fail "the password was written out"

# Without a registration the password is the call's alone: after the call no byte of it is
# left in the program's memory, where a core dump or gcore would find it. The security code,
# sent on the call by F7, stays for the whole run, but only in pages that a dump leaves out.
echo "<sip:me@127.0.0.1:$registrar_port>;auth_pass=$password;regint=0" >"$account"
code=86420975
printf '"","5551234","5551234#","%s","SIP:","ATL3M2"\r\n' "$code" >"$work/BANK.DAT"
start_on_line
closed=$(grep -c " CALL_CLOSED " "$far/events.log")
keys F5
wait_status Connected
keys F7
expect_far_digits "5551234#$code"
keys F4
for _ in $(seq 200); do
  [ "$(grep -c " CALL_CLOSED " "$far/events.log")" -gt "$closed" ] && break
  sleep 0.05
done
# Scanned until the BYE's answer has come, after which libre lets the call's digest state go.
for _ in $(seq 100); do
  python3 "$e2e_dir/memory_scan.py" "$(program_pid)" "$password" >"$work/scan" && break
  sleep 0.05
done
[ -s "$work/scan" ] && fail "the password stays in memory after the call: $(cat "$work/scan")"
python3 "$e2e_dir/memory_scan.py" --dumped "$(program_pid)" "$code" >"$work/scan" ||
  fail "a core dump would hold the security code after the call: $(cat "$work/scan")"
leave
expect_ended_restored

# A wrong password: the registrar refuses it, and the status window says so. Its digest is
# sent once and never again: one REGISTER, one with the digest, then nothing.
write_account 600 wrong-password
challenges_before=$(registrar_log | grep -c "CHALLENGED REGISTER")
start_on_line
wait_status_lines "Registration refused:" "wrong user name or password (401)"
sleep 1
challenges=$(($(registrar_log | grep -c "CHALLENGED REGISTER") - challenges_before))
[ "$challenges" -eq 2 ] || fail "the registrar challenged $challenges REGISTERs of the wrong password"
leave
expect_ended_restored

# Refused at the start, then mended by the chmod that the status window asks for: the next F5
# reads the file afresh and calls through the account, without F3 or a restart. F7 before it
# calls nobody, so the security code 9999 never reaches the registrar; the bank's number
# *31#5551234 reaches it with its "#" escaped.
write_account 644 "$password"
printf '"","*31#5551234","5551234#","9999","SIP:","ATL3M2"\r\n' >"$work/BANK.DAT"
start_on_line
wait_status "SIP account refused: others can read it"
chmod 600 "$account"
keys F7
wait_status "No call is up"
keys F5
wait_status Connected
registrar_log | grep -qx "RELAYED INVITE sip:\*31%235551234@127.0.0.1:$registrar_port" ||
  fail "the call after the chmod did not go through the account: $(registrar_log)"
registrar_log | grep -q 9999 && fail "the security code reached the registrar: $(registrar_log)"
leave
expect_ended_restored
echo PASS
