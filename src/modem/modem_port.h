#pragma once
// ModemPort: channel 1 opened for sending on the stored port specification.
#include <string_view>

namespace quennick {

// Opens ModemPort on port_spec and sends modem_setup followed by the line ";^M". Errors: 55 when
// channel 1 is open; 52, 54, 64 and 68 for the port specification; 68 and 70 for the device; 24
// when DSR or DCD, when watched, is not up within the open time-out; a file's errors (75,
// 76, 70...). A failed open leaves channel 1 closed and the port released, its lines dropped.
void OpenModem();
// Whether the last OpenModem was abandoned by its error (it raised before it had sent the setup
// line), and not asked since: for the recovery, to tell a port error from the others.
bool TakeModemOpenFailure();
// Sends the bytes of `text` on channel 1, with no line end; returns once they are queued (a
// serial port) or buffered (a file). 52 when channel 1 is closed; 24 when a watched line stays
// down beyond its time-out, with the bytes before it still sent; a file's write errors.
void PortWrite(std::string_view text);
// Sends the bytes of `text`, then the channel's line end.
void PortWriteLine(std::string_view text);
// Shows what has changed on the line since the last call (a SIP call's progress) in the
// status window; nothing for most channels, and when channel 1 is closed.
void ShowPortProgress();

// Whether standard output is the terminal that shows the screen: the console channel then
// writes through the console, so that its bytes do not break the screen. False by default.
void StandardOutputShowsScreen(bool shows);

}  // namespace quennick
