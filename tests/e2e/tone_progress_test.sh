#!/usr/bin/env bash
# The built program on "TONE:", playing through SDL's disk audio driver: while F6 and F8 play
# their tones, the status window's second line counts the tones still to go, never ahead of what
# the audio file holds, and the sent text shows only once the last tone is in the file.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"
need_tools multimon-ng sox

# The account number: eight tones, with S8's two seconds after the fourth.
printf '"","5551234","1234,5678","9999","TONE:","ATL3M2"\r\n' >"$work/BANK.DAT"
tmux_ new-session -d -s q -x 100 -y 30 -c "$work" \
  "env -u DISPLAY -u WAYLAND_DISPLAY TERM=screen SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=audio.raw sh -c 'stty -a >stty.before; \"$program\" 2>stderr; echo \$? >status; stty -a >stty.after; exec sleep 600'"

# The digits in the audio file as it stands while the device still writes it: its whole samples
# and a fifth of a second of silence after them, so that a tone at its very end is decoded.
decoded_so_far() {
  local size
  size=$(stat -c %s "$work/audio.raw" 2>/dev/null || echo 0)
  { head -c $((size / 2 * 2)) "$work/audio.raw" 2>/dev/null; head -c 19200 /dev/zero; } >"$work/so-far.raw"
  sox -q -t raw -r 48000 -e signed -b 16 -c 1 "$work/so-far.raw" -t raw -r 22050 "$work/so-far22.raw"
  multimon-ng -q -c -a DTMF -t raw "$work/so-far22.raw" 2>/dev/null | sed -n 's/^DTMF: //p' | tr -d '\n'
}

# The status window's line on ROW, without the blanks around it.
status_row() {
  local line
  line=$(pane_row "$1")
  line=${line:13:53}
  line=${line#"${line%%[! ]*}"}
  echo "${line%"${line##*[! ]}"}"
}

# expect_progress BEFORE DIGITS SENT: from the action's key on, with the digits BEFORE in the
# audio file already, the second line reads "N of ALL to go" for the ALL tones of DIGITS, with N
# going down and never more than the file's tones leave to play, until the first line reads
# SENT, with every tone in the file by then and the count gone.
expect_progress() {
  local before=$1 digits=$2 sent=$3 all=${#2} count last="" counts="" heard
  for _ in $(seq 400); do
    if [ "$(status_row 21)" = "$sent" ]; then
      heard=$(decoded_so_far)
      [ "$heard" = "$before$digits" ] || fail "'$sent' showed with '$heard' in the audio file"
      [ -z "$(status_row 22)" ] || fail "the count '$(status_row 22)' stays beside the sent text"
      [ "$(wc -w <<<"$counts")" -ge 2 ] || fail "the count did not go down: $counts"
      echo "$sent after the counts$counts"
      return 0
    fi
    count=$(status_row 22)
    if [ "$count" != "$last" ] && [ -n "$count" ]; then
      [[ $count =~ ^([0-9]+)" of $all to go"$ ]] || fail "the second line reads '$count'"
      [ -z "$last" ] || [ "${BASH_REMATCH[1]}" -lt "${last%% *}" ] ||
        fail "the count went from '$last' to '$count'"
      heard=$(decoded_so_far)
      [ $((${#heard} - ${#before} + BASH_REMATCH[1])) -ge "$all" ] ||
        fail "'$count' with only '$heard' in the audio file"
      last=$count
      counts="$counts ${BASH_REMATCH[1]}"
    fi
    sleep 0.02
  done
  fail "'$sent' never showed; the counts:$counts"
}

wait_for_menu
keys F6
expect_progress "" 12345678 "Your Account Number has been sent"
# F8's typed digits, with a pause after the second; the screen is cleared before they go.
keys F8
wait_for "Enter Digits To Send:"
tmux_ send-keys -t q 2 5 , 8 0 Enter
wait_gone "Enter Digits To Send:"
expect_progress 12345678 2580 "Your digits have been sent"
end_restored Escape
echo PASS
