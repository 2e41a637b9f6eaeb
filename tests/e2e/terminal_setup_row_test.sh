#!/usr/bin/env bash
# The setup rows in a terminal show what each entry keeps: a value typed over a longer one
# leaves no rest of the old value beside it, nor on the next row where a value too long for its
# row stood, and Enter alone leaves the old value standing.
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

# A 40-digit number does not fit the 33 columns after its prompt: it stands on row 8, and the
# entry begins on an empty field. Once 777 is taken, row 8 is blank.
long=1234567890123456789012345678901234567890
stop
printf '"","%s","12345678","9999","MODEM.TXT","ATL3M2"\r\n' "$long" >"$work/BANK.DAT"
start 80 24 screen
wait_for_menu
keys F3
wait_for "Enter Your Bank's Telephone Number?"
expect_row 8 "$long"
tmux_ send-keys -t q -l 777
wait_for "Number? 777"
keys Enter
wait_for "Enter Your Bank Account Number? 12345678"
expect_row 8 ""
keys Enter Enter Enter Enter
wait_for "Press a key to continue"
expect_row 7 "           Enter Your Bank's Telephone Number? 777"
expect_row 8 ""
keys Space
wait_for_menu
expect_saved '"","777","12345678","9999","MODEM.TXT","ATL3M2"'
echo PASS
