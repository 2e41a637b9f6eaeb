#!/usr/bin/env bash
# Each refused key rings the terminal's bell, also two that arrive in one read: two Ctrl+G in one
# write at F8's entry send two BEL bytes.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"
write_settings

start 100 30 screen
wait_for_menu
tmux_ pipe-pane -t q -o "cat >>'$work/output'"
keys F8
wait_for "Enter Digits To Send:"
tmux_ send-keys -t q -l $'\a\a'
bells() { tr -cd '\a' <"$work/output" | wc -c; }
for _ in $(seq 100); do
  [ "$(bells)" -ge 2 ] && break
  sleep 0.05
done
[ "$(bells)" = 2 ] || fail "two refused keys rang $(bells) times"
keys Enter
wait_for_menu
leave
expect_ended_restored
echo PASS
