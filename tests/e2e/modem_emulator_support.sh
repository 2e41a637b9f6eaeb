# shellcheck shell=bash
# Shared by the tests that run the program against tests/e2e/modem_emulator.py on a
# pseudo-terminal. Source it after the terminal or window support, which define fail.

# start_modem_emulator DIR CLEANUP: starts the emulator, recording what it receives in
# DIR/modem.bytes, and sets modem_device to its pseudo-terminal; CLEANUP runs at exit after
# the emulator is stopped.
start_modem_emulator() {
  local dir=$1 cleanup=$2
  modem_bytes_file="$dir/modem.bytes"
  : >"$modem_bytes_file"
  python3 "$(dirname "${BASH_SOURCE[0]}")/modem_emulator.py" "$modem_bytes_file" >"$dir/modem.path" &
  modem_emulator_pid=$!
  # shellcheck disable=SC2064 # the pid and the cleanup are fixed now
  trap "kill $modem_emulator_pid 2>/dev/null || true; $cleanup" EXIT
  for _ in $(seq 100); do [ -s "$dir/modem.path" ] && break; sleep 0.05; done
  modem_device=$(cat "$dir/modem.path")
  [ -n "$modem_device" ] || fail "the modem emulator did not start"
}

# expect_modem_bytes TEXT [WHAT]: waits until the emulator has received exactly TEXT (printf
# escapes); WHAT names the moment in the failure.
expect_modem_bytes() {
  local want
  # shellcheck disable=SC2059 # TEXT is written in printf's escapes
  want=$(printf "$1" | od -An -c)
  for _ in $(seq 100); do
    [ "$(od -An -c "$modem_bytes_file")" = "$want" ] && return 0
    sleep 0.05
  done
  fail "${2:-then}: the modem received $(od -An -c "$modem_bytes_file"), not: $want"
}

# hang_up_modem_emulator: the emulator's end of the line goes, as an unplugged modem's does.
# It returns once the line has gone.
hang_up_modem_emulator() {
  kill -USR1 "$modem_emulator_pid"
  for _ in $(seq 200); do
    [ -e "$modem_bytes_file.gone" ] && return 0
    sleep 0.025
  done
  fail "the modem emulator did not hang up"
}
