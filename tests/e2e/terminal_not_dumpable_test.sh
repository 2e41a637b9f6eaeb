#!/usr/bin/env bash
# The program is not dumpable: run as an unprivileged user, its environment and its memory
# are refused to another process of that same user, which reads both of a plain process of
# that user (the control).
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"
need_tools setpriv dd

if [[ $(nm -D "$program" 2>/dev/null) == *" __asan_init"* ]]; then
  echo "SKIP: a sanitizer build stays dumpable, for its leak check"
  exit 77
fi
if [ "$(id -u)" != 0 ]; then
  echo "SKIP: running the program as another user needs root"
  exit 77
fi

# nobody, without the groups of the test's user.
as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
home="$work/home"
mkdir "$home"
chmod 711 "$work"
write_settings
mv "$work/BANK.DAT" "$home/BANK.DAT"
chown -R 65534:65534 "$home"
real_program=$program
# A build in a folder that nobody may enter (a clone in /root) runs from a copy in the work
# folder.
if ! "${as_user[@]}" test -x "$real_program"; then
  mkdir "$work/bin"
  cp "$real_program" "$work/bin/quennick"
  chmod 755 "$work/bin" "$work/bin/quennick"
  real_program="$work/bin/quennick"
fi
if ! "${as_user[@]}" test -x "$real_program"; then
  echo "SKIP: nobody cannot reach $real_program"
  exit 77
fi
program="$work/as_user"
printf '#!/bin/sh\ncd "%s" && exec %s "%s"\n' "$home" "${as_user[*]}" "$real_program" >"$program"
chmod 755 "$program"

"${as_user[@]}" sleep 600 &
plain=$!
trap 'kill "$plain" 2>/dev/null || true; cleanup' EXIT
for _ in $(seq 100); do
  [ "$(cat "/proc/$plain/comm" 2>/dev/null)" = sleep ] && break
  sleep 0.05
done

start 80 24
wait_for_menu
quennick=$(program_pid)
[ "$(awk '/^Uid:/ { print $2 }' "/proc/$quennick/status")" = 65534 ] ||
  fail "the program does not run as nobody"

# read_environ PID / read_memory PID: what the user's other process reads of PID's environment,
# and of its first readable page (found by root), or its error where it is refused.
read_environ() { "${as_user[@]}" cat "/proc/$1/environ" 2>&1 | tr '\0' '\n'; }
read_memory() {
  local start
  start=$(awk '$2 ~ /^r/ { split($1, range, "-"); print range[1]; exit }' "/proc/$1/maps")
  # (dd finds /proc/PID/mem empty by its size, and says so before it reads all the same.)
  { "${as_user[@]}" dd if="/proc/$1/mem" of=/dev/null bs=4096 count=1 \
    skip=$((16#$start / 4096)) 2>&1 || true; } | grep -v "cannot skip to specified offset"
}

# The control: the same reads of a plain process of the user's succeed.
read_environ "$plain" | grep -q '^PATH=' ||
  fail "nobody cannot read the environment of its own sleep: $(read_environ "$plain")"
# Yama's ptrace_scope 1 or more refuses a process's memory even to the user's other processes
# that are not its parents: the memory's control then proves nothing, and the environment's,
# which Yama leaves alone, stands for both.
yama_scope=$(cat /proc/sys/kernel/yama/ptrace_scope 2>/dev/null || echo 0)
if [ "$yama_scope" = 0 ]; then
  [[ $(read_memory "$plain") == *"4096 bytes"* ]] ||
    fail "nobody cannot read the memory of its own sleep: $(read_memory "$plain")"
fi

# The program's are refused.
[[ $(read_environ "$quennick") == *"Permission denied"* ]] ||
  fail "nobody read the program's environment: $(read_environ "$quennick" | head -3)"
[[ $(read_memory "$quennick") == *"Permission denied"* ]] ||
  fail "nobody read the program's memory: $(read_memory "$quennick")"

leave
expect_ended_restored
echo PASS
