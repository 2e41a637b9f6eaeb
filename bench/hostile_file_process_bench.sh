#!/usr/bin/env bash
# Measures the program as a whole process under tmux with hostile settings files. With a 100 MB
# bank number: the time from the start to the menu (goal under 150 ms), from F3 to the setup's
# first prompt (goal under 100 ms) and the peak resident memory as a multiple of the file
# (goal under 1.5). With a 20 GB sparse file: the time from Ctrl+C to the break's prompt and
# from SIGTERM to the end of the process while it reads (goal under 0.5 s each). Each time is
# polled through tmux, whose own round trip it includes. A measurement, not a gate: it always
# exits 0.
# Usage: hostile_file_process_bench.sh [PROGRAM], by default build/quennick (the normal build).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=process_figures.sh
source "$top/bench/process_figures.sh"
terminal_bench "hostile file bench" "${1:-$top/build/quennick}"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# ms_until TEXT: polls the pane until it shows TEXT; prints the milliseconds since $t0.
ms_until() {
  until_shown "$1"
  echo $(($(now_ms) - t0))
}

# start_timed: the program started in a pane whose shell waits for a line, then writes the time
# and runs the program in its own place; sets t0 to that time, in ms, so that the time to the
# menu is the program's own and not the start of tmux and of the shell.
start_timed() {
  stop
  runs=$((runs + 1))
  socket="$socket_base-$runs"
  rm -f "$work/exec_ns"
  tmux_ new-session -d -s q -x 100 -y 30 -c "$work" \
    "env -u DISPLAY -u WAYLAND_DISPLAY TERM=screen sh -c 'read go; date +%s%N >exec_ns; exec \"$program\" 2>stderr'"
  tmux_ send-keys -t q Enter # waits in the terminal until the shell reads it
  local deadline=$((SECONDS + 10))
  until [ -s "$work/exec_ns" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the program did not start"
  done
  t0=$(($(cat "$work/exec_ns") / 1000000))
}

# The same start with an ordinary settings file: what the program's own start takes without the
# long field, and from the start of the terminal session, what tmux and the shell add.
write_settings
start_timed
plain_ms=$(ms_until "ESCAPE - Exit Program")
t0=$(now_ms)
start 100 30 screen
plain_session_ms=$(ms_until "ESCAPE - Exit Program")
stop

{
  printf '"","'
  head -c 100000000 /dev/zero | tr '\0' 7
  printf '","12345678","9999","MODEM.TXT","ATL3M2"\r\n'
} >"$work/BANK.DAT"
file_kb=$(($(stat -c %s "$work/BANK.DAT") / 1024))
cat "$work/BANK.DAT" >/dev/null # from the page cache, as a file read once before
t0=$(now_ms)
start 100 30 screen
menu_session_ms=$(ms_until "ESCAPE - Exit Program")
stop
start_timed
menu_ms=$(ms_until "ESCAPE - Exit Program")
pid=$(tmux_ display-message -p -t q '#{pane_pid}') # the shell ran the program in its place
t0=$(now_ms)
tmux_ send-keys -t q F3
setup_ms=$(ms_until "Enter Your Bank's Telephone Number?")
peak_kb=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
stop

rm -f "$work/BANK.DAT"
truncate -s 20G "$work/BANK.DAT"
start 100 30 screen
pid=$(program_pid)
sleep 0.5
t0=$(now_ms)
tmux_ send-keys -t q C-c
break_ms=$(ms_until "Hit any key to return to system")
stop
start 100 30 screen
pid=$(program_pid)
sleep 0.5
t0=$(now_ms)
kill -TERM "$pid"
while kill -0 "$pid" 2>/dev/null; do :; done
term_ms=$(($(now_ms) - t0))
stop
rm -f "$work/BANK.DAT"

echo "hostile file bench: 100 MB field: the program's start to menu ${menu_ms} ms (goal < 150 ms; ${plain_ms} ms with an ordinary file)"
echo "hostile file bench: 100 MB field: the terminal session's start to menu ${menu_session_ms} ms (${plain_session_ms} ms with an ordinary file)"
echo "hostile file bench: 100 MB field: F3 to the setup's first prompt ${setup_ms} ms (goal < 100 ms)"
awk -v p="$peak_kb" -v f="$file_kb" 'BEGIN {
  printf "hostile file bench: 100 MB field: peak memory %.2f times the file (goal < 1.5)\n", p / f }'
echo "hostile file bench: 20 GB sparse file: Ctrl+C to the break's prompt ${break_ms} ms (goal < 500 ms)"
echo "hostile file bench: 20 GB sparse file: SIGTERM to the end ${term_ms} ms (goal < 500 ms)"
exit 0
