#!/usr/bin/env bash
# The built program with a file as its modem port: F5, F6, F7, F8 and F4 leave their status texts,
# and the file, emptied at the open, holds exactly their lines and the exit's, each ended by
# CR LF, once the port has been closed at the end.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"
write_settings

start 100 30 screen
wait_for_menu
keys F5
wait_for "Pick up your Phone"
expect_at 22 18 "Dialing Bank Telephone Number:"
expect_at 22 49 "5551234"
keys F6
wait_for "Your Account Number has been sent"
expect_at 21 24 "Your Account Number has been sent"
keys F7
wait_for "Your Security Code has been sent"
expect_at 21 24 "Your Security Code has been sent"
keys F8
wait_for "Enter Digits To Send:"
keys 4 2 Space a , Enter
wait_gone "Enter Digits To Send:"
keys F4
wait_for "Modem Line Terminated!"
expect_at 21 30 "Modem Line Terminated!"
# Less than one block of 512 bytes so far: the file is there, emptied at the open, and the lines
# wait in the block until the close.
if [ ! -e "$work/MODEM.TXT" ] || [ -s "$work/MODEM.TXT" ]; then
  fail "before its close the modem file holds: $(od -An -c "$work/MODEM.TXT" 2>&1)"
fi
end_restored Escape
expected=$(printf 'ATL3M2;^M\r\nATDT5551234;^M\r\nATDT12345678;^M\r\nATDT9999;^M\r\nATDT42 a,;^M\r\nATH0^M\r\nATZ;^M\r\nATH0;^M\r\nATZ^M\r\n' | od -An -c)
[ "$(od -An -c "$work/MODEM.TXT")" = "$expected" ] ||
  fail "the modem file holds: $(od -An -c "$work/MODEM.TXT")"
[ "$(stat -c %a "$work/MODEM.TXT")" = 600 ] || fail "the modem file is readable by others"
echo PASS
