#!/usr/bin/env bash
# The program in a real xterm under Xvfb: the window's title reads the program's name and
# version while it runs, and xterm's own title again once it has ended.
# Usage: xterm_title_test.sh PROGRAM
set -uo pipefail
program=$(realpath "$1")
# shellcheck source=window_support.sh
source "$(dirname "$0")/window_support.sh"
need_tools Xvfb xterm xdotool
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
program_name=$("$program" --version)

start_xvfb
run_dir="$window_tmp/run"
mkdir -p "$run_dir"
printf '"","5551234","12345678","9999","MODEM.TXT","ATL3M2"\r\n' >"$run_dir/BANK.DAT"
# The xterm stays open after the program, so that its title can be read then. Inside it the
# program must not see the display, or it would open its own window.
(cd "$run_dir" && LC_ALL=C.UTF-8 exec xterm -title quennick-xterm -e sh -c \
  "env -u DISPLAY '$program' 2>stderr; echo \$? >status; exec sleep 600") \
  >"$window_tmp/xterm.log" 2>&1 &
program_pid=$!

# wait_for_title TITLE: until the xterm's window has TITLE; its window id is then in $wid.
wid=""
wait_for_title() {
  for _ in $(seq 100); do
    wid=$(xdotool search --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$wid" ] && return 0
    sleep 0.1
  done
  fail "no xterm window is titled '$1': $(cat "$window_tmp/xterm.log")"
}

wait_for_title "${program_name//./\\.}"
echo "ok: the title while the program runs is $program_name"

xdotool mousemove --window "$wid" 100 100
leave_xterm_program
wait_for_title quennick-xterm
echo "ok: the title after the end is xterm's own again"
echo PASS
