#!/usr/bin/env bash
# A terminal smaller than 80 x 25 gets a one-line request to enlarge it; growing it shows the
# menu, shrinking it again brings the request back, and keys meanwhile act on nothing.
source "$(dirname "$0")/terminal_support.sh"
write_settings

start 70 20 screen
wait_for "Please make the terminal at least 80 x 25 (it is 70 x 20)"
[ "$(pane | grep -c .)" = 1 ] || fail "the request is not one line alone"
keys Escape
sleep 0.3
[ ! -e "$work/status" ] || fail "a key ended the program while the terminal was too small"

tmux_ resize-window -t q -x 100 -y 30
wait_for_menu
expect_at 4 27 "Quennick V1.2"
expect_at 20 13 "┌─"
menu=$(pane)

tmux_ resize-window -t q -x 80 -y 24
wait_for "Please make the terminal at least 80 x 25 (it is 80 x 24)"
tmux_ resize-window -t q -x 80 -y 25
wait_for_menu
[ "$(pane)" = "$(head -25 <<<"$menu")" ] || fail "the menu at 80 x 25 differs"

keys Escape
expect_ended_restored
echo PASS
