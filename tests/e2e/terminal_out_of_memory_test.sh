#!/usr/bin/env bash
# Running out of memory is run-time error 7, not an abort: a settings field too large for the
# address space left by `ulimit -v` fails the start: the error's text, then the setup screen, from
# which Ctrl+C leaves with the terminal settings as they were found and exit status 0.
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
keys C-c
wait_for "Hit any key to return to system"
keys Space
expect_ended_restored
! grep -q "terminate called" "$work/stderr" || fail "the program aborted: $(cat "$work/stderr")"
echo PASS
