# shellcheck shell=bash
# Shared by the window's end-to-end tests and its benchmark (sourced, not run): a private X
# server, the program started in a directory of its own, its window, screenshots, and the check
# that a screenshot shows the main screen where the framebuffer has it.

window_support_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=need_tools.sh
source "$window_support_dir/need_tools.sh"
# xdotool types text other than ASCII only in a UTF-8 locale, which a bare root lacks.
export LC_ALL=C.UTF-8

# A temporary directory, removed with everything started here when the script ends.
window_tmp=$(mktemp -d)
xvfb_pid=""
program_pid=""
# await_program SECONDS: true once the program has ended within SECONDS; else it is killed.
await_program() {
  for _ in $(seq $(($1 * 20))); do
    kill -0 "$program_pid" 2>/dev/null || return 0
    sleep 0.05
  done
  kill -KILL "$program_pid" 2>/dev/null
  return 1
}
# At the exit: a program still running is asked to end and must end within 30 s; the script's
# own status stays, unless it did not.
window_cleanup() {
  local ended=true
  if [ -n "$program_pid" ]; then
    kill "$program_pid" 2>/dev/null
    await_program 30 || { echo "FAIL: the program did not end"; ended=false; }
  fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$window_tmp"
  $ended || exit 1
}
trap window_cleanup EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

# run_cases: runs the script's cases, the functions whose lines start "case_NAME()", in the order
# written; only the one named by the script's second argument where there is one (CTest runs
# each case as a test of its own). Each case ends the program it started.
window_case=${2:-}
run_cases() {
  local names name
  if [ -n "$window_case" ]; then
    names=("$window_case")
    declare -F "case_$window_case" >/dev/null || fail "no case $window_case"
  else
    mapfile -t names < <(sed -n 's/^case_\([a-z0-9_]*\)().*/\1/p' "$0")
  fi
  for name in "${names[@]}"; do
    "case_$name"
    [ -z "$program_pid" ] || fail "case $name left the program running"
  done
  echo PASS
}

# press KEY...: real key events, as xdotool names the keys, sent to the program's window.
press() {
  xdotool windowfocus --sync "$wid" && xdotool key --delay 20 "$@"
}

# Starts Xvfb on a free display of its choosing and points DISPLAY at it. Without -noreset the
# server resets whenever its last client leaves (each xdotool call), and refuses connections
# while it does.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>"$window_tmp/display" \
    >"$window_tmp/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$window_tmp/display" ] && break
    sleep 0.1
  done
  [ -s "$window_tmp/display" ] || fail "Xvfb did not start: $(cat "$window_tmp/xvfb.log")"
  DISPLAY=":$(head -1 "$window_tmp/display")"
  export DISPLAY
  unset WAYLAND_DISPLAY
}

# Finds the X probe (window_x_probe.cpp) that the build made beside the program: $probe.
build_probe() {
  probe=${QUENNICK_X_PROBE:-$(dirname "$program")/window_x_probe}
  [ -x "$probe" ] || fail "no X probe at $probe: the build makes it where libx11-dev and libxtst-dev are installed"
}

# Starts `program` ($1) in a fresh directory with a settings file whose modem port is a plain
# file, so that no serial port is touched, or the port $2. Sets program_pid and run_dir.
start_program() {
  run_dir="$window_tmp/run$RANDOM"
  mkdir -p "$run_dir"
  printf '"","5551234","12345678","9999","%s","ATL3M2"\r\n' "${2:-MODEM.TXT}" >"$run_dir/BANK.DAT"
  (cd "$run_dir" && exec "$1" >"$run_dir/stdout" 2>"$run_dir/stderr") &
  program_pid=$!
  window_name=$("$1" --version)  # the window's title
}

# Waits for the program's window and sets wid; fails after 20 seconds.
find_window() {
  wid=""
  for _ in $(seq 200); do
    wid=$(xdotool search --onlyvisible --name "^${window_name//./\\.}\$" 2>/dev/null | head -1)
    [ -n "$wid" ] && return 0
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended early: $(cat "$run_dir/stderr")"
    sleep 0.1
  done
  fail "no window appeared"
}

# Waits up to $1 seconds for the program to end; sets status, or kills it and fails when it
# keeps running.
wait_for_end() {
  await_program "$1" || { program_pid=""; fail "the program did not end (in $1 s)"; }
  wait "$program_pid"
  # shellcheck disable=SC2034 # status is for the caller
  status=$?
  program_pid=""
}

# answer_report: a key for the report's "Hit any key" prompt, until the program ends (within
# 20 s). The program throws away the keys struck in the short pause after the prompt shows, and
# a picture can show the prompt within that pause: such a key is struck again.
answer_report() {
  for _ in $(seq 40); do
    press space
    for _ in $(seq 10); do
      kill -0 "$program_pid" 2>/dev/null || break 2
      sleep 0.05
    done
  done
  wait_for_end 1
}

# leave_xterm_program: Escape in the xterm that runs the program, then a key for the closing
# screen; the program must end with status 0 in $run_dir/status.
leave_xterm_program() {
  xdotool key Escape
  # Apart from Escape by more than the terminal's escape delay, so that it is no Alt+Space.
  sleep 1
  xdotool key space
  for _ in $(seq 100); do
    [ -s "$run_dir/status" ] && break
    sleep 0.1
  done
  [ "$(cat "$run_dir/status" 2>/dev/null)" = 0 ] ||
    fail "Escape did not end the program with status 0: $(cat "$run_dir/stderr" 2>/dev/null)"
}

# leave_window WHAT: Escape, then a key for the closing screen; the program must end with status 0.
# WHAT names the moment in the failure.
leave_window() {
  press Escape space
  wait_for_end 20
  [ "$status" = 0 ] || fail "$1: exit status $status"
}

# Saves the window's picture as PNG in $1.
screenshot() {
  import -window "$wid" "$1" 2>/dev/null || fail "could not take a screenshot"
}

# Keeps a failing picture where CI collects test artifacts.
keep_artifact() {
  if [ -n "${QUENNICK_ARTIFACTS:-}" ]; then
    mkdir -p "$QUENNICK_ARTIFACTS"
    cp "$1" "$QUENNICK_ARTIFACTS/$2"
    echo "picture kept as $QUENNICK_ARTIFACTS/$2"
  fi
}

# The picture's place in a window of $1 x $2: the largest 4:3 rectangle, centred. Sets pic_w,
# pic_h, pic_x, pic_y.
picture_rect() {
  if [ $(($1 * 3)) -gt $(($2 * 4)) ]; then
    pic_h=$2 pic_w=$(($2 * 4 / 3))
  else
    pic_w=$1 pic_h=$(($1 * 3 / 4))
  fi
  pic_x=$((($1 - pic_w) / 2)) pic_y=$((($2 - pic_h) / 2))
}

# The largest channel value in a region ($2 = WxH+X+Y) of picture $1: 0 when all black.
region_max() {
  convert "$1" -crop "$2" +repage -format '%[fx:int(255*maxima)]' info:
}

# Checks that screenshot $1 of a $2 x $3 window shows the main screen: black borders around a
# 4:3 picture, and in the picture, sampled once per screen pixel at its centre, every frame edge
# in its colour, every text cell in its colour and black only (with ink where a character is),
# and black everywhere else. Prints what differs and returns 1 when anything does.
check_main_screen() {
  local shot=$1 width=$2 height=$3
  picture_rect "$width" "$height"
  local border
  for border in "${pic_x}x${height}+0+0" "$((width - pic_x - pic_w))x${height}+$((pic_x + pic_w))+0" \
    "${width}x${pic_y}+0+0" "${width}x$((height - pic_y - pic_h))+0+$((pic_y + pic_h))"; do
    case $border in 0x* | *x0+*) continue ;; esac
    [ "$(region_max "$shot" "$border")" = 0 ] || { echo "border $border is not black"; return 1; }
  done
  convert "$shot" -crop "${pic_w}x${pic_h}+${pic_x}+${pic_y}" +repage -sample '640x200!' \
    -depth 8 txt:- | awk -v title="$window_name" -f "$window_support_dir/window_main_screen.awk"
}

# Prints which cells of screenshot $1 of a $2 x $3 window have ink: 25 lines of 80 characters,
# "#" for a cell with any pixel that is not black, "." for an empty one.
screen_ink() {
  picture_rect "$2" "$3"
  convert "$1" -crop "${pic_w}x${pic_h}+${pic_x}+${pic_y}" +repage -sample '640x200!' \
    -depth 8 txt:- | awk -F'[,: ]+' '
      /^#/ { next }
      $0 !~ /#000000/ { ink[int($2 / 8) + 1, int($1 / 8) + 1] = 1 }
      END {
        for (row = 1; row <= 25; row++) {
          line = ""
          for (column = 1; column <= 80; column++) line = line ((row, column) in ink ? "#" : ".")
          print line
        }
      }'
}

# The cells that TEXT inks when it is written from column 1: "#" for each character but a
# blank, padded with "." to 80.
text_ink() {
  local text=$1 line
  line=$(printf '%s' "$text" | tr -c ' ' '#' | tr ' ' '.')
  printf '%s%s\n' "$line" "$(printf '%*s' $((80 - ${#text})) '' | tr ' ' '.')"
}

# Waits until the window shows the menu: its Escape line, row 17, has ink. The menu is drawn
# only after the modem port has been opened.
wait_for_menu_picture() {
  local size
  for _ in $(seq 100); do
    screenshot "$window_tmp/menu.png"
    size=$(identify -format '%w %h' "$window_tmp/menu.png")
    # shellcheck disable=SC2086
    screen_ink "$window_tmp/menu.png" $size | sed -n 17p | grep -q '#' && return 0
    sleep 0.1
  done
  fail "the window did not show the menu"
}
