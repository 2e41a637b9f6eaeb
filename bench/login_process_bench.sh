#!/usr/bin/env bash
# Measures the password path of the terminal front end as a whole process under tmux: the time
# from the start of the program to the login prompt on the screen, and the time of one password
# check (Enter at the prompt until the menu shows; the hash's cost is set for 0.1 to 1 s). The
# median of 5 runs each. A measurement, not a gate: it always exits 0.
# Usage: login_process_bench.sh [PROGRAM], by default build/quennick (the normal build).
set -euo pipefail
export LC_ALL=C.UTF-8
top=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$top/build/quennick}")
if ! command -v tmux >/dev/null; then
  echo "login bench: SKIP (tmux is not installed)"
  exit 0
fi

work=$(mktemp -d)
socket="quennick-login-bench-$$"
tmux_() { tmux -u -L "$socket" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
pane() { tmux_ capture-pane -p -t b 2>/dev/null; }
# until TEXT: polls the pane as fast as tmux answers; false after 10 s.
until_shown() {
  local deadline=$(($(date +%s) + 10))
  until pane | grep -qF -- "$1"; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
  done
}
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }

# A password in the clear is hashed as it is read, which a start from a saved file does not do:
# one run first saves it hashed through F9, and the measured runs start from that file.
printf '"Open Sesame","5551234","12345678","9999","MODEM.TXT","ATL3M2"\r\n' >"$work/BANK.DAT"
tmux_ new-session -d -s b -x 100 -y 30 -c "$work" \
  "env -u DISPLAY -u WAYLAND_DISPLAY TERM=screen '$program'; exec sleep 600"
until_shown "Enter Your Password :" || { echo "login bench: no login prompt"; exit 0; }
tmux_ send-keys -t b -l "Open Sesame"
tmux_ send-keys -t b Enter
until_shown "ESCAPE - Exit Program" || { echo "login bench: no menu"; exit 0; }
tmux_ send-keys -t b F9
for prompt in "Enter Your OLD Password?" "Enter Your NEW Password?" "Verify Your Password?"; do
  until_shown "$prompt" || { echo "login bench: no prompt $prompt"; exit 0; }
  tmux_ send-keys -t b -l "Open Sesame"
  tmux_ send-keys -t b Enter
done
until_shown "ESCAPE - Exit Program" || { echo "login bench: no menu after F9"; exit 0; }
tmux_ send-keys -t b Escape
sleep 0.2
tmux_ kill-server 2>/dev/null || true
# shellcheck disable=SC2016 # a literal $ in grep's pattern
grep -q '^"\$argon2id' "$work/BANK.DAT" || { echo "login bench: the password was not saved hashed"; exit 0; }
startup=()
check=()
for _ in $(seq 5); do
  start=$(date +%s%N)
  tmux_ new-session -d -s b -x 100 -y 30 -c "$work" \
    "env -u DISPLAY -u WAYLAND_DISPLAY TERM=screen '$program'; exec sleep 600"
  until_shown "Enter Your Password :" || { echo "login bench: no login prompt"; exit 0; }
  startup+=($(( ($(date +%s%N) - start) / 1000 )))
  tmux_ send-keys -t b -l "open sesame"
  until_shown "***********" || { echo "login bench: the entry did not show"; exit 0; }
  start=$(date +%s%N)
  tmux_ send-keys -t b Enter
  until_shown "ESCAPE - Exit Program" || { echo "login bench: no menu after the password"; exit 0; }
  check+=($(( ($(date +%s%N) - start) / 1000 )))
  tmux_ send-keys -t b Escape
  sleep 0.2
  tmux_ kill-server 2>/dev/null || true
done
awk -v s="$(median "${startup[@]}")" -v c="$(median "${check[@]}")" 'BEGIN {
  printf "login bench: start to the login prompt: median %.1f ms of 5\n", s / 1000
  printf "login bench: one password check, Enter to the menu: median %.1f ms of 5 (goal 100 to 1000 ms)\n", c / 1000 }'
exit 0
