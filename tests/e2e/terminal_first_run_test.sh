#!/usr/bin/env bash
# A first run without a settings file in a terminal: the setup's free row below the prompts
# lists the ports this machine has; Enter at every prompt leads back to the setup with a line
# that names TONE: and SIP:, not to the fatal report; a plain TONE or SIP is a file, and the row
# asks whether the device was meant.
# shellcheck source=terminal_support.sh
source "$(dirname "$0")/terminal_support.sh"

# The sound server's socket and the SIP account that the program is to find, or not.
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/quennick"
account=$XDG_CONFIG_HOME/quennick/sip-account

# The serial devices of this machine that have a device behind them, by the names typed for
# them, and whether it has an ALSA playback device: what the row shows besides the fixtures.
machine_ports=()
for tty in /sys/class/tty/*; do
  [ -e "$tty/device" ] || continue
  [ "$(cat "$tty/type" 2>/dev/null)" != 0 ] || continue
  case ${tty##*/} in
    ttyS0) machine_ports+=(COM1:) ;;
    ttyS1) machine_ports+=(COM2:) ;;
    *) machine_ports+=("/dev/${tty##*/}:") ;;
  esac
done
alsa_output=no
compgen -G '/dev/snd/pcmC*D*p' >/dev/null && alsa_output=yes

hint_row=17
hint() { pane_row "$hint_row"; }
# expect_ports TONE SIP: the hint row lists the machine's serial devices, and TONE: and SIP:
# as told (yes or no).
expect_ports() {
  local row port
  row=$(hint)
  if [ ${#machine_ports[@]} = 0 ] && [ "$1" = no ] && [ "$2" = no ]; then
    [ "$row" = "           No serial port, sound output or SIP account found here" ] ||
      fail "row $hint_row: '$row'"
    return
  fi
  [[ $row == "           Ports on this machine: "* ]] || fail "row $hint_row: '$row'"
  for port in "${machine_ports[@]}"; do
    [[ " $row " == *" $port "* ]] || fail "row $hint_row lacks $port: '$row'"
  done
  [[ " $row " == *" TONE: "* ]] && [ "$1" = no ] && fail "row $hint_row lists TONE:: '$row'"
  [[ " $row " == *" TONE: "* ]] || [ "$1" = no ] || fail "row $hint_row lacks TONE:: '$row'"
  [[ " $row " == *" SIP: "* ]] && [ "$2" = no ] && fail "row $hint_row lists SIP:: '$row'"
  [[ " $row " == *" SIP: "* ]] || [ "$2" = no ] || fail "row $hint_row lacks SIP:: '$row'"
  return 0
}
without_modem="Without a modem, type the port TONE: (the sound card) or SIP: (a SIP account)"

# Nothing but what the machine has: no sound server, no account.
start 80 24 screen
wait_for "File BANK.DAT Not Found"
expect_row 3 ""
keys Space
wait_for "Enter Your Bank's Telephone Number?"
expect_ports "$alsa_output" no
# Enter at every prompt: an empty port, saved, then refused when the setup reopens it.
keys Enter Enter Enter Enter Enter
wait_for "Modem Settings Incorrect"
expect_at 1 1 "Modem Settings Incorrect"
expect_row 3 "$without_modem"
[ ! -e "$work/status" ] || fail "the program ended: $(cat "$work/stderr")"
keys Space
wait_for "Enter Your Bank's Telephone Number?"
expect_ports "$alsa_output" no
break_off
expect_saved '"","","","","",""'
stop

# With a sound server's socket and an account file: both are listed. A plain "tone" is taken
# as a file, and the row asks whether TONE: was meant while the last prompt waits.
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' \
  "$XDG_RUNTIME_DIR/pipewire-0"
printf '<sip:alice@127.0.0.1>\n' >"$account"
chmod 600 "$account"
start 80 24 screen
wait_for "Modem Settings Incorrect"
keys Space
wait_for "Enter Your Bank's Telephone Number?"
expect_ports yes yes
keys Enter Enter Enter
tmux_ send-keys -t q -l tone
keys Enter
wait_for "Modem Speaker Setting or Commnands. (EXAMPLE) ATL3M2?"
expect_row "$hint_row" "           TONE without its colon is a file name: did you mean TONE:?"
keys Enter
wait_for "Press a key to continue"
expect_row "$hint_row" "           TONE without its colon is a file name: did you mean TONE:?"
keys Space
wait_for_menu
[ -f "$work/tone" ] || fail "the port \"tone\" made no file"
expect_saved '"","","","","tone",""'

# F3 asks from the start, for the port's current value; the row no longer asks once the port
# is a device's, and SIP asks for SIP:.
keys F3
wait_for "Enter Your Bank's Telephone Number?"
expect_row "$hint_row" "           TONE without its colon is a file name: did you mean TONE:?"
keys Enter Enter Enter
tmux_ send-keys -t q -l SIP
keys Enter
wait_for "Modem Speaker Setting or Commnands. (EXAMPLE) ATL3M2?"
expect_row "$hint_row" "           SIP without its colon is a file name: did you mean SIP:?"
keys Enter
wait_for "Press a key to continue"
keys Space
wait_for_menu
keys F3
wait_for "Enter Your Bank's Telephone Number?"
expect_row "$hint_row" "           SIP without its colon is a file name: did you mean SIP:?"
keys Enter Enter Enter
tmux_ send-keys -t q -l MODEM.TXT
keys Enter
wait_for "Modem Speaker Setting or Commnands. (EXAMPLE) ATL3M2?"
expect_row "$hint_row" ""
keys Enter
wait_for "Press a key to continue"
keys Space
wait_for_menu
end_restored Escape
expect_saved '"","","","","MODEM.TXT",""'
echo PASS
