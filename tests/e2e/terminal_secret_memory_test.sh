#!/usr/bin/env bash
# The security code in the program's memory: it stays there for the whole run, and a core dump
# or gcore of the process must not hold it. The scan reads the live process as a dump would,
# passing over the pages a dump leaves out; a scan of every page must still find the code, or
# the scan would prove nothing.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"
scan="$(dirname "$0")/memory_scan.py"

# expect_undumped CODE WHEN: CODE is in the program's memory, and only where no dump reaches.
expect_undumped() {
  local pid
  pid=$(program_pid)
  python3 "$scan" "$pid" "$1" >/dev/null && fail "$2: the scan found no security code at all"
  python3 "$scan" --dumped "$pid" "$1" >"$work/scan" ||
    fail "$2: a core dump would hold the security code: $(cat "$work/scan")"
}

# As the file gives it, at the menu and after F7 has sent it.
case_read() {
  printf '"","5551234","31415926","86420975","MODEM.TXT","ATL3M2"\r\n' >"$work/BANK.DAT"
  start 100 30 screen
  wait_for_menu
  expect_undumped 86420975 "at the menu"
  keys F5
  wait_for "Pick up your Phone"
  keys F7
  wait_for "Your Security Code has been sent"
  expect_undumped 86420975 "after F7"
  leave
  expect_ended_restored
}

# Sent as touch tones, played by SDL's disk audio driver: the dial line that the tone port reads.
case_tones() {
  printf '"","5551234","31415926","86420975","TONE:","ATL3M2"\r\n' >"$work/BANK.DAT"
  local real_program=$program
  program="$work/with_audio"
  printf '#!/bin/sh\nexport SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="%s"\nexec "%s"\n' \
    "$work/audio.raw" "$real_program" >"$program"
  chmod +x "$program"
  start 100 30 screen
  wait_for_menu
  keys F5
  wait_for "Pick up your Phone"
  keys F7
  wait_for "Your Security Code has been sent" 20
  expect_undumped 86420975 "after the tones"
  leave
  expect_ended_restored
  program=$real_program
}

# As typed in the setup, which then saves it.
case_typed() {
  write_settings
  start 100 30 screen
  wait_for_menu
  keys F3
  wait_for "Enter Your Bank's Telephone Number?"
  keys Enter
  keys Enter
  tmux_ send-keys -t q -l 97531864
  keys Enter
  keys Enter
  keys Enter
  wait_for "Press a key to continue"
  keys Space
  wait_for_menu
  grep -q 97531864 "$work/BANK.DAT" || fail "the setup did not save the typed code"
  expect_undumped 97531864 "after the setup"
  leave
  expect_ended_restored
}

run_cases
