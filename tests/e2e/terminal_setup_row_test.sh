#!/usr/bin/env bash
# The setup rows in a terminal show what each entry keeps: a value typed over a longer one
# leaves no rest of the old value beside it, and Enter alone leaves the old value standing.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"
write_settings

start 80 24 screen
wait_for_menu
keys F3
wait_for "Enter Your Bank's Telephone Number? 5551234"
tmux_ send-keys -t q -l 777
wait_for "Number? 777"
keys Enter
wait_for "Enter Your Bank Account Number? 12345678"
keys Enter Enter Enter Enter
wait_for "Press a key to continue"
expect_row 7 "           Enter Your Bank's Telephone Number? 777"
expect_row 9 "           Enter Your Bank Account Number? 12345678"
expect_row 11 "           Your Security Code or Password etc.? ****"
keys Space
wait_for_menu
expect_saved '"","777","12345678","9999","MODEM.TXT","ATL3M2"'
echo PASS
