#!/usr/bin/env bash
# Escape and then a key, sent apart by the terminal but sooner than the Escape delay: two keys,
# not Alt plus the key. At the menu Escape then F5 ends the program without dialling; in a line
# read Escape then a digit empties the entry and types the digit.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"
write_settings

# send_apart KEY KEY: two tmux sends about 30 ms apart, well inside the 100 ms Escape delay.
send_apart() {
  tmux_ send-keys -t q "$1"
  sleep 0.03
  tmux_ send-keys -t q "$2"
}

for run in 1 2 3; do
  start 100 30 screen
  wait_for_menu
  send_apart Escape F5
  # F5 comes after the exit has disarmed the keys: it is the closing screen's key.
  expect_ended_restored
  grep -q ATDT "$work/MODEM.TXT" && fail "run $run: Escape then F5 dialled: $(cat -v "$work/MODEM.TXT")"
  grep -q ATZ "$work/MODEM.TXT" || fail "run $run: the exit's modem lines were not sent"
  stop
done

start 100 30 screen
wait_for_menu
keys F3
wait_for "Enter Your Bank's Telephone Number? 5551234"
tmux_ send-keys -t q -l 12
wait_for "? 1251234"
send_apart Escape 7
wait_for "? 7█51234"
keys Enter Enter Enter Enter Enter
wait_for "Press a key to continue"
keys Space
wait_for_menu
expect_saved '"","7","12345678","9999","MODEM.TXT","ATL3M2"'
end_restored Escape
echo PASS
