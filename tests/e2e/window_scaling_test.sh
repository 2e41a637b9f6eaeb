#!/usr/bin/env bash
# The window's picture under Xvfb is scaled by whole numbers first and then smoothly, so that
# every screen row is as high as every other and every column as wide: the frame lines, each
# one screen pixel thick, come out equally thick at window sizes that are no whole multiple of
# 640 x 200. Alt+Enter, which no window manager carries out here, keeps the whole picture in
# the window.
# Usage: window_scaling_test.sh PROGRAM
set -uo pipefail
program=$1
# shellcheck source=window_support.sh
source "$(dirname "$0")/window_support.sh"
need_tools Xvfb xdotool xwininfo import convert
build_probe
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1

start_xvfb
start_program "$program"
find_window
wait_for_menu_picture
for _ in $(seq 50); do
  xdotool windowmove "$wid" 0 0
  sleep 0.1
  xwininfo -id "$wid" | grep -q 'Absolute upper-left X: *0$' && break
done

# thickness_ok DIRECTION AT COUNT WANT: the window's column (or row) AT crosses COUNT lines,
# each within a quarter of a pixel of WANT pixels thick. Prints what it measured.
thickness_ok() {
  local measured
  measured=$("$probe" lines "$wid" "$1" "$2" | tr '\n' ' ')
  echo "$1 $2: $measured"
  # shellcheck disable=SC2086
  awk -v count="$3" -v want="$4" 'BEGIN {
    if (ARGC - 1 != count) exit 1
    for (i = 1; i < ARGC; i++) if (ARGV[i] - want > 0.25 || want - ARGV[i] > 0.25) exit 1
  }' $measured
}

# Each size: the window's width and height. The column at screen x 102 crosses the six
# horizontal frame lines (y 58, 60, 123, 125, 152, 180), the row at screen y 92 the four
# vertical ones of the two upper frames (x 86, 90, 540, 544).
sizes=(640 480 1280 960 1440 1080 1500 1000 1700 1190)
failures=0
for ((i = 0; i < ${#sizes[@]}; i += 2)); do
  width=${sizes[i]} height=${sizes[i + 1]}
  xdotool windowsize "$wid" "$width" "$height"
  picture_rect "$width" "$height"
  column=$((pic_x + (205 * pic_w) / 1280))
  row=$((pic_y + (185 * pic_h) / 400))
  rows=$(awk -v h="$pic_h" 'BEGIN { print h / 200 }')
  columns=$(awk -v w="$pic_w" 'BEGIN { print w / 640 }')
  for _ in $(seq 25); do
    sleep 0.2
    xwininfo -id "$wid" | grep -q "Width: $width\$" || continue
    thickness_ok column "$column" 6 "$rows" >"$window_tmp/measured" &&
      thickness_ok row "$row" 4 "$columns" >>"$window_tmp/measured" && break
  done
  if thickness_ok column "$column" 6 "$rows" >"$window_tmp/measured" &&
    thickness_ok row "$row" 4 "$columns" >>"$window_tmp/measured"; then
    echo "ok: ${width}x${height}, rows $rows and columns $columns pixels"
  else
    echo "FAIL: ${width}x${height}: rows should be $rows and columns $columns pixels"
    cat "$window_tmp/measured"
    failures=$((failures + 1))
  fi
done

# window_shows_picture NAME: the screenshot of the window, at the size the X server gives it,
# shows the whole main screen in its place.
window_shows_picture() {
  local shot="$window_tmp/$1.png" size
  for _ in $(seq 25); do
    sleep 0.2
    screenshot "$shot"
    size=$(identify -format '%w %h' "$shot")
    # shellcheck disable=SC2086
    check_main_screen "$shot" $size >"$window_tmp/check" && break
  done
  # shellcheck disable=SC2086
  if check_main_screen "$shot" $size >"$window_tmp/check"; then
    echo "ok: $1 (${size/ /x})"
  else
    echo "FAIL: $1 (${size/ /x})"
    head -5 "$window_tmp/check"
    keep_artifact "$shot" "window_scaling_$1.png"
    failures=$((failures + 1))
  fi
}
xdotool windowsize "$wid" 1280 960
window_shows_picture "before Alt+Enter"
press alt+Return
window_shows_picture "after Alt+Enter"
press alt+Return
window_shows_picture "after Alt+Enter twice"

leave_window "Escape"
[ "$failures" = 0 ] || fail "$failures checks wrong"
echo "PASS"
