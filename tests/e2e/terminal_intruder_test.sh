#!/usr/bin/env bash
# The intruder ending of the terminal front end: a wrong password at the masked login prompt
# plays the alarm tune with the prompt still shown (SDL's disk audio driver writes what is
# played to a file, in real time), then "Welcome to DOS!" at row 5, column 33, then status 0
# with the terminal restored. With the machine's own audio (no sound card here) the tune is
# silent but takes its time, and nothing the audio libraries print reaches the screen.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"
probe="$work/sound_probe"
c++ -std=c++20 -O2 -o "$probe" "$(dirname "$0")/sound_probe.cpp" || fail "could not build the probe"
# A password in the clear, as an older file has it: the program hashes it as it reads it.
printf '"Open Sesame","5551234","12345678","9999","MODEM.TXT","ATL3M2"\r\n' >"$work/BANK.DAT"

# start_with ENVIRONMENT STDERR: like start, with more environment and standard error led to
# STDERR ("" for the terminal itself).
start_with() {
  rm -f "$work/status" "$work/stty.before" "$work/stty.after" "$work/stderr"
  runs=$((runs + 1))
  socket="$socket_base-$runs"
  tmux_ new-session -d -s q -x 100 -y 30 -c "$work" \
    "env -u DISPLAY -u WAYLAND_DISPLAY TERM=screen $1 sh -c 'stty -a >stty.before; \"$program\" $2; echo \$? >status; stty -a >stty.after; exec sleep 600'"
}

no_audio_text() {
  ! pane | grep -qiE 'alsa|jack|pulse|audio|cannot' || fail "the audio library wrote on the screen"
}

# intrude: types a wrong password and follows the ending to "Welcome to DOS!".
intrude() {
  wait_for "Enter Your Password :"
  expect_at 5 10 "Enter Your Password :"
  tmux_ send-keys -t q -l "open sesame!"
  wait_for "************"
  expect_at 5 31 "************"
  local typed_at
  typed_at=$(date +%s%N)
  keys Enter
  # The tune begins with 0.6 s of silence and lasts 2.4 s: the prompt stays until it ends.
  sleep 1.5
  expect_at 5 10 "Enter Your Password :"
  no_audio_text
  wait_for "Welcome to DOS!" 10
  local took_ms=$((($(date +%s%N) - typed_at) / 1000000))
  [ "$took_ms" -ge 2400 ] || fail "\"Welcome to DOS!\" came $took_ms ms after the entry, before the tune's end"
  expect_at 5 33 "Welcome to DOS!"
  [ "$(pane | grep -c .)" = 1 ] || fail "more than \"Welcome to DOS!\" on the screen"
  no_audio_text
  expect_ended_restored
  no_audio_text
}

start_with "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/tune.raw" "2>stderr"
intrude
[ ! -s "$work/stderr" ] || fail "standard error: $(cat "$work/stderr")"
"$probe" "$work/tune.raw" 48000 1024 || fail "the disk audio file does not hold the alarm tune"
stop

# The machine's own audio, standard error on the terminal.
start_with "" ""
intrude
stop
echo PASS
