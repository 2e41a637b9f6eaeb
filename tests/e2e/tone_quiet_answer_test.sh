#!/usr/bin/env bash
# "@" on "TONE:", which hears nothing of the call, pauses as a comma does: F5 on the number
# "1@2" plays the 1 and the 2 with the gap after a tone and S8's 2 s between them, as SDL's disk
# audio driver records it and multimon-ng decodes it.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"
need_tools multimon-ng sox

printf '"","1@2","12345678","9999","TONE:","ATL3M2"\r\n' >"$work/BANK.DAT"
tmux_ new-session -d -s q -x 80 -y 24 -c "$work" \
  "env -u DISPLAY -u WAYLAND_DISPLAY TERM=screen SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=audio.raw sh -c '\"$program\" 2>stderr; echo \$? >status; exec sleep 600'"
wait_for_menu
keys F5
wait_for "Pick up your Phone"
# The two tones and the pause take 2.3 s; the file is whole once the program has ended.
sleep 3
end_restored Escape

# The device plays signed 16-bit mono at 48000 Hz; the decoder wants 22050 Hz.
sox -q -t raw -r 48000 -e signed -b 16 -c 1 "$work/audio.raw" -t raw -r 22050 "$work/audio22.raw"
digits=$(multimon-ng -q -c -a DTMF -t raw "$work/audio22.raw" 2>/dev/null | sed -n 's/^DTMF: //p' | tr -d '\n')
[ "$digits" = 12 ] || fail "the audio file holds the digits '$digits'"
# The silence between the two tones, in ms, from the samples themselves.
pause=$(python3 - "$work/audio.raw" <<'PY'
import array, sys
samples = array.array("h", open(sys.argv[1], "rb").read())
sound = [i for i, s in enumerate(samples) if s != 0]
gaps = [b - a for a, b in zip(sound, sound[1:]) if b - a > 480]
print(round(gaps[0] * 1000 / 48000) if len(gaps) == 1 else f"{len(gaps)} gaps")
PY
)
[ "$pause" = 2095 ] || fail "between the tones: $pause ms of silence, not a tone's gap and a comma's 2 s"
echo PASS
