#!/usr/bin/env bash
# The built program with "TONE:" as its modem port, playing through SDL's disk audio driver: a
# close right after F7 waits for the last tone of the code. Through the setup screen (which saves
# the settings and so closes the port) and through Escape, the program goes on, or ends, only
# once the code has played, and the audio file holds every tone of it.
source "$(dirname "$0")/terminal_support.sh"
command -v multimon-ng >/dev/null && command -v sox >/dev/null || {
  [ "${CI:-}" = true ] && fail "multimon-ng and sox are needed"
  echo "SKIP: multimon-ng or sox is not installed"
  exit 77
}

code=1234567890ABCD
# 14 digits of 95 ms, each followed by a gap of 95 ms: the last tone ends 2.565 s after the first
# begins.
tones_s=2.565
printf '"","5551234","12345678","%s","TONE:","ATL3M2"\r\n' "$code" >"$work/BANK.DAT"

# start_with_audio: the program on the disk driver, its audio in $work/audio.raw.
start_with_audio() {
  rm -f "$work/audio.raw" "$work/status" "$work/stty.before" "$work/stty.after" "$work/stderr"
  tmux_ kill-server 2>/dev/null || true
  runs=$((runs + 1))
  socket="$socket_base-$runs"
  tmux_ new-session -d -s q -x 100 -y 30 -c "$work" \
    "env -u DISPLAY -u WAYLAND_DISPLAY TERM=screen SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=audio.raw sh -c 'stty -a >stty.before; \"$program\" 2>stderr; echo \$? >status; stty -a >stty.after; exec sleep 600'"
}

# The digits in the audio file: the device plays signed 16-bit mono at the rate SDL gave it,
# which the decoder wants at 22050 Hz.
decoded() {
  sox -q -t raw -r 48000 -e signed -b 16 -c 1 "$work/audio.raw" -t raw -r 22050 "$work/audio22.raw"
  multimon-ng -q -c -a DTMF -t raw "$work/audio22.raw" 2>/dev/null | sed -n 's/^DTMF: //p' | tr -d '\n'
}

now_s() { date +%s.%N; }
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a >= b) }'; }

# The setup screen's save closes the port: the screen after it comes only after the last tone.
start_with_audio
wait_for_menu
sent=$(now_s)
keys F7
wait_for "Your Security Code has been sent"
keys F3
wait_for "Quennick Setup"
keys Enter Enter Enter Enter Enter
wait_for "Press a key to continue" 15
saved=$(now_s)
at_least "$(awk -v a="$saved" -v b="$sent" 'BEGIN { print a - b }')" "$tones_s" ||
  fail "the setup screen went on $(awk -v a="$saved" -v b="$sent" 'BEGIN { print a - b }') s after F7"
[ "$(decoded)" = "$code" ] || fail "the audio file holds the digits '$(decoded)'"
keys Space
wait_for_menu
keys F10
wait_for "Thanks for using the Quennick"
keys Space
expect_ended_restored

# Escape right after F7: the closing screen, which follows the close of the port, comes only
# after the last tone, and every tone was played.
start_with_audio
wait_for_menu
sent=$(now_s)
keys F7
tmux_ send-keys -t q Escape
wait_for "Thanks for using the Quennick"
ended=$(now_s)
keys Space
expect_ended_restored
at_least "$(awk -v a="$ended" -v b="$sent" 'BEGIN { print a - b }')" "$tones_s" ||
  fail "the closing screen came $(awk -v a="$ended" -v b="$sent" 'BEGIN { print a - b }') s after F7"
[ "$(decoded)" = "$code" ] || fail "the audio file holds the digits '$(decoded)'"
echo PASS
