#!/usr/bin/env bash
# The terminal's title reads the program's name and version while it runs, and the title it had
# comes back at the end, through the terminal's title stack; a terminal without a title stack
# keeps its title untouched. tmux shows the title as the pane's.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"
write_settings

title() { tmux_ display-message -p -t q '#{pane_title}'; }

# start_titled TERM [TMUX_SET]: as start does, in a pane whose title the shell first sets to
# "Shell title"; TMUX_SET no takes the TMUX variable away, as outside tmux.
start_titled() {
  local term=$1 unset_tmux=""
  [ "${2:-yes}" = yes ] || unset_tmux="-u TMUX"
  rm -f "$work/status" "$work/stty.before" "$work/stty.after" "$work/stderr"
  runs=$((runs + 1))
  socket="$socket_base-$runs"
  tmux_ new-session -d -s q -x 80 -y 24 -c "$work" \
    "printf '\\033]2;Shell title\\033\\\\'; env -u DISPLAY -u WAYLAND_DISPLAY $unset_tmux TERM=$term sh -c 'stty -a >stty.before; \"$program\" 2>stderr; echo \$? >status; stty -a >stty.after; exec sleep 600'"
}

# Each case: TERM, whether TMUX is set, and whether the title is the program's while it runs.
cases=(
  screen yes yes
  tmux-256color yes yes
  xterm-256color yes yes
  screen no no
  vt100 yes no
)
for ((i = 0; i < ${#cases[@]}; i += 3)); do
  term=${cases[i]} tmux_set=${cases[i + 1]} shown=${cases[i + 2]}
  name="TERM=$term, TMUX ${tmux_set/no/unset}"
  start_titled "$term" "$tmux_set"
  wait_for_menu
  want="Shell title"
  [ "$shown" = yes ] && want=$program_name
  [ "$(title)" = "$want" ] || fail "$name: the title while it runs is '$(title)', not '$want'"
  leave
  expect_ended_restored
  [ "$(title)" = "Shell title" ] || fail "$name: the title after the end is '$(title)'"
  echo "ok: $name"
  stop
done

# The fatal report stands on the terminal under the terminal's own title again.
printf '"","5551234","12345678","9999","NOWHERE/MODEM.TXT","ATL3M2"\r\n' >"$work/BANK.DAT"
start_titled screen
wait_for "Path not found"
[ "$(title)" = "$program_name" ] || fail "the title at the error's text is '$(title)'"
keys Space
wait_for "Enter Your Bank's Telephone Number?"
keys Enter Enter Enter Enter Enter
wait_for "Hit any key to return to system"
[ "$(title)" = "Shell title" ] || fail "the title at the fatal report is '$(title)'"
# Keys within the report's short pause are thrown away: a key until one ends it.
for _ in $(seq 100); do
  [ -s "$work/status" ] && break
  keys Space
done
expect_ended_restored
echo PASS
