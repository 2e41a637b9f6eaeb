#!/usr/bin/env bash
# Every ending hands the terminal back as it was found (stty settings before and after the same)
# with exit status 0: Escape, SIGTERM, SIGHUP and SIGINT from outside, Ctrl+C in a line read,
# and a terminal that cannot show the screen at all.
source "$(dirname "$0")/terminal_support.sh"
write_settings

start 100 30 screen
wait_for_menu
leave
expect_ended_restored
[ -z "$(pane | grep -v '^$' || true)" ] || fail "the screen was not handed back cleared"
stop

for signal in TERM HUP INT; do
  start 100 30 screen
  wait_for_menu
  kill -"$signal" "$(program_pid)"
  expect_ended_restored
  stop
done

# A signal during a line read ends the program just the same.
start 100 30 screen
wait_for_menu
keys F3
wait_for "Enter Your Bank's Telephone Number?"
kill -TERM "$(program_pid)"
expect_ended_restored
stop

# Ctrl+C in a line read breaks off the program after one more key.
start 100 30 screen
wait_for_menu
keys F3
wait_for "Enter Your Bank's Telephone Number?"
keys C-c
wait_for "*Break*"
wait_for "Hit any key to return to system"
[ ! -e "$work/status" ] || fail "the program ended before the key"
keys Space
expect_ended_restored
stop

# Ctrl+C in the menu is an ordinary key that the menu ignores.
start 100 30 screen
wait_for_menu
keys C-c
sleep 0.3
[ ! -e "$work/status" ] || fail "Ctrl+C in the menu ended the program"
leave
expect_ended_restored
stop

# A terminal that terminfo does not know: a clear message on standard error, the fatal report on
# standard output, status 0, nothing changed.
start 100 30 quennick-no-such-terminal
expect_ended_restored
grep -qF 'the terminal "quennick-no-such-terminal" cannot show the screen' "$work/stderr" ||
  fail "no message: $(cat "$work/stderr")"
wait_for "Illegal function call in line No line number in module QUENNICK at address 0003:0003"
echo PASS
