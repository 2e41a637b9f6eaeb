#!/usr/bin/env bash
# Escape bytes in a terminal: Alt+Escape, which tmux sends as two Escapes, does nothing at the
# menu or in a line read; a function key whose bytes are split in transit is still that key.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"
write_settings

start 100 30 screen
wait_for_menu

# At the menu Alt+Escape is no Escape: the program keeps running.
keys M-Escape
sleep 0.3
[ ! -s "$work/status" ] || fail "Alt+Escape ended the program"
wait_for_menu

# F3 as Escape and then the rest 50 ms later, as a slow link delivers it.
tmux_ send-keys -t q -H 1b
sleep 0.05
tmux_ send-keys -t q -l OR
wait_for "Quennick Setup"
wait_for "Enter Your Bank's Telephone Number? 5551234"

# In a line read Alt+Escape leaves the entry as it is; Escape would empty it.
tmux_ send-keys -t q -l 12
wait_for "? 1251234"
keys M-Escape
sleep 0.3
tmux_ send-keys -t q -l 3
wait_for "? 1231234"
keys Enter Enter Enter Enter Enter
wait_for "Press a key to continue"
keys Space
wait_for_menu
expect_saved '"","123","12345678","9999","MODEM.TXT","ATL3M2"'

# Escape alone still ends the program.
end_restored Escape
echo PASS
