#!/usr/bin/env bash
# Running out of memory is run-time error 7, not an abort: a settings field too large for the
# address space left by `ulimit -v` fails the start: the error's text, then the setup screen, from
# which Ctrl+C leaves with the terminal settings as they were found and exit status 0. A password
# stored in the clear that the start cannot hash is never lost by the setup that follows.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"

# The sanitizers reserve terabytes of address space and cannot start under such a limit.
if [[ $(nm -D "$program" 2>/dev/null) == *" __asan_init"* ]]; then
  echo "SKIP: a sanitizer build cannot run with a limited address space"
  exit 77
fi

# A 300 MiB account number: reading it needs more than the 400 MB the limit leaves.
{
  printf '"","5551234","'
  head -c 300M /dev/zero | tr '\0' 1
  printf '","9999","MODEM.TXT","ATL3M2"\r\n'
} >"$work/BANK.DAT"

real_program=$program
program="$work/limited"
printf '#!/bin/sh\nulimit -v 400000\nexec "%s"\n' "$real_program" >"$program"
chmod +x "$program"

start 100 30 screen
wait_for "Out of memory" 30
expect_at 1 1 "Out of memory"
keys Space
wait_for "Enter Your Bank's Telephone Number?"
break_off
! grep -q "terminate called" "$work/stderr" || fail "the program aborted: $(cat "$work/stderr")"
stop

# A password in the clear, which a limit that leaves too little for its hash keeps the start from
# reading: the five settings typed at the setup replace the file only with that password, hashed.
# The same limit refuses the hash again, so the save fails and the file keeps its password, for
# which the next start asks.
printf '"Sesame","5551234","12345678","9999","MODEM.TXT","ATL3M2"\r\n' >"$work/BANK.DAT"
printf '#!/bin/sh\nulimit -v 180000\nexec "%s"\n' "$real_program" >"$program"
start 100 30 screen
wait_for "Out of memory" 30
keys Space
wait_for "Enter Your Bank's Telephone Number?"
keys 5550000 Enter 87654321 Enter 4321 Enter MODEM.TXT Enter ATM0 Enter
wait_for "Hit any key to return to system" 30
# Keys struck within the report's short pause are thrown away: Space until one is taken.
for _ in $(seq 50); do
  [ -s "$work/status" ] && break
  keys Space
  sleep 0.2
done
expect_ended_restored
grep -q '^"Sesame",' "$work/BANK.DAT" || fail "the password is gone: $(cat -v "$work/BANK.DAT")"
program=$real_program
stop
start 100 30 screen
wait_for "Enter Your Password :"
keys Sesame Enter
wait_for_menu
end_restored Escape
echo PASS
