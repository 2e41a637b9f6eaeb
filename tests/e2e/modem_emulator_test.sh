#!/usr/bin/env bash
# The built program against a modem emulator on a pseudo-terminal, given as "/dev/pts/N:2400,N,8,1":
# the setup line and the lines of F5 to F8 and F4 arrive exactly, and the emulator's "OK"
# answers change nothing; Escape, F10 and a TERM signal each end with the exit's two lines after
# the setup line, with the port's line end exactly.
source "$(dirname "$0")/terminal_support.sh"

: >"$work/modem.bytes"
python3 "$(dirname "$0")/modem_emulator.py" "$work/modem.bytes" >"$work/modem.path" &
emulator=$!
trap 'kill $emulator 2>/dev/null || true; cleanup' EXIT
for _ in $(seq 100); do [ -s "$work/modem.path" ] && break; sleep 0.05; done
device=$(cat "$work/modem.path")
[ -n "$device" ] || fail "the modem emulator did not start"
printf '"","5551234","12345678","9999","%s:2400,N,8,1","ATL3M2"\r\n' "$device" >"$work/BANK.DAT"

# expect_bytes TEXT: until the emulator has received exactly TEXT (printf escapes).
expect_bytes() {
  local want
  want=$(printf "$1" | od -An -c)
  for _ in $(seq 100); do
    [ "$(od -An -c "$work/modem.bytes")" = "$want" ] && return 0
    sleep 0.05
  done
  fail "the modem received: $(od -An -c "$work/modem.bytes"), not: $want"
}

start 100 30 screen
wait_for_menu
expect_bytes 'ATL3M2;^M\r'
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
expect_bytes 'ATL3M2;^M\rATDT5551234;^M\rATDT12345678;^M\rATDT9999;^M\rATDT12 3#;^M\rATH0^M\rATZ;^M\r'
leave
expect_ended_restored
stop

for ending in Escape F10 TERM; do
  : >"$work/modem.bytes"
  start 100 30 screen
  wait_for_menu
  expect_bytes 'ATL3M2;^M\r'
  case $ending in
    TERM) kill -TERM "$(program_pid)" ;;
    *)
      keys "$ending"
      wait_for "Created to keep Orlan Happy!"
      keys Space
      ;;
  esac
  expect_ended_restored
  expect_bytes 'ATL3M2;^M\rATH0;^M\rATZ^M\r'
  stop
done
echo PASS
