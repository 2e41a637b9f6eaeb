#include "modem/dial_command.h"

#include <cctype>

namespace quennick {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::optional<std::string> DialStringOf(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && static_cast<unsigned char>(line[at]) <= ' ') ++at;
  if (line.size() < at + 2 || std::toupper(static_cast<unsigned char>(line[at])) != 'A' ||
      std::toupper(static_cast<unsigned char>(line[at + 1])) != 'T')
    return std::nullopt;
  at += 2;
  auto skip_number = [&] {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    while (at < line.size() && IsDigit(line[at])) ++at;
  };
  while (at < line.size()) {
    char command = static_cast<char>(std::toupper(static_cast<unsigned char>(line[at++])));
    if (command == 'D') {
      std::size_t end = line.find(';', at);
      return std::string(line.substr(at, end == std::string_view::npos ? end : end - at));
    }
    if (command == 'Z') return std::nullopt;  // the rest of the line is not read
    if (command == 'S') {
      skip_number();
      while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
      if (at < line.size() && line[at] == '=') {
        ++at;
        skip_number();
      }
    } else if (IsLetter(command)) {
      skip_number();
    } else if (!IsDigit(command) && command != ' ' && command != '\t' && at < line.size() &&
               IsLetter(line[at])) {
      // An extended command such as &D2, or the printable "^M": its letter is no command.
      ++at;
      skip_number();
    }
  }
  return std::nullopt;
}

std::string DialledNumber(std::string_view dial_string) {
  std::string number;
  for (char c : dial_string) {
    if (IsDigit(c) || c == '*' || c == '#' || (c == '+' && number.empty())) number += c;
  }
  return number;
}

}  // namespace quennick
