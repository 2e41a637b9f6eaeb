#!/usr/bin/env bash
# The window's endings under Xvfb with real key events: Escape, F10, closing the window and the
# signals TERM, QUIT and USR1 each leave the exit's two modem lines in the port file and at a
# modem emulator on a pseudo-terminal, with status 0; and the fatal report stands on the
# program's screen at the cursor and on standard output, then a key ends the program with status
# 0, also where standard output is a pipe whose reader has gone.
# Usage: window_endings_test.sh PROGRAM [CASE]
set -uo pipefail
program=$1
# shellcheck source=window_support.sh
source "$(dirname "$0")/window_support.sh"
need_tools Xvfb xdotool import convert python3
# X and SDL keep some allocations until exit; the program's own leaks are the unit tests' job.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export SDL_AUDIODRIVER=dummy

# shellcheck source=modem_emulator_support.sh
source "$window_support_dir/modem_emulator_support.sh"
start_xvfb
build_probe

# Each ending: its name and the command that asks for it. Escape and F10 end at the closing
# screen's key.
# shellcheck disable=SC2016 # each command is run by eval, with the values of its time
endings=(
  "Escape" "press Escape space"
  "F10" "press F10 space"
  "closing the window" '"$probe" close $wid'
  "a TERM signal" 'kill -TERM $program_pid'
  "a QUIT signal" 'kill -QUIT $program_pid'
  "a USR1 signal" 'kill -USR1 $program_pid'
)

# The fatal report's prompt.
hit="Hit any key to return to system"

# A file port: each line ends with CR LF.
case_file_port() {
  want=$(printf 'ATL3M2;^M\r\nATH0;^M\r\nATZ^M\r\n' | od -An -c)
  for ((i = 0; i < ${#endings[@]}; i += 2)); do
    start_program "$program"
    find_window
    wait_for_menu_picture
    eval "${endings[i + 1]}"
    wait_for_end 20
    [ "$status" = 0 ] || fail "${endings[i]}: exit status $status: $(cat "$run_dir/stderr")"
    [ "$(od -An -c "$run_dir/MODEM.TXT")" = "$want" ] ||
      fail "${endings[i]}: the port file holds $(od -An -c "$run_dir/MODEM.TXT")"
    echo "ok: ${endings[i]} leaves the exit's two lines in the port file, status 0"
  done
}

# A modem emulator on a pseudo-terminal: each line ends with the port's CR alone.
case_modem_emulator() {
  start_modem_emulator "$window_tmp" window_cleanup
  for ((i = 0; i < ${#endings[@]}; i += 2)); do
    : >"$modem_bytes_file"
    start_program "$program" "$modem_device:2400,N,8,1"
    find_window
    expect_modem_bytes 'ATL3M2;^M\r' "${endings[i]}, at start"
    eval "${endings[i + 1]}"
    wait_for_end 20
    [ "$status" = 0 ] || fail "${endings[i]}: exit status $status: $(cat "$run_dir/stderr")"
    expect_modem_bytes 'ATL3M2;^M\rATH0;^M\rATZ^M\r' "${endings[i]}"
    echo "ok: ${endings[i]} sends the exit's two lines to the modem emulator"
  done
  kill "$modem_emulator_pid"
}

# A port in a folder that does not exist: its text and the setup screen; kept as it is, it fails
# again when the setup reopens it, and the fatal report ends the program.
case_fatal_report() {
  start_program "$program" "NOWHERE/MODEM.TXT"
  find_window
  xdotool windowmove "$wid" 0 0
  xdotool windowsize "$wid" 1280 960
  sleep 0.5
  press space
  sleep 0.5
  press Return Return Return Return Return
  report="Path not found in line No line number in module QUENNICK at address 0005:0005"
  for _ in $(seq 100); do
    grep -qF "$report" "$run_dir/stdout" 2>/dev/null && break
    sleep 0.1
  done
  [ "$(od -An -c "$run_dir/stdout")" = "$(printf '\r\n%s\r\n' "$report" | od -An -c)" ] ||
    fail "standard output holds: $(od -c "$run_dir/stdout")"
  # The report, an empty line and the prompt, on the last rows the screen scrolled up to.
  expected=$(text_ink "$report"; text_ink ""; text_ink "$hit")
  for _ in $(seq 20); do
    sleep 0.2
    screenshot "$window_tmp/report.png"
    size=$(identify -format '%w %h' "$window_tmp/report.png")
    # shellcheck disable=SC2086
    [ "$(screen_ink "$window_tmp/report.png" $size | sed -n 22,24p)" = "$expected" ] && break
  done
  # shellcheck disable=SC2086
  shown=$(screen_ink "$window_tmp/report.png" $size | sed -n 22,24p)
  if [ "$shown" != "$expected" ]; then
    keep_artifact "$window_tmp/report.png" window_fatal_report.png
    fail "rows 22 to 24 have ink at
$shown
not at
$expected"
  fi
  echo "ok: the fatal report stands on the screen and on standard output"
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended before the key"
  answer_report
  [ "$status" = 0 ] || fail "the fatal report: exit status $status"
  echo "ok: a key ends the fatal report with status 0"
}

# The same report with standard output on a pipe whose reader has gone: no SIGPIPE ends the
# program; the report stands on the screen, and a key ends it with status 0.
case_fatal_report_on_a_closed_pipe() {
  run_dir="$window_tmp/closed_pipe"
  mkdir -p "$run_dir"
  printf '"","5551234","12345678","9999","NOWHERE/MODEM.TXT","ATL3M2"\r\n' >"$run_dir/BANK.DAT"
  window_name=$("$program" --version)  # the window's title, as start_program sets it
  mkfifo "$run_dir/pipe"
  exec 5<>"$run_dir/pipe"  # a reader, so that the program's open does not wait
  (cd "$run_dir" && exec "$program" >"$run_dir/pipe" 2>"$run_dir/stderr" 5<&-) &
  program_pid=$!
  for _ in $(seq 100); do
    [ "$(readlink "/proc/$program_pid/fd/1" 2>/dev/null)" = "$run_dir/pipe" ] && break
    sleep 0.05
  done
  exec 5<&-  # the only reader gone
  find_window
  press space
  sleep 0.5
  press Return Return Return Return Return
  for _ in $(seq 20); do
    sleep 0.2
    kill -0 "$program_pid" 2>/dev/null || break
    screenshot "$window_tmp/pipe_report.png"
    # shellcheck disable=SC2046 # the width and the height, two words
    [ "$(screen_ink "$window_tmp/pipe_report.png" $(identify -format '%w %h' "$window_tmp/pipe_report.png") | sed -n 24p)" = "$(text_ink "$hit")" ] && break
  done
  kill -0 "$program_pid" 2>/dev/null || fail "the report on a closed pipe ended the program"
  answer_report
  [ "$status" = 0 ] || fail "the report on a closed pipe: exit status $status"
  echo "ok: the report with standard output on a closed pipe ends with a key and status 0"
}

run_cases
