#!/usr/bin/env bash
# The endings of the built program in a terminal: the command line's answers, and their status 1
# when they cannot be written; no screen at all; Escape, F10 and every signal from outside
# that ends the program (SIGTERM, SIGQUIT, SIGUSR1 and the others) leave the exit's two modem
# lines in the port file with the terminal restored and status 0; an error that comes back while the setup screen reopens the port ends with the
# fatal report, which still stands on the terminal after the screen has been handed back.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"

# The command line, without a screen, a settings file or a port.
cd "$work"
[ "$("$program" --version)" = "Quennick V$QUENNICK_VERSION" ] || fail "--version says: $("$program" --version)"
"$program" --help | grep -qF "quennick(1)" || fail "--help does not point to quennick(1)"
status=0
"$program" --bogus >out 2>err || status=$?
[ "$status" = 2 ] || fail "an unknown argument gave status $status"
{ [ "$(wc -l <err)" = 1 ] && [ ! -s out ]; } || fail "an unknown argument said: $(cat out err)"
[ ! -e BANK.DAT ] || fail "an unknown argument started the program"
# The message names the argument that is too many: after an option, the one that follows it.
while IFS='|' read -r arguments named; do
  status=0
  # shellcheck disable=SC2086 # the arguments are words
  "$program" $arguments >out 2>err || status=$?
  [ "$status" = 2 ] || fail "$arguments: status $status"
  grep -qF "unexpected argument \"$named\"" err || fail "$arguments said: $(cat err)"
done <<'TABLE'
--bogus|--bogus
--version extra|extra
--help extra|extra
one two|one
TABLE
# An answer that cannot be written ends with status 1 and says why, on a pipe whose reader has
# gone (no SIGPIPE ends it behind that) as on a full device.
for option in --version --help; do
  status=$(python3 -c '
import os, subprocess, sys
reader, writer = os.pipe()
os.close(reader)
print(subprocess.run(sys.argv[1:], stdout=writer, stderr=open("err", "w")).returncode)' \
    "$program" "$option")
  [ "$status" = 1 ] || fail "$option on a closed pipe: status $status"
  grep -qF "Broken pipe" err || fail "$option on a closed pipe said: $(cat err)"
  status=0
  "$program" "$option" >/dev/full 2>err || status=$?
  [ "$status" = 1 ] || fail "$option on /dev/full: status $status"
  grep -qF "No space left on device" err || fail "$option on /dev/full said: $(cat err)"
done
# No display, and no terminal to show the screen on: one line that says so, status 1. A display
# that cannot be reached says the same; what SDL's probe printed about it is not passed on.
# (X keeps what a failed connection allocated until exit; the program's own leaks are the unit
# tests' job.)
for display in "" ":97"; do
  status=0
  env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR DISPLAY="$display" ASAN_OPTIONS=detect_leaks=0 \
    "$program" </dev/null >out 2>err ||
    status=$?
  [ "$status" = 1 ] || fail "no screen (DISPLAY=$display): status $status"
  [ ! -s out ] || fail "no screen (DISPLAY=$display): standard output holds $(cat out)"
  [ "$(cat err)" = "quennick: no display to open a window on, and standard input or output is not a terminal" ] ||
    fail "no screen (DISPLAY=$display) said: $(cat err)"
done
[ ! -e BANK.DAT ] || fail "the program ran without a screen"
cd - >/dev/null

# A terminal but no TERM: the line says that TERM is not set.
runs=$((runs + 1))
socket="$socket_base-$runs"
tmux_ new-session -d -s q -x 100 -y 30 -c "$work" \
  "env -u DISPLAY -u WAYLAND_DISPLAY -u TERM sh -c '\"$program\" 2>stderr; echo \$? >status; exec sleep 600'"
for _ in $(seq 100); do [ -s "$work/status" ] && break; sleep 0.05; done
[ "$(cat "$work/status")" = 1 ] || fail "no TERM: status $(cat "$work/status")"
[ "$(cat "$work/stderr")" = "quennick: no display to open a window on, and TERM is not set" ] ||
  fail "no TERM said: $(cat "$work/stderr")"
stop
rm -f "$work/status" "$work/stderr"
[ ! -e "$work/BANK.DAT" ] || fail "the program ran without TERM"

# A display that cannot be reached, in a terminal: the terminal shows the screen, and nothing SDL
# printed about the display stands on it or on standard error.
write_settings
runs=$((runs + 1))
socket="$socket_base-$runs"
tmux_ new-session -d -s q -x 100 -y 30 -c "$work" \
  "env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR DISPLAY=:97 TERM=screen ASAN_OPTIONS=detect_leaks=0 sh -c '\"$program\" 2>stderr; echo \$? >status; exec sleep 600'"
wait_for_menu
! pane | grep -qF XDG_RUNTIME_DIR || fail "SDL's probe wrote on the terminal"
leave
for _ in $(seq 100); do [ -s "$work/status" ] && break; sleep 0.05; done
[ "$(cat "$work/status")" = 0 ] || fail "the terminal run ended with status $(cat "$work/status")"
[ ! -s "$work/stderr" ] || fail "standard error: $(cat "$work/stderr")"
stop

# With TONE: the audio device is held for the whole run; standard error still leads where it
# was led, so that an abort's message is seen.
printf '"","5551234","12345678","9999","TONE:","ATL3M2"\r\n' >"$work/BANK.DAT"
runs=$((runs + 1))
socket="$socket_base-$runs"
tmux_ new-session -d -s q -x 100 -y 30 -c "$work" \
  "env -u DISPLAY -u WAYLAND_DISPLAY TERM=screen SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null sh -c '\"$program\" 2>stderr; echo \$? >status; exec sleep 600'"
wait_for_menu
pid=$(program_pid)
sleep 0.3
[ "$(readlink "/proc/$pid/fd/2")" = "$work/stderr" ] ||
  fail "standard error leads to $(readlink "/proc/$pid/fd/2") during the run"
kill -TERM "$pid"
stop

exit_lines=$(printf 'ATL3M2;^M\r\nATH0;^M\r\nATZ^M\r\n' | od -An -c)
for ending in Escape F10 $ending_signals; do
  write_settings
  rm -f "$work/MODEM.TXT"
  start 100 30 screen
  wait_for_menu
  end_restored "$ending"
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
report="Path not found in line No line number in module QUENNICK at address 0005:0005"
wait_for "$report"
wait_for "Hit any key to return to system"
# Keys struck within the prompt's short pause are thrown away: the key comes after it.
sleep 0.6
[ ! -s "$work/status" ] || fail "the program ended before the key"
keys Space
expect_ended_restored
pane | grep -qF "$report" || fail "the report did not stay on the terminal"
echo PASS
