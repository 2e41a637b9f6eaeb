#pragma once
// Whether a Hayes command line dials, and what: the SIP port places its call on the first dial
// command, where the voice modem only plays the digits. A pure parser on the reading of the
// line that HayesReader takes (modem/private/hayes_commands.h).
#include <optional>
#include <string>
#include <string_view>

namespace quennick {

// The dial string of the first "D" command of `line` (one command line, without its carriage
// return), up to its ";" or the line's end, as written: "T5551234" for "ATDT5551234;^M".
// std::nullopt when the line is no command line or holds no dial command.
std::optional<std::string> DialStringOf(std::string_view line);

// The number that a dial string calls: its digits, "*", "#" and a leading "+", in order.
std::string DialledNumber(std::string_view dial_string);

}  // namespace quennick
