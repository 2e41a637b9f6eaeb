#!/usr/bin/env bash
# Measures the password path of the terminal front end as a whole process under tmux: the time
# from the start of the program to the login prompt on the screen, and the time of one password
# check (Enter at the prompt until the menu shows; the hash's cost is set for 0.1 to 1 s). The
# median of 5 runs each. A measurement, not a gate: it always exits 0.
# Usage: login_process_bench.sh [PROGRAM], by default build/quennick (the normal build).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=process_figures.sh
source "$top/bench/process_figures.sh"
terminal_bench "login bench" "${1:-$top/build/quennick}"
type_password() { tmux_ send-keys -t q -l "$1"; }

# A password in the clear is hashed as it is read, which a start from a saved file does not do:
# one run first saves it hashed through F9, and the measured runs start from that file.
printf '"Open Sesame","5551234","12345678","9999","MODEM.TXT","ATL3M2"\r\n' >"$work/BANK.DAT"
start 100 30 screen
wait_for "Enter Your Password :"
type_password "Open Sesame"
keys Enter
wait_for_menu
keys F9
for prompt in "Enter Your OLD Password?" "Enter Your NEW Password?" "Verify Your Password?"; do
  wait_for "$prompt"
  type_password "Open Sesame"
  keys Enter
done
wait_for_menu
end_restored Escape
stop
# shellcheck disable=SC2016 # a literal $ in grep's pattern
grep -q '^"\$argon2id' "$work/BANK.DAT" || fail "the password was not saved hashed"
startup=()
check=()
for _ in $(seq 5); do
  t0=$(date +%s%N)
  start 100 30 screen
  until_shown "Enter Your Password :"
  startup+=($((($(date +%s%N) - t0) / 1000)))
  type_password "open sesame"
  wait_for "***********"
  t0=$(date +%s%N)
  tmux_ send-keys -t q Enter
  until_shown "ESCAPE - Exit Program"
  check+=($((($(date +%s%N) - t0) / 1000)))
  end_restored Escape
  stop
done
awk -v s="$(median "${startup[@]}")" -v c="$(median "${check[@]}")" 'BEGIN {
  printf "login bench: start to the login prompt: median %.1f ms of 5\n", s / 1000
  printf "login bench: one password check, Enter to the menu: median %.1f ms of 5 (goal 100 to 1000 ms)\n", c / 1000 }'
exit 0
