#!/usr/bin/env bash
# Dark grey (colour 8, F9's entry) in the bytes the program sends: the terminal's own dark grey
# where terminfo has 16 colours or more; on 8 colours dim white where the terminal can dim, bold
# black where it cannot, never plain black on black.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"
write_settings

# The graphic renditions set right before "Change", as one sorted list: a run of SGR sequences
# (and the character-set shifts that ncurses puts among them), a 0 clearing what came before.
renditions_before_change() {
  perl -0ne 'if (/((?:\e\[[0-9;]*m|[\x0e\x0f])+)Change/) {
    my %on;
    for my $sgr ($1 =~ /\e\[([0-9;]*)m/g) {
      for my $p (split /;/, $sgr eq "" ? "0" : $sgr) { if ($p == 0) { %on = () } else { $on{$p + 0} = 1 } }
    }
    print join(" ", sort { $a <=> $b } keys %on), "\n";
  }' "$work/output"
}

# TERM, what terminfo gives it, and the renditions wanted before F9's text.
while read -r term what wanted; do
  start 100 30 "$term"
  tmux_ pipe-pane -t q -o "cat >>'$work/output'"
  # pipe-pane starts after the session; the program draws the menu again on a resize.
  tmux_ resize-window -t q -x 101 -y 30
  wait_for_menu
  sleep 0.3
  got=$(renditions_before_change)
  [ "$got" = "$wanted" ] || fail "TERM=$term ($what): renditions '$got' before F9's text, wanted '$wanted'"
  rm -f "$work/output"
  stop
done <<'TABLE'
xterm-256color 256-colours 40 90
screen         8-colours,dim 2 37 40
xterm          8-colours,dim 2 37 40
rxvt           8-colours,no-dim 1 30 40
TABLE
echo PASS
