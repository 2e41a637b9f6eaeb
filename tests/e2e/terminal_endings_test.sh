#!/usr/bin/env bash
# The endings of the built program in a terminal: the command line's answers; Escape, F10 and
# SIGTERM leave the exit's two modem lines in the port file with the terminal restored and
# status 0; an error that comes back while the setup screen reopens the port ends with the
# fatal report, which still stands on the terminal after the screen has been handed back.
source "$(dirname "$0")/terminal_support.sh"

# The command line, without a screen, a settings file or a port.
cd "$work"
[ "$("$program" --version)" = "Quennick V1.2" ] || fail "--version says: $("$program" --version)"
"$program" --help | grep -qF "quennick(1)" || fail "--help does not point to quennick(1)"
status=0
"$program" --bogus >out 2>err || status=$?
[ "$status" = 2 ] || fail "an unknown argument gave status $status"
[ "$(wc -l <err)" = 1 ] && [ ! -s out ] || fail "an unknown argument said: $(cat out err)"
[ ! -e BANK.DAT ] || fail "an unknown argument started the program"
cd - >/dev/null

exit_lines=$(printf 'ATL3M2;^M\r\nATH0;^M\r\nATZ^M\r\n' | od -An -c)
for ending in Escape F10 TERM; do
  write_settings
  rm -f "$work/MODEM.TXT"
  start 100 30 screen
  wait_for_menu
  end_by "$ending"
  expect_ended_restored
  [ "$(od -An -c "$work/MODEM.TXT")" = "$exit_lines" ] ||
    fail "$ending: the port file holds $(od -An -c "$work/MODEM.TXT")"
  stop
done

# A port in a folder that does not exist: its text and the setup screen; kept as it is, it
# fails again when the setup reopens it.
printf '"","5551234","12345678","9999","NOWHERE/MODEM.TXT","ATL3M2"\r\n' >"$work/BANK.DAT"
start 100 30 screen
wait_for "Path not found"
expect_at 1 1 "Path not found"
keys Space
wait_for "Enter Your Bank's Telephone Number?"
keys Enter Enter Enter Enter Enter
report="Path not found in line No line number in module QUENNICK at address 0003:0003"
wait_for "$report"
wait_for "Hit any key to return to system"
# Keys struck within the prompt's short pause are thrown away: the key comes after it.
sleep 0.6
[ ! -s "$work/status" ] || fail "the program ended before the key"
keys Space
expect_ended_restored
pane | grep -qF "$report" || fail "the report did not stay on the terminal"
echo PASS
