#!/usr/bin/env bash
# The login's check can be ended as any wait of the program can: SIGTERM, SIGHUP and SIGINT from
# outside and Ctrl+C at the keyboard each end it within 0.5 s, through the one ending path
# (status 0, the terminal restored). A stored hash with costs no check runs is not run: the login
# says so and how to reset it.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"

# "Open Sesame" at the most costs a check runs (256 MiB, 10 passes): a second or more of work.
# shellcheck disable=SC2016  # the dollars are the hash text's own
slow='$argon2id$v=19$m=262144,t=10,p=1$I3+XOajzTDv0CD6W5h6nIQ$ai7Umamnx9J+f2DNLXJu7hqj3B4EyLX3lrO95MUiA+M'
bank_file() { printf '"%s","5551234","12345678","9999","MODEM.TXT","ATL3M2"\r\n' "$1" >"$work/BANK.DAT"; }

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# check_started: starts the program on the slow hash and types the right password's Enter.
check_started() {
  bank_file "$slow"
  start 100 30 screen
  wait_for "Enter Your Password :"
  tmux_ send-keys -t q -l "open sesame"
  wait_for "***********"
  pid=$(program_pid)
  keys Enter
}

# ended_within_half_a_second SINCE_MS: the program has ended no later than 0.5 s after SINCE_MS.
ended_within_half_a_second() {
  for _ in $(seq 100); do
    [ -s "$work/status" ] && break
    sleep 0.01
  done
  local took=$(($(now_ms) - $1))
  [ -s "$work/status" ] || fail "the check was not ended"
  [ "$took" -le 500 ] || fail "the check ended $took ms after it was asked to"
}

for signal in TERM HUP INT; do
  check_started
  asked=$(now_ms)
  kill -"$signal" "$pid"
  ended_within_half_a_second "$asked"
  expect_ended_restored
  stop
done

# Ctrl+C breaks it as it breaks a line read: "*Break*", then a key ends the program.
check_started
asked=$(now_ms)
keys C-c
wait_for "Hit any key to return to system" 1
took=$(($(now_ms) - asked))
[ "$took" -le 500 ] || fail "Ctrl+C broke the check after $took ms"
sleep 0.6  # keys within the prompt's short pause are thrown away
keys Space
expect_ended_restored
stop

# Four thousand million passes: not run.
bank_file "${slow/t=10/t=4294967295}"
start 100 30 screen
wait_for "The stored password cannot be checked."
expect_at 5 10 "The stored password cannot be checked."
expect_at 7 10 'To reset it, empty the first field of BANK.DAT, so that it reads "".'
! pane | grep -q "Enter Your Password" || fail "the password was asked for"
keys Space
expect_ended_restored
echo PASS
