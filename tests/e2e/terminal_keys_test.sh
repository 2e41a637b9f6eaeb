#!/usr/bin/env bash
# Function keys F2 to F10 in a terminal, alone and with Shift, Ctrl and Alt: each counts as the
# plain key, as tmux sends them under TERM=screen (xterm modifier forms terminfo does not list).
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"
write_settings

start 100 30 screen
wait_for_menu
menu_before=$(pane)

# F3 opens the setup screen whatever the modifier; five Enters keep the settings, and after the
# modem check any key leads back to the menu.
for key in F3 S-F3 C-F3 M-F3; do
  keys "$key"
  wait_for "Quennick Setup"
  keys Enter Enter Enter Enter Enter
  wait_for "Press a key to continue"
  keys Space
  wait_for_menu
  wait_gone "Quennick Setup"
done
[ "$(pane)" = "$menu_before" ] || fail "the menu after the setup screen differs from the first"

# F4 to F8 with any modifier run their action: each leaves its status text, which F2 clears.
# F8 takes a line first.
for f in F4:"Modem Line Terminated!" F5:"Pick up your Phone" F6:"Your Account Number has been sent" \
  F7:"Your Security Code has been sent" F8:"Enter Digits To Send:"; do
  for key in "${f%%:*}" "S-${f%%:*}" "C-${f%%:*}" "M-${f%%:*}"; do
    keys "$key"
    wait_for "${f#*:}"
    if [ "${f%%:*}" = F8 ]; then keys Enter; else keys F2; fi
    wait_gone "${f#*:}"
  done
done
[ "$(pane)" = "$menu_before" ] || fail "the menu after F4 to F8 and F2 differs from the first"

# F2 leaves the menu as it was and the program running; none of the presses reaches the menu
# as a key or as text. (F9 opens the password dialog: its own test.)
keys F2 S-F2 C-F2 M-F2
sleep 0.5
[ "$(pane)" = "$menu_before" ] || fail "the menu changed after F2"
descendant_program "$(tmux_ display-message -p -t q '#{pane_pid}')" >/dev/null ||
  fail "the program ended on F2"
[ ! -e "$work/status" ] || fail "the program ended on F2"
stop

# F10 leads to the closing screen, with any modifier; its key ends the program.
for key in F10 S-F10 C-F10 M-F10; do
  start 100 30 screen
  wait_for_menu
  end_restored "$key"
  stop
done
echo PASS
