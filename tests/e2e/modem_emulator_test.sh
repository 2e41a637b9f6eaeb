#!/usr/bin/env bash
# The built program against a modem emulator on a pseudo-terminal, given as "/dev/pts/N:2400,N,8,1":
# the setup line and the lines of F5 to F8 and F4 arrive exactly, and the emulator's "OK"
# answers change nothing; Escape, F10 and a TERM signal each end with the exit's two lines after
# the setup line, with the port's line end exactly.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"

# shellcheck source=modem_emulator_support.sh
source "$(dirname "$0")/modem_emulator_support.sh"

start_modem_emulator "$work" cleanup
printf '"","5551234","12345678","9999","%s:2400,N,8,1","ATL3M2"\r\n' "$modem_device" >"$work/BANK.DAT"

start 100 30 screen
wait_for_menu
expect_modem_bytes 'ATL3M2;^M\r'
keys F5
wait_for "Pick up your Phone"
keys F6
wait_for "Your Account Number has been sent"
keys F7
wait_for "Your Security Code has been sent"
keys F8
wait_for "Enter Digits To Send:"
keys 1 2 Space 3 '#' Enter
wait_gone "Enter Digits To Send:"
keys F4
wait_for "Modem Line Terminated!"
expect_modem_bytes 'ATL3M2;^M\rATDT5551234;^M\rATDT12345678;^M\rATDT9999;^M\rATDT12 3#;^M\rATH0^M\rATZ;^M\r'
end_restored Escape
stop

for ending in Escape F10 TERM; do
  : >"$modem_bytes_file"
  start 100 30 screen
  wait_for_menu
  expect_modem_bytes 'ATL3M2;^M\r'
  end_restored "$ending"
  expect_modem_bytes 'ATL3M2;^M\rATH0;^M\rATZ^M\r'
  stop
done
echo PASS
