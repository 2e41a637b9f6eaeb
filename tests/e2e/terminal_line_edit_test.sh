#!/usr/bin/env bash
# A line read in a terminal: the setup screen's fields typed with the editing keys, the editor's
# mark shown as a block, the bell for a refused key, output of only the changed cells, and what
# was typed saved in BANK.DAT.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"
write_settings

start 100 30 screen
wait_for_menu
keys F3
wait_for "Enter Your Bank's Telephone Number? 5551234"
# The entry begins right after "? ", at row 7, column 48.
type_text() { tmux_ send-keys -t q -l "$1"; sleep 0.05; }

# Up is refused with the bell, which is the terminal's bell.
[ "$(tmux_ display-message -p -t q '#{window_bell_flag}')" = 0 ] || fail "a bell before any key"
keys Up
for _ in $(seq 40); do
  [ "$(tmux_ display-message -p -t q '#{window_bell_flag}')" = 1 ] && break
  sleep 0.05
done
[ "$(tmux_ display-message -p -t q '#{window_bell_flag}')" = 1 ] || fail "Up did not ring the bell"
# One typed character sends only the cells it changed, not the screen.
tmux_ pipe-pane -t q -o "cat >>'$work/output'"
sleep 0.2
type_text 1
wait_for "? 1551234"
sleep 0.2
tmux_ pipe-pane -t q
bytes=$(wc -c <"$work/output")
((bytes > 0 && bytes < 300)) || fail "one typed character sent $bytes bytes"
keys BSpace
type_text 12345678
wait_for "? 12345678█"
keys IC
wait_for "? 12345678▄"
keys Left Left BSpace IC
type_text x
keys Home DC End C-Left
type_text 9
wait_for "? 9345x78"
# The mark stands on the 3 after the typed 9: that cell is shown in reverse.
tmux_ capture-pane -p -e -t q | sed -n 7p | grep -qF $'\e[7m3' || fail "no mark on the 3"
keys Enter
# Escape empties the entry (it is not taken for the start of a sequence); Alt+A is refused.
wait_for "Enter Your Bank Account Number? 12345678"
type_text abc
keys Escape
sleep 0.2  # Escape is a key of its own once the Escape delay has passed
type_text 77
keys M-a Enter Enter Enter Enter
wait_for "Press a key to continue"
# The shortened entries leave blanks where their longer forms stood (tmux trims the row's end).
expect_row 7 "           Enter Your Bank's Telephone Number? 9345x78"
# The taken field clears the rest of the old value beyond it.
expect_row 9 "           Enter Your Bank Account Number? 77"
keys Space
wait_for_menu
expect_saved '"","9345x78","77","9999","MODEM.TXT","ATL3M2"'
echo PASS
