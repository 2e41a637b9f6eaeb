#!/usr/bin/env bash
# Every ending hands the terminal back as it was found (stty settings before and after the same)
# with exit status 0: Escape, every signal from outside whose default would end the program,
# Ctrl+C in a line read and in the menu; a crash signal, which the program still dies of; and
# with status 1 a terminal that cannot show the screen at all.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"
write_settings

start 100 30 screen
wait_for_menu
end_restored Escape
[ -z "$(pane | grep -v '^$' || true)" ] || fail "the screen was not handed back cleared"
stop

for signal in $ending_signals; do
  start 100 30 screen
  wait_for_menu
  kill -"$signal" "$(program_pid)"
  expect_ended_restored
  stop
done

# A crash signal hands the terminal back, cleared, and the program still dies of it: the shell
# sees 128 + its number. The sanitizer build reports a SIGSEGV or SIGBUS itself and aborts.
for signal in ABRT SEGV BUS FPE ILL; do
  start 100 30 screen
  wait_for_menu
  kill -"$signal" "$(program_pid)"
  for _ in $(seq 200); do [ -s "$work/stty.after" ] && break; sleep 0.05; done
  want=$((128 + $(kill -l "$signal")))
  if grep -q "AddressSanitizer: $signal\|AddressSanitizer:DEADLYSIGNAL" "$work/stderr" 2>/dev/null; then
    want=$((128 + $(kill -l ABRT)))
  fi
  expect_ended_restored "$want"
  [ -z "$(pane | grep -v '^$' || true)" ] || fail "SIG$signal: the screen was not handed back"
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

# Ctrl+C in the menu breaks off the program too, after one more key; the exit's modem lines are
# not sent.
rm -f "$work/MODEM.TXT"
start 100 30 screen
wait_for_menu
keys C-c
wait_for "*Break*"
wait_for "Hit any key to return to system"
sleep 0.3
[ ! -e "$work/status" ] || fail "the program ended before the key"
keys F10
expect_ended_restored
! grep -qF "ATH0" "$work/MODEM.TXT" || fail "the exit's modem lines were sent"
stop

# A terminal that terminfo does not know: one line on standard error that says why, nothing on
# the terminal, status 1, nothing changed.
start 100 30 quennick-no-such-terminal
expect_ended_restored 1
[ "$(cat "$work/stderr")" = 'quennick: no display to open a window on, and the terminal "quennick-no-such-terminal" cannot show the screen' ] ||
  fail "standard error: $(cat "$work/stderr")"
[ -z "$(pane | grep -v '^$' || true)" ] || fail "the terminal shows something"
echo PASS
