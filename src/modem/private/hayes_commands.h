#pragma once
// Inside the modem subsystem: one Hayes command line cut into its commands, the one reading
// that both the voice modem's reader and the SIP port's dial lookup walk.
#include <optional>
#include <string_view>
#include <vector>

namespace quennick {

struct HayesCommand {
  char letter = 0;                   // upper case; for an extended command (&F, \N3) its prefix
  std::optional<unsigned> number{};  // the number after the letter; for S, the register's
  std::optional<unsigned> value{};   // S only: the number after "=", 0 when "=" has none
  std::string_view dial_string{};    // D only: up to its ";" or the line's end
};

// The commands of `line` (one line, without its carriage return) after its "AT", in order; none
// when it is no command line. A Z ends the line: what follows it is not read. Numbers too large
// for any register come out as 100000.
std::vector<HayesCommand> HayesCommands(std::string_view line);

}  // namespace quennick
