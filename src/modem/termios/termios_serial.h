#pragma once
// The host's serial devices through termios: the back end wired in by default. The termios
// settings are built apart from the device, so that they can be checked as data.
#include <termios.h>

#include "modem/serial.h"

namespace quennick {

// The back end of the host's serial devices.
SerialBackEnd& TermiosSerial();

// Puts `line` into `settings` in raw mode, with CLOCAL (a voice call never raises DCD; the port
// watches it itself when asked) and HUPCL (the lines drop even if the program dies). False for
// what the host cannot set: 1.5 stop bits with more than 5 data bits (a UART sends them only
// with 5, where CSTOPB means 1.5), a speed it has no constant for.
bool TermiosFor(const LineSettings& line, termios& settings);

// True when `got`, read back from the device, holds what `asked` set: the speed, the data bits,
// the parity, the stop bits and the parity check of received bytes.
bool LineSettingsTaken(const termios& asked, const termios& got);

}  // namespace quennick
