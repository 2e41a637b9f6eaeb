#!/usr/bin/env bash
# A settings file too large to read in any time a user would wait (a sparse terabyte of NUL
# bytes, which the reader drops one by one) does not hold the program: Ctrl+C breaks it off
# with its key prompt, and SIGTERM ends it, each with status 0 and the terminal as it was.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"

# reading_settings: waits until the program has read into BANK.DAT, so that the ending meets
# the read and not the start before it.
reading_settings() {
  local pid fd
  pid=$(program_pid)
  for _ in $(seq 200); do
    for fd in /proc/"$pid"/fd/*; do
      [ "$(readlink "$fd" 2>/dev/null)" = "$work/BANK.DAT" ] || continue
      [ "$(awk '/^pos:/ {print $2}' "/proc/$pid/fdinfo/${fd##*/}" 2>/dev/null)" -gt 0 ] 2>/dev/null &&
        return 0
    done
    sleep 0.05
  done
  fail "the program did not start reading BANK.DAT"
}

for ending in C-c TERM; do
  rm -f "$work/BANK.DAT"
  truncate -s 1T "$work/BANK.DAT" || fail "no sparse file here"
  start 100 30 screen
  reading_settings
  if [ "$ending" = C-c ]; then
    keys C-c
    wait_for "Hit any key to return to system"
    expect_at 1 1 "*Break*"
    keys Space
  else
    kill -TERM "$(program_pid)"
  fi
  expect_ended_restored
  stop
done
rm -f "$work/BANK.DAT"
echo PASS
