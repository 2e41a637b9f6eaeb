#pragma once
// The seam between the modem port and one serial line: line settings applied together, the
// modem-control lines apart, write, wait, drain, close. One back end is wired in at start (the
// host's devices, termios_serial.h); until then no serial device exists.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "control/errors.h"
#include "modem/line_settings.h"

namespace quennick {

// The modem's status lines as last read; a line without control lines reads all of them up.
struct ModemLines {
  bool cts = true;
  bool dsr = true;
  bool dcd = true;
};

// One claimed serial line. Write and Wait run on the port's sending thread; Wake may be called
// from any thread; everything else runs on the program thread while the sender is stopped or
// only writing.
class SerialLine {
 public:
  // Drops DTR and RTS, releases the claim and closes the device; never fails.
  virtual ~SerialLine() = default;
  // False when the host cannot set these settings on this line.
  virtual bool Apply(const LineSettings& settings) = 0;
  virtual void SetDtr(bool up) = 0;
  virtual void SetRts(bool up) = 0;
  virtual ModemLines Lines() = 0;
  // Throws away whatever has been received.
  virtual void DiscardInput() = 0;
  // Sends `bytes` and returns once they have left at the line's speed; returns early, with
  // what was not sent dropped, once Stop has been called.
  virtual void Write(std::string_view bytes) = 0;
  // Waits up to `timeout`, or until Wake or Stop; received bytes are read and thrown away
  // meanwhile, so that the modem's answers never fill a buffer.
  virtual void Wait(std::chrono::milliseconds timeout) = 0;
  virtual void Wake() = 0;
  // Ends the current Write or Wait and every later one at once; from any thread.
  virtual void Stop() = 0;
  // The pause before the lines drop: until the last byte written has left the port.
  virtual void Drain() = 0;
  // True once the device has gone (the far end of a pseudo-terminal closed, a USB modem
  // unplugged): writes to it fail, and Write drops what it is given. From any thread.
  virtual bool Gone() = 0;
};

// What opening a device gave: the claimed line with DTR raised, or the error (68 for a device
// that does not exist, is no serial line or is held by another program; 70 for one that the
// user may not open).
struct SerialOpening {
  std::unique_ptr<SerialLine> line;
  ErrorNumber error = ErrorNumber::DeviceUnavailable;  // without a line
};

class SerialBackEnd {
 public:
  virtual ~SerialBackEnd() = default;
  // Opens and claims `device` (a path such as /dev/ttyS0) and raises DTR.
  virtual SerialOpening Open(const std::string& device) = 0;
};

// Wires in the back end used from now on (not owned; nullptr for none, where every open is 68).
void UseSerial(SerialBackEnd* back_end);
// The back end in use.
SerialBackEnd& Serial();

}  // namespace quennick
