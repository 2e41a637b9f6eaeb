#!/usr/bin/env bash
# The built program with "TONE:" as its modem port, playing through SDL's disk audio driver, and
# the audio file decoded by multimon-ng. A hang-up abandons a dial as a modem does: F4 and the
# exit's lines stop the tones still to play at once, so Escape in the middle of a long dial
# reaches the closing screen at once. A close of the port (the setup screen's save) leaves the
# queued tones to play and goes on at once.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"
need_tools multimon-ng sox

# settings BANK_PHONE SECURITY_CODE: BANK.DAT on TONE:.
settings() {
  printf '"","%s","12345678","%s","TONE:","ATL3M2"\r\n' "$1" "$2" >"$work/BANK.DAT"
}

# start_with_audio: the program on the disk driver, its audio in $work/audio.raw.
start_with_audio() {
  rm -f "$work/audio.raw" "$work/status" "$work/stty.before" "$work/stty.after" "$work/stderr"
  stop
  runs=$((runs + 1))
  socket="$socket_base-$runs"
  tmux_ new-session -d -s q -x 100 -y 30 -c "$work" \
    "env -u DISPLAY -u WAYLAND_DISPLAY TERM=screen SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=audio.raw sh -c 'stty -a >stty.before; \"$program\" 2>stderr; echo \$? >status; stty -a >stty.after; exec sleep 600'"
}

# The digits in the audio file of an ended run: the device plays signed 16-bit mono at the rate
# SDL gave it, which the decoder wants at 22050 Hz.
decoded() {
  [ -e "$work/audio.raw" ] || return 0
  sox -q -t raw -r 48000 -e signed -b 16 -c 1 "$work/audio.raw" -t raw -r 22050 "$work/audio22.raw"
  multimon-ng -q -c -a DTMF -t raw "$work/audio22.raw" 2>/dev/null | sed -n 's/^DTMF: //p' | tr -d '\n'
}

now_s() { date +%s.%N; }
since() { awk -v a="$(now_s)" -v b="$1" 'BEGIN { print a - b }'; }
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
# sleep_until START SECONDS: until SECONDS have passed since START.
sleep_until() { sleep "$(awk -v a="$(now_s)" -v b="$1" -v s="$2" 'BEGIN { d = b + s - a; print (d > 0 ? d : 0) }')"; }

# F4 one second into a dial of "1,,,2" (the 2 due 6.2 s after the 1): the 2 is never played.
case_f4_mid_dial() {
  local sent
  settings "1,,,2" ""
  start_with_audio
  wait_for_menu
  sent=$(now_s)
  keys F5
  wait_for "Pick up your Phone"
  sleep_until "$sent" 1
  keys F4
  wait_for "Modem Line Terminated!"
  sleep_until "$sent" 7.5
  end_restored Escape
  [ "$(decoded)" = 1 ] || fail "after F4 the audio file holds the digits '$(decoded)'"
}

# Escape one second into a dial of "1,,,,,,,,,2" (18 s long): the closing screen comes at once.
case_escape_mid_dial() {
  local pressed took
  settings "1,,,,,,,,,2" ""
  start_with_audio
  wait_for_menu
  keys F5
  wait_for "Pick up your Phone"
  sleep 1
  pressed=$(now_s)
  tmux_ send-keys -t q Escape
  wait_for "Thanks for using the Quennick" 20
  took=$(since "$pressed")
  keys Space
  expect_ended_restored
  below "$took" 2 || fail "the closing screen came $took s after Escape"
  [ "$(decoded)" = 1 ] || fail "after Escape the audio file holds the digits '$(decoded)'"
}

# The setup screen's save closes and opens the port again while the code of F7 plays (5.5 s with
# its pause): the screen after it comes at once, and the code still plays whole.
case_setup_save_while_code_plays() {
  local sent took
  settings "5551234" "1234,,5678"
  start_with_audio
  wait_for_menu
  sent=$(now_s)
  keys F7
  wait_for "of 8 to go"
  keys F3
  wait_for "Quennick Setup"
  keys Enter Enter Enter Enter Enter
  wait_for "Press a key to continue"
  took=$(since "$sent")
  below "$took" 4 || fail "the setup screen went on $took s after F7"
  keys Space
  wait_for_menu
  sleep_until "$sent" 7
  end_restored Escape
  [ "$(decoded)" = 12345678 ] || fail "the audio file holds the digits '$(decoded)'"
}

run_cases
