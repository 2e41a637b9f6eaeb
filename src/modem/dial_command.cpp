/*
 * Takes the first dial command from a parsed line and filters dial strings down to what is called.
 */
#include "modem/dial_command.h"

#include "modem/private/hayes_commands.h"

namespace quennick {

std::optional<std::string> DialStringOf(std::string_view line) {
  for (const HayesCommand& command : HayesCommands(line)) {
    if (command.letter == 'D') return std::string(command.dial_string);
  }
  return std::nullopt;
}

std::string DialledNumber(std::string_view dial_string) {
  std::string number;
  for (char c : dial_string) {
    // A plus counts only while nothing is kept: "T+1-555" gives "+1555", "1+2" gives "12".
    if ((c >= '0' && c <= '9') || c == '*' || c == '#' || (c == '+' && number.empty())) {
      number += c;
    }
  }
  return number;
}

}  // namespace quennick
