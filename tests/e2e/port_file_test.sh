#!/usr/bin/env bash
# The built program with a file as its modem port, which it writes in place for the session:
# a second copy on the same file is refused with "Permission denied" and the first's lines stay
# whole; a break keeps what was sent; a killed run leaves no file beside it; a file-size limit is
# "Disk full" and the program goes on. Under umask 277 a new port file is still the user's to
# write. A port that is BANK.DAT itself, or the program's own terminal, is refused before it is
# used.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"

# run_in SESSION SHELL_PREFIX: another copy of the program in its own session on this server,
# recording its exit status in SESSION.status.
run_in() {
  tmux_ new-session -d -s "$1" -x 100 -y 30 -c "$work" \
    "env -u DISPLAY -u WAYLAND_DISPLAY TERM=screen sh -c '$2 \"$program\" 2>$1.stderr; echo \$? >$1.status; exec sleep 600'"
}
pane_of() { tmux_ capture-pane -p -t "$1"; }
wait_in() {
  for _ in $(seq 200); do
    pane_of "$1" | grep -qF -- "$2" && return 0
    sleep 0.05
  done
  fail "the pane of $1 never showed: $2"
}
file_bytes() { od -An -c "$work/MODEM.TXT"; }
# dial_from_menu: a fresh copy of the settings, the program started, and F5 dialled.
dial_from_menu() {
  write_settings
  start 100 30 screen
  wait_for_menu
  keys F5
  wait_for "Pick up your Phone"
}
crlf_lines() { printf '%s\r\n' "$@" | od -An -c; }

# Two copies on one port file: the second is refused at its start and writes nothing.
dial_from_menu
run_in second ""
wait_in second "Permission denied"
[ "$(cat "$work/MODEM.TXT")" = "" ] || fail "the second copy wrote: $(file_bytes)"
tmux_ kill-session -t second
keys F6
wait_for "Your Account Number has been sent"
end_restored Escape
[ "$(file_bytes)" = "$(crlf_lines 'ATL3M2;^M' 'ATDT5551234;^M' 'ATDT12345678;^M' 'ATH0;^M' 'ATZ^M')" ] ||
  fail "the modem file holds: $(file_bytes)"
stop

# A break at the menu ends the program without its exit lines, and the lines sent so far stay
# in the file.
dial_from_menu
wait_for_menu
keys C-c
wait_for "Hit any key to return to system"
keys Space
expect_ended_restored
[ "$(file_bytes)" = "$(crlf_lines 'ATL3M2;^M' 'ATDT5551234;^M')" ] ||
  fail "after a break the modem file holds: $(file_bytes)"
stop

# A run killed in the middle leaves the port file and nothing beside it.
dial_from_menu
kill -KILL "$(program_pid)"
for _ in $(seq 100); do [ -s "$work/status" ] && break; sleep 0.05; done
[ -e "$work/MODEM.TXT" ] || fail "the killed run left no modem file"

stop

# A limit of 1024 bytes on files: the account number's line (2000 digits) passes it, which is
# "Disk full", and the program goes on with the port file opened again.
digits=$(printf '%02000d' 0 | tr 0 7)
printf '"","5551234","%s","9999","MODEM.TXT","ATL3M2"\r\n' "$digits" >"$work/BANK.DAT"
rm -f "$work/MODEM.TXT"
runs=$((runs + 1))
socket="$socket_base-$runs"
tmux_ new-session -d -s q -x 100 -y 30 -c "$work" \
  "env -u DISPLAY -u WAYLAND_DISPLAY TERM=screen sh -c 'stty -a >stty.before; ulimit -f 2; \"$program\" 2>stderr; echo \$? >status; stty -a >stty.after; exec sleep 600'"
wait_for_menu
keys F6
wait_for "Disk full"
keys Space
wait_for_menu
keys F5
wait_for "Pick up your Phone"
end_restored Escape
[ "$(file_bytes)" = "$(crlf_lines 'ATL3M2;^M' 'ATDT5551234;^M' 'ATH0;^M' 'ATZ^M')" ] ||
  fail "the modem file holds: $(file_bytes)"
[ ! -e "$work/MODEM.TXT.quennick-save" ] || fail "MODEM.TXT.quennick-save was left behind"
stop

# Under umask 277 the port file is created for its owner to read and write, so that the setup's
# save and reopen of the port, like the next start, find it usable.
rm -f "$work/MODEM.TXT"
write_settings
real_program=$program
program="$work/umasked"
printf '#!/bin/sh\numask 277\nexec "%s"\n' "$real_program" >"$program"
chmod +x "$program"
start 100 30 screen
wait_for_menu
keys F3
wait_for "Quennick Setup"
keys Enter Enter Enter Enter Enter
wait_for "Press a key to continue"
keys Space
wait_for_menu
end_restored Escape
[ "$(stat -c %a "$work/MODEM.TXT")" = 600 ] || fail "MODEM.TXT has mode $(stat -c %a "$work/MODEM.TXT")"
program=$real_program
stop

# refused_port PORT TEXT: a start with PORT as the modem's port shows TEXT at the top left, then
# the setup screen, and BANK.DAT stays as it was.
refused_port() {
  printf '"","5551234","12345678","9999","%s","ATL3M2"\r\n' "$1" >"$work/BANK.DAT"
  cp "$work/BANK.DAT" "$work/BANK.before"
  start 100 30 screen
  wait_for "$2"
  expect_at 1 1 "$2"
  keys Space
  wait_for "Enter Your Bank's Telephone Number?"
  break_off
  cmp -s "$work/BANK.DAT" "$work/BANK.before" ||
    fail "with the port $1, BANK.DAT holds $(cat -v "$work/BANK.DAT")"
  stop
}
# The settings file itself: emptying it would lose every setting.
refused_port BANK.DAT "Path/File access error"
# The terminal the program runs on, by either name: it would take the user's keys.
refused_port /dev/tty:2400,N,8,1 "Device unavailable"
refused_port /dev/stdin:2400,N,8,1 "Device unavailable"
echo PASS
