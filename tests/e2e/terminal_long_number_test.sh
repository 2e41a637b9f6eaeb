#!/usr/bin/env bash
# A long bank number in a terminal: F5 writes it into the status window, the redrawn menu draws
# the status frame across it, and every digit stays readable where the frame crosses it.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"

# phone ROW COLUMN: settings with that bank number; F5, then the number where F5 wrote it.
while read -r phone row column; do
  printf '"","%s","12345678","9999","MODEM.TXT","ATL3M2"\r\n' "$phone" >"$work/BANK.DAT"
  start 100 30 screen
  wait_for_menu
  keys F5
  wait_for "Pick up your Phone"
  wait_for_menu
  expect_at "$row" "$column" "$phone"
  # F2 clears the status lines inside the frame; what ran past it stays.
  keys F2
  wait_gone "Pick up your Phone"
  if [ "$row" = 22 ]; then
    expect_at 22 67 "${phone:18}"
  else
    expect_at 23 1 "$phone"
  fi
  end_restored Escape
  stop
done <<'TABLE'
1234567890123456789012345 22 49
1234567890123456789012345678901234567890 23 1
TABLE
echo PASS
