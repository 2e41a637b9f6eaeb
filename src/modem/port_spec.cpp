/*
 * Parses a port specification into a PortSpec: the kind of channel, the host's device or file, the
 * line settings and, when refused, an error. ParsePortSpec tries SIP:, then the four-letter device
 * names, then /dev/ paths with a colon, and last a plain file name; the first form that matches
 * decides. Errors are handed back in the result, not raised here. ParseLineSettings writes into
 * the settings as it goes, so after a failure they may be half changed. UnsupportedLineError is a
 * separate step, for speeds and combinations that the parse lets through.
 */
#include "modem/port_spec.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "modem/sip_account.h"

namespace quennick {
namespace {

constexpr unsigned LargestNumber = 65535;
constexpr unsigned DefaultQueueBytes = 512;
constexpr unsigned DefaultOpenWithoutNumberMs = 10000;  // "OP" alone

struct DeviceName {
  std::string_view name;
  ChannelKind kind;
  std::string_view device;  // the host's device, or the error of a refused kind
  std::optional<ErrorNumber> error;
};

// clang-format off
constexpr DeviceName DeviceNames[] = {
    {"COM1", ChannelKind::Serial,   "/dev/ttyS0", {}},
    {"COM2", ChannelKind::Serial,   "/dev/ttyS1", {}},
    {"LPT1", ChannelKind::Printer,  "/dev/lp0",   {}},
    {"LPT2", ChannelKind::Printer,  "/dev/lp1",   {}},
    {"LPT3", ChannelKind::Printer,  "/dev/lp2",   {}},
    {"SCRN", ChannelKind::Screen,   "",           {}},
    {"CONS", ChannelKind::Console,  "",           {}},
    {"KYBD", ChannelKind::Keyboard, "",           ErrorNumber::BadFileMode},
    {"PIPE", ChannelKind::Pipe,     "",           ErrorNumber::DeviceUnavailable},
    {"TONE", ChannelKind::Tone,     "",           {}},
};
// clang-format on

enum class OptionKind {
  Rts,
  Cts,
  Dsr,
  Dcd,
  Open,
  Receive,
  Transmit,
  LineFeed,
  Ascii,
  Binary,
  ParityCheck
};

// An option whose takes_number is false must stand bare; one where it is true may still leave its
// number out.
struct PortOption {
  std::string_view keyword;
  OptionKind kind;
  bool takes_number;
};

// clang-format off
constexpr PortOption PortOptions[] = {
    {"RS",  OptionKind::Rts,         false},
    {"CS",  OptionKind::Cts,         true},
    {"DS",  OptionKind::Dsr,         true},
    {"CD",  OptionKind::Dcd,         true},
    {"OP",  OptionKind::Open,        true},
    {"RB",  OptionKind::Receive,     true},
    {"TB",  OptionKind::Transmit,    true},
    {"LF",  OptionKind::LineFeed,    false},
    {"ASC", OptionKind::Ascii,       false},
    {"BIN", OptionKind::Binary,      false},
    {"PE",  OptionKind::ParityCheck, false},
};
// clang-format on

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A decimal number of 0 to 65535 that fills the whole text.
std::optional<unsigned> Number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checked at each digit, so a long run of digits ends here well before the value can wrap: it
    // never passes 655359.
    if (value > LargestNumber) return std::nullopt;
  }
  return value;
}

// The line settings after "COM1:" or a serial device's colon; false when malformed.
bool ParseLineSettings(std::string_view text, PortSettings& port) {
  // The fields below are views into this string, so it must stay alive and unchanged until the
  // function returns. Blanks are dropped everywhere, so "12 00" reads as 1200, and the capitals
  // are what the parity and keyword matches rely on.
  std::string compact;
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    compact += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  std::vector<std::string_view> fields;
  std::string_view rest = compact;
  // Empty fields are kept, because the first four go by position: "1200,,7" gives 1200, an empty
  // parity and 7. Empty text gives one empty field.
  for (;;) {
    std::size_t comma = rest.find(',');
    fields.push_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string_view(); };

  // An empty speed, parity or data bits field keeps the value that the settings came in with.
  LineSettings& line = port.line;
  if (!field(0).empty()) {
    // Any number up to 65535 passes, 0 included; UnsupportedLineError compares it with the listed
    // speeds.
    auto speed = Number(field(0));
    if (!speed) return false;
    line.speed = *speed;
  }
  if (!field(1).empty()) {
    if (field(1).size() != 1 || std::string_view("NOEMS").find(field(1)[0]) == std::string::npos)
      return false;
    // The enumerators of Parity have these letters as their values, so the checked letter casts
    // straight to one.
    line.parity = static_cast<Parity>(field(1)[0]);
  }
  if (!field(2).empty()) {
    auto bits = Number(field(2));
    if (!bits || *bits < 5 || *bits > 8) return false;
    line.data_bits = static_cast<int>(*bits);
  }
  // Leading zeros count for nothing here, as in every other number.
  std::string_view stop = field(3);
  while (stop.size() > 1 && stop[0] == '0' && IsDigit(stop[1])) stop.remove_prefix(1);
  // Compared as text, since 1.5 is no whole number. An empty field needs the speed and data bits
  // read above: 75 with 5 data bits gives 1.5 stop bits, 110 with 7 gives 2, and 300 gives 1.
  if (stop == "1") {
    line.stop_bits = StopBits::One;
  } else if (stop == "1.5") {
    line.stop_bits = StopBits::OneAndHalf;
  } else if (stop == "2") {
    line.stop_bits = StopBits::Two;
  } else if (stop.empty()) {
    // Slow teleprinter speeds take the longer stop of their day.
    line.stop_bits = line.speed > 110      ? StopBits::One
                     : line.data_bits == 5 ? StopBits::OneAndHalf
                                           : StopBits::Two;
  } else {
    return false;
  }

  // Options come in any order, so those that decide one another's defaults are gathered here and
  // settled after the loop.
  bool rts_off = false;
  std::optional<unsigned> cts, open;
  for (std::size_t i = 4; i < fields.size(); ++i) {
    std::string_view option = fields[i];
    if (option.empty()) continue;
    std::size_t letters = 0;
    while (letters < option.size() && std::isupper(static_cast<unsigned char>(option[letters])))
      ++letters;
    // CS500 splits into CS and 500. The whole run of letters must match a keyword, so RSX is
    // refused and not taken as RS.
    std::string_view keyword = option.substr(0, letters);
    std::string_view digits = option.substr(letters);
    const PortOption* known = nullptr;
    for (const PortOption& candidate : PortOptions) {
      if (candidate.keyword == keyword) known = &candidate;
    }
    if (!known) return false;
    unsigned value = 0;
    if (!known->takes_number) {
      if (!digits.empty()) return false;
    } else if (digits.empty()) {
      // OP alone means 10000. Other keywords left without their number give 0, which RB and TB
      // turn into 512 below.
      value = known->kind == OptionKind::Open ? DefaultOpenWithoutNumberMs : 0;
    } else {
      auto number = Number(digits);
      if (!number) return false;
      value = *number;
    }
    switch (known->kind) {
      case OptionKind::Rts:
        rts_off = true;
        break;
      case OptionKind::Cts:
        // Held as an optional so that a CS0 that was typed stays apart from no CS at all.
        cts = value;
        break;
      case OptionKind::Dsr:
        port.dsr_timeout_ms = value;
        break;
      case OptionKind::Dcd:
        port.dcd_timeout_ms = value;
        break;
      case OptionKind::Open:
        open = value;
        break;
      case OptionKind::Receive:
        port.receive_bytes = value ? value : DefaultQueueBytes;
        break;
      case OptionKind::Transmit:
        port.transmit_bytes = value ? value : DefaultQueueBytes;
        break;
      case OptionKind::LineFeed:
        port.line_feed = true;
        break;
      case OptionKind::ParityCheck:
        line.check_parity = true;
        break;
      case OptionKind::Ascii:
      case OptionKind::Binary:
        // ASC and BIN exclude each other, and giving the same one twice is refused too. A repeated
        // time-out is allowed, and its last value counts.
        if (port.text_mode != TextMode::Plain) return false;
        port.text_mode = known->kind == OptionKind::Ascii ? TextMode::Ascii : TextMode::Binary;
        break;
    }
  }
  port.raise_rts = !rts_off;
  // Without CS, the time-out is 0 when RS is given and 1000 otherwise. CS200 beside RS stays 200.
  port.cts_timeout_ms = cts ? *cts : rts_off ? 0 : 1000;
  // Without OP, this is ten times the longer of the two time-outs: DS500 with CD300 gives 5000.
  // From 6554 up the cap of 65535 takes hold.
  port.open_timeout_ms =
      open ? *open
           : std::min(LargestNumber, 10 * std::max(port.dcd_timeout_ms, port.dsr_timeout_ms));
  return true;
}

// A bad file name: control characters, the separators of a command line, wildcards, or a colon
// anywhere but directly after a leading drive letter.
bool IsBadFileName(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 ||
        std::string_view("\"+,;<=>[]|*?").find(static_cast<char>(c)) != std::string_view::npos)
      return true;
    // A colon may only be the second character, after a letter: A:LOG passes, AB:LOG and 1:LOG do
    // not.
    if (c == ':' && !(i == 1 && std::isalpha(static_cast<unsigned char>(name[0])))) return true;
  }
  return false;
}

}  // namespace

PortSpec ParsePortSpec(std::string_view text) {
  PortSpec spec;
  if (text.empty()) {
    spec.error = ErrorNumber::BadFileNameOrNumber;
    return spec;
  }
  // "SIP:" alone, or with the URI that it calls. Its colon comes fourth, so no file name that
  // the rule below lets through begins so.
  if (text.size() >= 4 && SameLetters(text.substr(0, 4), "SIP:")) {
    spec.kind = ChannelKind::Sip;
    spec.device.clear();
    if (text.size() > 4) {
      // Text that SipTargetUri turns down makes the specification a bad file name, while a bare
      // SIP: leaves the device empty and is no error.
      std::optional<std::string> uri = SipTargetUri(text.substr(4));
      if (uri)
        spec.device = *uri;
      else
        spec.error = ErrorNumber::BadFileName;
    }
    return spec;
  }
  // An unknown name such as DISK: matches nothing in the table and falls through to the file rule,
  // which refuses it for its colon.
  if (text.size() >= 5 && text[4] == ':') {
    for (const DeviceName& device : DeviceNames) {
      if (!SameLetters(text.substr(0, 4), device.name)) continue;
      spec.kind = device.kind;
      spec.device = device.device;
      // KYBD and PIPE have their error from the table; the two checks below concern only serial
      // ports and TONE:.
      spec.error = device.error;
      if (device.kind == ChannelKind::Serial && !ParseLineSettings(text.substr(5), spec.settings))
        spec.error = ErrorNumber::BadFileName;
      if (device.kind == ChannelKind::Tone && text.size() > 5)
        spec.error = ErrorNumber::BadFileName;
      return spec;
    }
  }
  // Today's serial devices by their own names, with the same line settings after the colon.
  std::size_t colon = text.find(':');
  // A /dev/ path without a colon is not taken as a serial line and goes on to be a file name.
  if (text.starts_with("/dev/") && colon != std::string_view::npos) {
    spec.kind = ChannelKind::Serial;
    spec.device = text.substr(0, colon);
    if (!ParseLineSettings(text.substr(colon + 1), spec.settings))
      spec.error = ErrorNumber::BadFileName;
    return spec;
  }
  spec.kind = ChannelKind::File;
  spec.device = text;
  if (IsBadFileName(text)) spec.error = ErrorNumber::BadFileName;
  return spec;
}

std::optional<ErrorNumber> UnsupportedLineError(const LineSettings& line) {
  // 9600 with even parity and 8 data bits is refused, with no parity it passes. As LineSettings
  // starts with even parity, choosing 8 data bits means choosing no parity as well.
  if (line.parity != Parity::None && line.data_bits == 8) return ErrorNumber::BadFileName;
  if (!IsLineSpeed(line.speed)) return ErrorNumber::BadFileName;
  return std::nullopt;
}

}  // namespace quennick
