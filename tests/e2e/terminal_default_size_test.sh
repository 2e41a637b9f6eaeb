#!/usr/bin/env bash
# An 80 x 24 terminal, the size xterm, rxvt-unicode and st open at: the whole menu, setup typed
# through with the insert mark showing the character under it, and Escape ending the program.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"
write_settings

start 80 24 screen
wait_for_menu
expect_menu_screen "at 80 x 24"

keys F3
wait_for "Enter Your Bank's Telephone Number? 5551234"
type_text() { tmux_ send-keys -t q -l "$1"; sleep 0.05; }
type_text 123
# Left returns to overwrite; Insert then marks the 3 with the insert mark: the 3 underlined.
keys Left IC
for _ in $(seq 40); do
  tmux_ capture-pane -p -e -t q | sed -n 7p | grep -qF $'\e[4m3' && break
  sleep 0.05
done
tmux_ capture-pane -p -e -t q | sed -n 7p | grep -qF $'\e[4m3' || fail "the insert mark hides the 3"
expect_at 7 46 "? 1231234"
type_text x
wait_for "? 12x3234"
keys Enter Enter Enter Enter Enter
wait_for "Press a key to continue"
keys Space
wait_for_menu
expect_menu_screen "after setup"
expect_saved '"","12x3","12345678","9999","MODEM.TXT","ATL3M2"'

end_restored Escape
echo PASS
