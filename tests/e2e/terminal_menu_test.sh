#!/usr/bin/env bash
# The main screen in a terminal: the whole menu, its texts and the frames as box-drawing
# characters where the unit tests picture them, and the colours.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"
write_settings

# screen, as tmux sets it, has 8 colours: the bright ones are bold.
start 100 30 screen
wait_for_menu
expect_menu_screen "with 8 colours"
coloured=$(tmux_ capture-pane -p -e -t q)
# (tmux sets the colour anew for each word, since the blanks between words are black on black.)
grep -qF $'\e[1m\e[33m'"Quennick" <<<"$coloured" || fail "the title is not bright yellow"
grep -qF $'\e[34m'"Clear" <<<"$coloured" || fail "F2's entry is not blue"
grep -qF $'\e[1m\e[34m'"ESCAPE" <<<"$coloured" || fail "the Escape line is not light blue"
# Where the menu frames meet, the outer frame's corners are light blue; the inner frame's
# corners and the two frames' shared edges between them light red, the inner frame's colour,
# which nothing else of its top and bottom would show.
for row in 8 16; do
  frame_row=$(sed -n "${row}p" <<<"$coloured")
  corner=$([ "$row" = 8 ] && echo ╤ || echo ╧)
  grep -qF $'\e[31m'"$corner$(printf '═%.0s' $(seq 55))$corner"$'\e[34m' <<<"$frame_row" ||
    fail "row $row: the inner frame's corners and edge are not light red: $(cat -v <<<"$frame_row")"
done
stop

# With 256 colours the bright ones are the terminal's colours 8 to 15.
start 100 30 tmux-256color
wait_for_menu
expect_menu_screen "with 256 colours"
coloured=$(tmux_ capture-pane -p -e -t q)
grep -qF $'\e[93m'"Quennick" <<<"$coloured" || fail "the title is not the terminal's bright yellow"
grep -qF $'\e[90m'"Change" <<<"$coloured" || fail "F9's entry is not the terminal's dark grey"
grep -qF $'\e[35m'"Transmit" <<<"$coloured" || fail "F6's entry is not magenta"
echo PASS
