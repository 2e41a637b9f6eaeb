#!/usr/bin/env bash
# The window under Xvfb: its title, and the main screen shown at 4:3 with black borders, pixel
# for pixel where the framebuffer has it, in windows of several shapes.
# Usage: window_screen_test.sh PROGRAM
set -uo pipefail
program=$1
# shellcheck source=window_support.sh
source "$(dirname "$0")/window_support.sh"
need_tools Xvfb xdotool import convert
# X and SDL keep some allocations until exit; the program's own leaks are the unit tests' job.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1

start_xvfb
start_program "$program"
find_window
[ "$(xdotool getwindowname "$wid")" = "Quennick V$QUENNICK_VERSION" ] || fail "title is $(xdotool getwindowname "$wid")"

# Each shape: its name, then the window's width and height. Both scales stay at 2 or more so
# that each screen pixel has whole window pixels of its own to sample.
shapes=(
  "first size (2 x 640 x 480)" 1280 960
  "wider than 4:3" 1700 960
  "taller than 4:3" 1280 1150
  "not a whole multiple" 1440 1080
)
# A screenshot shows only what lies on the screen: keep the whole window on it.
for _ in $(seq 50); do
  xdotool windowmove "$wid" 0 0
  sleep 0.1
  xwininfo -id "$wid" | grep -q 'Absolute upper-left X: *0$' &&
    xwininfo -id "$wid" | grep -q 'Absolute upper-left Y: *0$' && break
done
failures=0
for ((i = 0; i < ${#shapes[@]}; i += 3)); do
  name=${shapes[i]} width=${shapes[i + 1]} height=${shapes[i + 2]}
  [ "$i" -gt 0 ] && xdotool windowsize "$wid" "$width" "$height"
  shot="$window_tmp/shot$i.png"
  # Resizing and redrawing take a moment: look again until the picture is right or time is up.
  for _ in $(seq 20); do
    sleep 0.2
    screenshot "$shot"
    size=$(identify -format '%wx%h' "$shot")
    [ "$size" = "${width}x${height}" ] || continue
    check_main_screen "$shot" "$width" "$height" >"$window_tmp/check" && break
  done
  if [ "$size" = "${width}x${height}" ] && check_main_screen "$shot" "$width" "$height" >"$window_tmp/check"; then
    echo "ok: $name (${width}x${height})"
  else
    echo "FAIL: $name (${width}x${height}, window $size)"
    cat "$window_tmp/check"
    keep_artifact "$shot" "window_screen_${width}x${height}.png"
    failures=$((failures + 1))
  fi
done

leave_window "Escape"
[ "$failures" = 0 ] || fail "$failures shapes wrong"
echo "PASS"
