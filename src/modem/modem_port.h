#pragma once
// ModemPort: channel 1 opened for sending on a port specification.
#include <functional>
#include <string_view>

namespace quennick {

// Opens ModemPort on `port_spec` and sends `modem_setup` followed by the line ";^M". A line that
// places calls itself (SIP:) places one only for a dial of `bank_phone`. Errors: 55 when
// channel 1 is open; 52, 54, 64 and 68 for the port specification; 68 and 70 for the device; 24
// when DSR or DCD, when watched, is not up within the open time-out; a file's errors (75,
// 76, 70...). A failed open leaves channel 1 closed and the port released, its lines dropped.
void OpenModem(std::string_view port_spec, std::string_view modem_setup,
               std::string_view bank_phone);
// Whether the last OpenModem was abandoned by its error (it raised before it had sent the setup
// line), and not asked since: for the recovery, to tell a port error from the others.
bool TakeModemOpenFailure();
// Sends the bytes of `text` on channel 1, with no line end; returns once they are queued (a
// serial port) or buffered (a file). 52 when channel 1 is closed; 24 when a watched line stays
// down beyond its time-out, with the bytes before it still sent; a file's write errors.
void PortWrite(std::string_view text);
// Sends the bytes of `text`, then the channel's line end.
void PortWriteLine(std::string_view text);
// What the status window shows of the digits of the dial commands sent so far.
struct DigitsWatch {
  // While touch tones are still to go: how many, of all those queued since none were left; run
  // again with 0 when a count that was shown is to leave the window.
  std::function<void(int to_go, int all)> count;
  // Once they have all gone.
  std::function<void()> gone;
};
// Runs the watch's `gone` once the digits of the dial commands sent so far have gone out: at
// once for a modem, which takes them as they are queued; on TONE: and SIP: at the first
// ShowPortProgress after the last touch tone has ended (played by the sound card, or its last
// packet sent), with `count` at each ShowPortProgress before it that finds fewer to go, so
// that the keys stay live while they go. Never when the line did not send them (no call up,
// the call not answered yet, ended first, or a hang-up): the status window says why instead.
// A later call takes the place of one still waiting. 52 when channel 1 is closed.
void AfterDigitsGoneOut(DigitsWatch watch);
// Whether the port can tell when its touch tones end (TONE: and SIP:); false when channel 1
// is closed.
bool PortTellsDigitsEnd();
// Shows what has changed on the line since the last call (a SIP call's progress) in the
// status window; nothing for most channels, and when channel 1 is closed.
void ShowPortProgress();

// Whether standard output is the terminal that shows the screen: the console channel then
// writes through the console, so that its bytes do not break the screen. False by default.
void StandardOutputShowsScreen(bool shows);

}  // namespace quennick
