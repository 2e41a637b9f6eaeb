#!/usr/bin/env bash
# The window under Xvfb driven with real key events: the ways to end the program, each with
# status 0, and F3's setup screen filled in by typing, through to BANK.DAT and back to the menu.
# Usage: window_keys_test.sh PROGRAM
set -uo pipefail
program=$1
# shellcheck source=window_support.sh
source "$(dirname "$0")/window_support.sh"
need_tools Xvfb xdotool import convert c++
# X and SDL keep some allocations until exit; the program's own leaks are the unit tests' job.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1

start_xvfb
build_probe

# Each ending: its name and the command that asks for it. Escape and F10 end at the closing
# screen's key.
# shellcheck disable=SC2016 # each command is run by eval, with the values of its time
endings=(
  "Escape" "press Escape space"
  "F10" "press F10 space"
  "Shift+F10" "press shift+F10 space"
  "Ctrl+F10" "press ctrl+F10 space"
  "Alt+F10" "press alt+F10 space"
  "closing the window" '$probe close $wid'
  "a TERM signal" 'kill -TERM $program_pid'
)
for ((i = 0; i < ${#endings[@]}; i += 2)); do
  start_program "$program"
  find_window
  eval "${endings[i + 1]}"
  wait_for_end 20
  [ "$status" = 0 ] || fail "${endings[i]}: exit status $status: $(cat "$run_dir/stderr")"
  echo "ok: ${endings[i]} ends the program with status 0"
done

# F3: the setup screen. Typed text follows the keyboard layout and code page 437: e with an
# acute accent is byte 82 hex in the file. Up in a line rings the bell and changes nothing; the
# dummy audio driver lets the beep be played without a sound card.
"$probe" map eacute || fail "could not map e acute to a key"
SDL_AUDIODRIVER=dummy start_program "$program"
find_window
xdotool windowmove "$wid" 0 0
xdotool windowsize "$wid" 1280 960
press F3
sleep 1
xdotool type --delay 30 '555'
press Up
xdotool type --delay 30 -- '-0199'
press Return
xdotool type --delay 30 'Aé1'
press Return Return Return Return
want=$(printf '"","555-0199","A\x821","9999","MODEM.TXT","ATL3M2"\r\n' | od -An -tx1)
for _ in $(seq 100); do
  [ "$(od -An -tx1 "$run_dir/BANK.DAT")" = "$want" ] && break
  sleep 0.1
done
[ "$(od -An -tx1 "$run_dir/BANK.DAT")" = "$want" ] ||
  fail "BANK.DAT after setup: $(od -c "$run_dir/BANK.DAT")"
echo "ok: the setup screen's typed entries reach BANK.DAT"

# "Press a key to continue", then the menu again.
press space
for _ in $(seq 20); do
  sleep 0.2
  screenshot "$window_tmp/menu.png"
  check_main_screen "$window_tmp/menu.png" 1280 960 >"$window_tmp/check" && break
done
check_main_screen "$window_tmp/menu.png" 1280 960 >"$window_tmp/check" || {
  cat "$window_tmp/check"
  keep_artifact "$window_tmp/menu.png" window_keys_menu.png
  fail "the menu is not back after setup"
}
echo "ok: the menu is back after setup"
leave_window "Escape after setup"

# Last, as it takes the display away: the X server ending ends the program too.
start_program "$program"
find_window
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null
xvfb_pid=""
wait_for_end 20
[ "$status" = 0 ] || fail "the X server ending: exit status $status"
echo "ok: the X server ending ends the program with status 0"
echo "PASS"
