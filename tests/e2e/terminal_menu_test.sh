#!/usr/bin/env bash
# The main screen in a terminal: every text at its row and column, the frames as box-drawing
# characters, and the colours.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"
write_settings

expect_menu() {
  expect_at 4 27 "Quennick V1.2"
  expect_at 6 29 "Touch-tone banking aide"
  expect_at 9 14 "F2 - Clear Status"
  expect_at 11 14 "F3 - Setup System"
  expect_at 13 14 "F4 - Hang Up Line"
  expect_at 15 14 "F5 - Dial the Bank"
  expect_at 9 39 "F6 - Transmit Account Number"
  expect_at 11 39 "F7 - Transmit Security Code"
  expect_at 13 39 "F8 - Transmit Touch Tone's"
  expect_at 15 39 "F9 - Change Your Password"
  expect_at 17 30 "ESCAPE - Exit Program"
  expect_at 19 34 "Status Window"
  # The nested menu frames: outer in columns 11 and 69, inner in 12 and 68, their top and
  # bottom edges side by side in rows 8 and 16.
  expect_at 8 11 "┌╤═"
  expect_at 8 67 "═╤┐"
  expect_at 12 11 "││"
  expect_at 12 68 "││"
  expect_at 16 11 "└╧═"
  expect_at 16 67 "═╧┘"
  # The status frame, columns 13 to 67, rows 20 to 23, the status lines inside it empty.
  expect_at 20 13 "┌─"
  expect_at 20 66 "─┐"
  expect_at 21 13 "│$(printf '%53s' '')│"
  expect_at 22 13 "│$(printf '%53s' '')│"
  expect_at 23 13 "└─"
  expect_at 23 66 "─┘"
  # Nothing stands left of the grid's texts or below its last row.
  [ -z "$(pane_row 1)" ] || fail "row 1 is not empty"
  [ -z "$(pane | sed -n '24,30p' | tr -d ' \n')" ] || fail "rows below the status frame are not empty"
}

# screen, as tmux sets it, has 8 colours: the bright ones are bold.
start 100 30 screen
wait_for_menu
expect_menu
coloured=$(tmux_ capture-pane -p -e -t q)
# (tmux sets the colour anew for each word, since the blanks between words are black on black.)
grep -qF $'\e[1m\e[33m'"Quennick" <<<"$coloured" || fail "the title is not bright yellow"
grep -qF $'\e[34m'"Clear" <<<"$coloured" || fail "F2's entry is not blue"
grep -qF $'\e[1m\e[34m'"ESCAPE" <<<"$coloured" || fail "the Escape line is not light blue"
# Where the menu frames meet, the inner frame's corners are light red on both sides, the outer
# frame's light blue.
for row in 8 16; do
  frame_row=$(sed -n "${row}p" <<<"$coloured")
  [ "$(grep -oF $'\e[31m'"$([ "$row" = 8 ] && echo ╤ || echo ╧)" <<<"$frame_row" | wc -l)" = 2 ] ||
    fail "row $row: the inner frame's corners are not both light red: $(cat -v <<<"$frame_row")"
done
stop

# With 256 colours the bright ones are the terminal's colours 8 to 15.
start 100 30 tmux-256color
wait_for_menu
expect_menu
coloured=$(tmux_ capture-pane -p -e -t q)
grep -qF $'\e[93m'"Quennick" <<<"$coloured" || fail "the title is not the terminal's bright yellow"
grep -qF $'\e[90m'"Change" <<<"$coloured" || fail "F9's entry is not the terminal's dark grey"
grep -qF $'\e[35m'"Transmit" <<<"$coloured" || fail "F6's entry is not magenta"
echo PASS
