#!/usr/bin/env bash
# Every frame line of the menu keeps at least one pixel of its full colour across it in the
# window's picture, at window sizes from 640 x 480 up: vertical lines as well as horizontal ones,
# at sizes that are no whole multiple of the screen as well as at those that are.
# Usage: window_frame_lines_test.sh PROGRAM
set -uo pipefail
program=$1
# shellcheck source=window_support.sh
source "$(dirname "$0")/window_support.sh"
need_tools Xvfb xdotool xwininfo import convert
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1

start_xvfb
start_program "$program"
find_window
wait_for_menu_picture
# At the screen's top left, so that the largest sizes fit the X screen whole.
for _ in $(seq 50); do
  xdotool windowmove "$wid" 0 0
  xwininfo -id "$wid" | grep -q 'Absolute upper-left Y: *0$' && break
  sleep 0.1
done

# full_lines SHOT X Y W H: along the strip of the picture SHOT from (X,Y), W x H pixels (one of
# them 1), prints each run of lit pixels as "full" when one of its pixels has exactly a frame's
# colour (light red 12, light blue 9, blue 1), else as "blended".
full_lines() {
  convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -depth 8 txt:- |
    awk '/^#/ { next }
      { colour = $3; lit = colour != "#000000" }
      lit { run = 1; if (colour == "#FF5555" || colour == "#5555FF" || colour == "#0000AA") full = 1 }
      !lit && run { print full ? "full" : "blended"; run = 0; full = 0 }
      END { if (run) print full ? "full" : "blended" }' | tr '\n' ' '
}

# Each strip: what it crosses, its direction, its place on the screen (x or y, at a pixel's
# middle) and the lines it must meet, all full.
strips=(
  "the menu frames' vertical lines (x 86, 90, 540, 544)" row 92 4
  "the status frame's vertical lines (x 100, 535)" row 166 2
  "the six horizontal lines (y 58, 60, 123, 125, 152, 180)" column 102 6
)
sizes=(640x480 700x525 800x600 960x720 1024x768 1100x825 1152x864 1279x959 1280x960 1366x768
  1400x1050 1600x1200 1920x1080)
failures=0
for size in "${sizes[@]}"; do
  width=${size%x*} height=${size#*x}
  xdotool windowsize "$wid" "$width" "$height"
  picture_rect "$width" "$height"
  report=""
  for _ in $(seq 25); do
    xwininfo -id "$wid" | grep -q "Width: $width\$" || { sleep 0.2; continue; }
    screenshot "$window_tmp/shot.png"
    report=""
    for ((i = 0; i < ${#strips[@]}; i += 4)); do
      at=$(awk -v a="${strips[i + 2]}" -v w="$pic_w" -v h="$pic_h" -v d="${strips[i + 1]}" \
        'BEGIN { print int((a + 0.5) * (d == "row" ? h / 200 : w / 640)) }')
      if [ "${strips[i + 1]}" = row ]; then
        lines=$(full_lines "$window_tmp/shot.png" "$pic_x" $((pic_y + at)) "$pic_w" 1)
      else
        lines=$(full_lines "$window_tmp/shot.png" $((pic_x + at)) "$pic_y" 1 "$pic_h")
      fi
      want=$(printf 'full %.0s' $(seq "${strips[i + 3]}"))
      [ "$lines" = "$want" ] || report+="${strips[i]}: $lines; "
    done
    [ -z "$report" ] && break
    sleep 0.2
  done
  if [ -z "$report" ]; then
    echo "ok: $size"
  else
    echo "FAIL: $size: $report"
    keep_artifact "$window_tmp/shot.png" "window_frame_lines_$size.png"
    failures=$((failures + 1))
  fi
done

leave_window "Escape"
[ "$failures" = 0 ] || fail "$failures sizes show a frame line without its full colour"
echo "PASS"
