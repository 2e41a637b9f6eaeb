#!/usr/bin/env bash
# The login's check under `ulimit -v`: the right password is never taken for an intruder, at any
# limit just below the one at which the check gets its memory; and a check that cannot get it
# leads back to the login, never to the setup screen, which would show the account number, and
# ends with the fatal report when it fails again.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"

if [[ $(nm -D "$program" 2>/dev/null) == *" __asan_init"* ]]; then
  echo "SKIP: a sanitizer build cannot run with a limited address space"
  exit 77
fi

# "Open Sesame" at the program's own costs (128 MiB, 3 passes).
# shellcheck disable=SC2016  # the dollars are the hash text's own
stored='$argon2id$v=19$m=131072,t=3,p=1$3BuNXrPI8IaAgVYBv9ub2g$1arJrWGIlVRKtWKUeYX7NjsHU1SJnHitk7R7NSyiQds'
bank_file() { printf '"%s","5551234","12345678","9999","MODEM.TXT","ATL3M2"\r\n' "$stored"; }
real_program=$program
program="$work/limited"

# start_limited KB: the program under an address-space limit of KB kilobytes.
start_limited() {
  bank_file >"$work/BANK.DAT"
  printf '#!/bin/sh\nulimit -v %s\nexec "%s"\n' "$1" "$real_program" >"$program"
  chmod +x "$program"
  start 100 30 screen
  wait_for "Enter Your Password :"
}

# login TEXT: types TEXT at the login prompt and says where it led: menu, intruder, login (the
# prompt again, empty), setup or report.
login() {
  tmux_ send-keys -t q -l "$1"
  wait_for "***"
  keys Enter
  local screen
  for _ in $(seq 400); do
    screen=$(pane)
    case $screen in
      *"ESCAPE - Exit Program"*) echo menu && return ;;
      *"Welcome to DOS!"*) echo intruder && return ;;
      *"Telephone Number"*) echo setup && return ;;
      *"in module QUENNICK"*) echo report && return ;;
      *"Enter Your Password :"*) [[ $screen == *"*"* ]] || { echo login && return; } ;;
    esac
    sleep 0.05
  done
  echo nothing
}

# A wrong password where the check cannot get its memory: the login again, then the report.
start_limited 200000
[ "$(login "wrong")" = login ] || fail "a failed check did not lead back to the login"
[ "$(pane | grep -c .)" = 1 ] || fail "more than the login prompt on the screen"
[ "$(login "wrong")" = report ] || fail "a second failed check did not end with the report"
wait_for "Out of memory in line No line number in module QUENNICK at address 0001:0006"
wait_for "Hit any key to return to system"
# Keys struck within the prompt's short pause are thrown away: the key comes after it.
sleep 0.6
keys Space
expect_ended_restored
[ "$(cat "$work/BANK.DAT")" = "$(bank_file)" ] || fail "BANK.DAT changed: $(cat -v "$work/BANK.DAT")"
! grep -q "12345678" <(pane) || fail "the account number was shown"
stop

# The least limit, to 8 KB, at which the right password opens the menu...
low=150000
high=400000
while [ $((high - low)) -gt 8 ]; do
  middle=$(((low + high) / 2))
  start_limited "$middle"
  if [ "$(login "open sesame")" = menu ]; then high=$middle; else low=$middle; fi
  stop
done
# ...and below it the right password leads back to the login (or, where the memory is laid out
# so, to the menu), never to the intruder's end.
for kb in $(seq $((high - 8)) -25 $((high - 400))); do
  start_limited "$kb"
  result=$(login "open sesame")
  [[ $result == login || $result == menu ]] ||
    fail "the right password under ulimit -v $kb (the menu from $high): $result"
  stop
done
echo PASS
