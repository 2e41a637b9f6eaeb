#!/usr/bin/env bash
# The program in a real xterm under Xvfb, at xterm's default size (80 x 24): the screenshot shows
# the menu whole and F9's dark grey entry visible on black; Alt plus a letter, which xterm's
# default set-up sends as an 8-bit character, is refused at F8's entry and never reaches the
# modem; Escape ends the program with status 0 and xterm's metaSendsEscape as it was found.
# Usage: xterm_menu_test.sh PROGRAM
set -uo pipefail
program=$(realpath "$1")
# shellcheck source=window_support.sh
source "$(dirname "$0")/window_support.sh"
need_tools Xvfb xterm xdotool xwininfo import convert
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1

start_xvfb
run_dir="$window_tmp/run"
mkdir -p "$run_dir"
printf '"","5551234","12345678","9999","MODEM.TXT","ATL3M2"\r\n' >"$run_dir/BANK.DAT"
# mode FILE: xterm's answer to a query of metaSendsEscape (DECRQM 1036), as cat -v shows it.
cat >"$run_dir/mode" <<'SCRIPT'
stty -icanon -echo min 0 time 10
printf '\033[?1036$p'
dd bs=64 count=1 2>/dev/null | cat -v >"$1"
stty icanon echo
SCRIPT
# Inside xterm the program must not see the display, or it would open its own window.
(cd "$run_dir" && LC_ALL=C.UTF-8 exec xterm -title quennick-xterm -e sh -c \
  "sh mode mode.before; stty size >size; env -u DISPLAY '$program' 2>stderr; echo \$? >status; sh mode mode.after") \
  >"$window_tmp/xterm.log" 2>&1 &
program_pid=$!

wid=""
for _ in $(seq 100); do
  # By its class: its title becomes the program's once the program runs.
  wid=$(xdotool search --onlyvisible --class '^XTerm$' 2>/dev/null | head -1)
  [ -n "$wid" ] && [ -s "$run_dir/size" ] && break
  sleep 0.1
done
[ -n "$wid" ] || fail "no xterm window appeared: $(cat "$window_tmp/xterm.log")"
[ "$(cat "$run_dir/size")" = "24 80" ] || fail "xterm opened at $(cat "$run_dir/size"), not 24 80"

# xterm's text area has an inner border on every side; the cells share the rest evenly.
width=$(xwininfo -id "$wid" | awk '/Width:/ {print $2}')
height=$(xwininfo -id "$wid" | awk '/Height:/ {print $2}')
border=2
cell_w=$(((width - 2 * border) / 80)) cell_h=$(((height - 2 * border) / 24))
[[ $((cell_w * 80 + 2 * border)) = "$width" && $((cell_h * 24 + 2 * border)) = "$height" ]] ||
  fail "a $width x $height window is not 80 x 24 cells within a $border-pixel border"

# count_pixels SHOT ROW FIRST_COLUMN LAST_COLUMN CONDITION: how many pixels of those cells of
# one row meet CONDITION, an awk expression over r, g and b (0 to 255).
count_pixels() {
  local x=$((border + ($3 - 1) * cell_w)) y=$((border + ($2 - 1) * cell_h))
  local w=$((($4 - $3 + 1) * cell_w))
  convert "$1" -crop "${w}x${cell_h}+${x}+${y}" +repage -depth 8 txt:- |
    awk -F'[(),]+' "NR > 1 { r = \$3; g = \$4; b = \$5; if ($5) n++ } END { print n + 0 }"
}

# Each thing the picture must show: its name, row, first and last column, and its colour.
checks=(
  "the title, yellow" 4 27 39 "r > 200 && g > 200 && b < 80"
  "the outer frame's top edge, light blue" 8 11 69 "b > 200 && r > 60 && r < 160"
  "F2's entry, blue" 9 14 30 "b > 150 && r < 60 && g < 60"
  "F9's entry, grey on black" 15 39 63 "r == g && g == b && r >= 60 && r <= 200"
  "the Escape line, light blue" 17 30 50 "b > 200 && r > 60 && r < 160"
  "the status frame's bottom edge, blue" 23 13 67 "b > 150 && r < 60 && g < 60"
)
shot="$window_tmp/xterm.png"
for _ in $(seq 50); do
  import -window "$wid" "$shot" 2>/dev/null || fail "could not take a screenshot"
  missing=""
  for ((i = 0; i < ${#checks[@]}; i += 5)); do
    n=$(count_pixels "$shot" "${checks[i + 1]}" "${checks[i + 2]}" "${checks[i + 3]}" "${checks[i + 4]}")
    # A few pixels could be the edge of something else; a text or a line has dozens.
    [ "$n" -ge 20 ] || missing+="${checks[i]} ($n pixels); "
  done
  [ -z "$missing" ] && break
  sleep 0.2
done
if [ -n "$missing" ]; then
  keep_artifact "$shot" xterm_menu.png
  fail "the screenshot lacks: $missing"
fi

# Keys reach xterm through the X test extension at the pointer, as a user's keyboard would.
# At F8's entry Alt+A is refused; only the digit typed after it is sent.
xdotool mousemove --window "$wid" 100 100
xdotool key F8
sleep 0.3
xdotool key alt+a
sleep 0.3
xdotool key 1 Return
leave_xterm_program
# The port file is written out as the program ends.
dialled=$(grep -a ATDT "$run_dir/MODEM.TXT" | od -An -c | tr -s ' ')
[ "$dialled" = "$(printf 'ATDT1;^M\r\n' | od -An -c | tr -s ' ')" ] ||
  fail "F8 with Alt+A and 1 sent:$dialled"
for _ in $(seq 50); do
  [ -s "$run_dir/mode.after" ] && break
  sleep 0.1
done
# 2: reset, as xterm starts.
# shellcheck disable=SC2016 # the answer's own "$"
[ "$(cat "$run_dir/mode.before")" = '^[[?1036;2$y' ] ||
  fail "before the run xterm answered $(cat "$run_dir/mode.before")"
[ "$(cat "$run_dir/mode.after")" = "$(cat "$run_dir/mode.before")" ] ||
  fail "metaSendsEscape was $(cat "$run_dir/mode.before") before the run, $(cat "$run_dir/mode.after") after it"
echo PASS
