#!/usr/bin/env bash
# The built program against the modem emulator on a pseudo-terminal, as real lines behave: with
# the port's defaults of even parity and 7 data bits, which a pseudo-terminal does not keep, the
# setup saves and reopens the port twice and the menu comes back each time; and once the
# emulator's end of the line has gone, with no modem line watched, F6 is "Device I/O error",
# never "has been sent".
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"

# shellcheck source=modem_emulator_support.sh
source "$(dirname "$0")/modem_emulator_support.sh"

start_modem_emulator "$work" cleanup
printf '"","5551234","12345678","9999","%s:2400","ATL3M2"\r\n' "$modem_device" >"$work/BANK.DAT"

start 100 30 screen
wait_for_menu
for save in 1 2; do
  keys F3
  wait_for "Quennick Setup" 10
  keys Enter Enter Enter Enter Enter
  wait_for "Press a key to continue"
  keys Space
  wait_for_menu
  pane | grep -qF "File Name Incorrect" && fail "save $save: the port was refused"
done
expect_modem_bytes 'ATL3M2;^M\rATL3M2;^M\rATL3M2;^M\r' "after two saves"
end_restored Escape
stop

printf '"","5551234","12345678","9999","%s:2400,N,8,1,RS,CS0,DS0,CD0","ATL3M2"\r\n' \
  "$modem_device" >"$work/BANK.DAT"
: >"$modem_bytes_file"
start 100 30 screen
wait_for_menu
expect_modem_bytes 'ATL3M2;^M\r'
hang_up_modem_emulator
keys F6
wait_for "Device I/O error"
pane | grep -qF "has been sent" && fail "F6 said sent on a line that has gone"
stop
echo PASS
