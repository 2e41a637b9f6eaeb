#!/usr/bin/env bash
# A terminal smaller than 80 x 24 gets a request to enlarge it that says how to leave; keys
# meanwhile act on nothing but Ctrl+C, which ends the program with the terminal restored, one
# line saying why and status 1 when the screen was never shown. At 80 x 24 the menu is shown,
# rows 1 to 24 of it; row 25 where the terminal has it.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"
write_settings

start 70 20 screen
wait_for "Please make the terminal at least 80 x 24 (it is 70 x 20)"
expect_at 2 1 "Ctrl+C ends the program"
[ "$(pane | grep -c .)" = 2 ] || fail "the request is not two lines alone"
keys Escape F10
sleep 0.3
[ ! -e "$work/status" ] || fail "a key other than Ctrl+C ended the program"
keys C-c
# Ended before the screen could be shown: one line says why, and the status is 1.
expect_ended_restored 1
grep -qx "quennick: the terminal is smaller than 80 x 24 (it is 70 x 20)" "$work/stderr" ||
  fail "standard error: $(cat "$work/stderr")"
stop

# Narrower than the request, it is broken between words.
start 30 10 screen
wait_for "Please make the terminal at"
expect_at 2 1 "least 80 x 24 (it is 30 x 10)"
expect_at 3 1 "Ctrl+C ends the program"
keys C-c
expect_ended_restored 1
stop

start 70 20 screen
wait_for "(it is 70 x 20)"
tmux_ resize-window -t q -x 100 -y 30
wait_for_menu
expect_at 4 27 "$program_name"
expect_at 20 13 "┌─"
menu=$(pane)

tmux_ resize-window -t q -x 80 -y 23
wait_for "Please make the terminal at least 80 x 24 (it is 80 x 23)"
tmux_ resize-window -t q -x 80 -y 24
wait_for_menu
[ "$(pane)" = "$(head -24 <<<"$menu")" ] || fail "the menu at 80 x 24 differs"
tmux_ resize-window -t q -x 80 -y 25
wait_for_menu
[ "$(pane)" = "$(head -25 <<<"$menu")" ] || fail "the menu at 80 x 25 differs"

end_restored Escape
echo PASS
