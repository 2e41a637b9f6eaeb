# shellcheck shell=bash
# Shared by the terminal tests: runs the program in a detached tmux session of its own and reads
# the pane back. Source it with the program's path as $1.
set -euo pipefail
export LC_ALL=C.UTF-8  # so that ${line:offset:length} counts characters, not bytes
# shellcheck source=need_tools.sh
source "$(dirname "${BASH_SOURCE[0]}")/need_tools.sh"

# Without tmux the test is skipped (status 77, which CTest reports as skipped); under CI=true a
# missing tool is a failure.
if ! command -v tmux >/dev/null; then
  if [ "${CI:-}" = true ]; then
    echo "FAIL: tmux is not installed"
    exit 1
  fi
  echo "SKIP: tmux is not installed"
  exit 77
fi

program=$(realpath "$1")
# The case to run alone (see run_cases), when the script is written as cases.
only_case=${2:-}
program_name=$("$program" --version)  # "Quennick V" and the version, as the title shows it
work=$(mktemp -d)
# Each start gets a tmux server of its own: a new session on a server that is still shutting
# down after the last one would fail.
socket_base="quennick-$(basename "$0" .sh)-$$"
runs=0
socket="$socket_base-0"
tmux_() { tmux -u -L "$socket" -f /dev/null "$@"; }

# ended PID: the process is gone, or a zombie that no longer runs.
ended() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) || return 0
  [ -z "$state" ] || [ "$state" = Z ]
}
# end_session: ends the tmux server of the session and every session on it, whose hang-up ends
# the programs in them, and waits up to 30 s for each program to end; one that does not is
# killed, and end_session returns 1.
end_session() {
  local shell pid pids=() ended_all=0
  for shell in $(tmux_ list-panes -a -F '#{pane_pid}' 2>/dev/null || true); do
    pid=$(descendant_program "$shell") && pids+=("$pid")
  done
  tmux_ kill-server 2>/dev/null || true
  for pid in "${pids[@]}"; do
    for _ in $(seq 600); do
      ended "$pid" && break
      sleep 0.05
    done
    ended "$pid" || { kill -KILL "$pid" 2>/dev/null || true; ended_all=1; }
  done
  return "$ended_all"
}
# At the exit: the script's own status stays, unless the program did not end.
cleanup() {
  local ended=true
  end_session || { echo "FAIL: the program did not end"; ended=false; }
  rm -rf "$work"
  $ended || exit 1
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- the pane:"
  tmux_ capture-pane -p 2>/dev/null || true
  exit 1
}

write_settings() {
  printf '"","5551234","12345678","9999","MODEM.TXT","ATL3M2"\r\n' >"$work/BANK.DAT"
}

# expect_saved LINE: BANK.DAT holds LINE and its CR LF, nothing else.
expect_saved() {
  [ "$(cat "$work/BANK.DAT")" = "$(printf '%s\r\n' "$1")" ] ||
    fail "BANK.DAT holds $(cat -v "$work/BANK.DAT")"
}

# start COLUMNS ROWS [TERM]: runs the program in a new session. The pane records the terminal
# settings before and after the run and the exit status, then stays open.
start() {
  local columns=$1 rows=$2 term=${3:-screen}
  stop
  rm -f "$work/status" "$work/stty.before" "$work/stty.after" "$work/stderr"
  runs=$((runs + 1))
  socket="$socket_base-$runs"
  tmux_ new-session -d -s q -x "$columns" -y "$rows" -c "$work" \
    "env -u DISPLAY -u WAYLAND_DISPLAY TERM=$term sh -c 'stty -a >stty.before; \"$program\" 2>stderr; echo \$? >status; stty -a >stty.after; exec sleep 600'"
}

# The program's process id, found among the pane's descendants.
descendant_program() {
  local child
  for child in $(pgrep -P "$1" || true); do
    if [ "$(cat "/proc/$child/comm" 2>/dev/null)" = quennick ]; then
      echo "$child"
      return 0
    fi
    descendant_program "$child" && return 0
  done
  return 1
}
program_pid() {
  local shell
  shell=$(tmux_ display-message -p -t q '#{pane_pid}')
  for _ in $(seq 100); do
    descendant_program "$shell" && return 0
    sleep 0.05
  done
  fail "the program did not start"
}

pane() { tmux_ capture-pane -p -t q; }
pane_row() { pane | sed -n "${1}p"; }

# wait_for TEXT [SECONDS]: until the pane shows TEXT.
wait_for() {
  local text=$1 seconds=${2:-10}
  for _ in $(seq $((seconds * 20))); do
    pane | grep -qF -- "$text" && return 0
    sleep 0.05
  done
  fail "the pane never showed: $text"
}

# wait_gone TEXT [SECONDS]: until the pane no longer shows TEXT.
wait_gone() {
  local text=$1 seconds=${2:-10}
  for _ in $(seq $((seconds * 20))); do
    pane | grep -qF -- "$text" || return 0
    sleep 0.05
  done
  fail "the pane still shows: $text"
}

# expect_row ROW TEXT: the whole of row ROW is TEXT (tmux trims the blanks at its end).
expect_row() {
  [ "$(pane_row "$1")" = "$2" ] || fail "row $1: wanted '$2', found '$(pane_row "$1")'"
}

# expect_at ROW COLUMN TEXT: the pane shows TEXT from ROW, COLUMN (both from 1).
expect_at() {
  local row=$1 column=$2 text=$3 line
  line=$(pane_row "$row")
  [ "${line:$((column - 1)):${#text}}" = "$text" ] ||
    fail "row $row, column $column: wanted '$text', found '${line:$((column - 1)):${#text}}'"
}

# keys KEY...: tmux key names, each sent on its own so that none is taken for part of another.
# A lone Escape is known only after the program's 100 ms Escape delay, so the wait after it is
# longer: otherwise Escape and the next key would read as Alt plus that key.
keys() {
  for key in "$@"; do
    tmux_ send-keys -t q "$key"
    if [ "$key" = Escape ]; then sleep 0.15; else sleep 0.05; fi
  done
}

# expect_ended_restored [STATUS]: waits for the program to end; its status must be STATUS (0
# unless told) and the terminal settings as before.
# shellcheck disable=SC2120  # the status is optional
expect_ended_restored() {
  local want=${1:-0}
  for _ in $(seq 200); do
    [ -s "$work/status" ] && [ -s "$work/stty.after" ] && break
    sleep 0.05
  done
  [ -s "$work/status" ] || fail "the program did not end"
  [ "$(cat "$work/status")" = "$want" ] || fail "exit status $(cat "$work/status"); standard error: $(cat "$work/stderr")"
  # The size may have changed on purpose; every setting must be as it was.
  local size='s/rows [0-9]*; columns [0-9]*;//'
  diff <(sed "$size" "$work/stty.before") <(sed "$size" "$work/stty.after") ||
    fail "the terminal settings were not restored"
}

# break_off: Ctrl+C, the break's prompt, a key; the program must end with status 0 and the
# terminal settings as before.
break_off() {
  keys C-c
  wait_for "Hit any key to return to system"
  keys Space
  expect_ended_restored
}

# Ends the session; fails when the program does not end.
stop() { end_session || fail "the program did not end"; }

# run_cases: runs the script's cases, the functions whose lines start "case_NAME()", in the order
# written, each ended by stop; only the one named by the script's second argument where there is
# one. CTest runs each case as a test of its own.
run_cases() {
  local name
  if [ -n "$only_case" ]; then
    declare -F "case_$only_case" >/dev/null || fail "no case $only_case"
    "case_$only_case"
    stop
  else
    local names
    mapfile -t names < <(sed -n 's/^case_\([a-z0-9_]*\)().*/\1/p' "$0")
    for name in "${names[@]}"; do
      "case_$name"
      stop
    done
  fi
  echo PASS
}

wait_for_menu() { wait_for "ESCAPE - Exit Program"; }

# expect_menu_screen WHAT: the pane shows the menu whole and nothing else, as the unit tests
# expect it; WHAT names the moment in the failure.
menu_screen="$(dirname "${BASH_SOURCE[0]}")/../fixtures/menu_screen.txt"
expect_menu_screen() {
  [ "$(pane | sed 's/ *$//')" = "$(sed "s/@VERSION@/${program_name#Quennick V}/" "$menu_screen")" ] ||
    fail "$1: the pane is not the menu of $menu_screen"
}

# The signals from outside that end the program through its ending path.
ending_signals="TERM HUP INT QUIT USR1 USR2 ALRM"
# end_by ENDING: ends the program by a signal from outside (one of $ending_signals) or by a key
# such as Escape or F10, whose closing screen then takes a key.
end_by() {
  if [[ " $ending_signals " == *" $1 "* ]]; then
    kill -"$1" "$(program_pid)"
  else
    keys "$1"
    wait_for "Created to keep Orlan Happy!"
    keys Space
  fi
}
# Escape, then a key for the closing screen: the user's way out.
leave() { end_by Escape; }
# end_restored ENDING: ends the program as end_by does (Escape is the user's way out) and
# expects it ended with status 0 and the terminal settings as before.
end_restored() {
  end_by "$1"
  expect_ended_restored
}
