#pragma once
// The port specification typed by the user: which kind of channel it names, and for a serial
// port its line settings. A pure parser: no file, device or clock is looked at.
#include <optional>
#include <string>
#include <string_view>

#include "control/errors.h"
#include "modem/serial.h"

namespace quennick {

// Tone: the virtual voice modem, which plays the dialled digits as touch tones on the speaker.
// Sip: a telephone line over SIP, calling `device` (a URI) or the dialled number through the
// account.
enum class ChannelKind { Serial, Printer, Screen, Console, Keyboard, Pipe, File, Tone, Sip };
enum class TextMode { Plain, Ascii, Binary };  // neither "ASC" nor "BIN"; "ASC"; "BIN"

// The settings of a serial port; time-outs in milliseconds, 0 meaning the line is not watched.
struct PortSettings {
  LineSettings line;
  bool raise_rts = true;
  unsigned cts_timeout_ms = 1000;
  unsigned dsr_timeout_ms = 1000;
  unsigned dcd_timeout_ms = 0;
  unsigned open_timeout_ms = 10000;  // how long opening waits for DSR and DCD
  unsigned receive_bytes = 512;
  unsigned transmit_bytes = 512;
  bool line_feed = false;  // a line feed after every carriage return
  TextMode text_mode = TextMode::Plain;
  bool operator==(const PortSettings&) const = default;
};

struct PortSpec {
  std::optional<ErrorNumber> error;  // of a refused or malformed port specification
  ChannelKind kind = ChannelKind::File;
  std::string device;  // serial or printer device path, or the file name
  PortSettings settings;
};

// Parses `text`: a device name ("COM1:" with line settings, "LPT1:", "SCRN:", "TONE:"...), a
// serial device "/dev/...:" with line settings, or a file name. Errors: 52 for the empty text,
// 64 for malformed line settings, text after "TONE:", a malformed URI after "SIP:" or a bad
// file name, 54 for "KYBD:", 68 for "PIPE:".
PortSpec ParsePortSpec(std::string_view text);

// 64 when no port can be set to `line` (a parity with 8 data bits, a speed outside the table),
// otherwise none. Checked when the port is set up, after it has been claimed.
std::optional<ErrorNumber> UnsupportedLineError(const LineSettings& line);

}  // namespace quennick
