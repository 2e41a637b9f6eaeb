#include "modem/private/hayes_commands.h"

#include <algorithm>
#include <cctype>

namespace quennick {
namespace {

constexpr unsigned LargestNumber = 100000;  // digits beyond make no value of any register

char Upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Walks through one command line, as a modem does after the "AT".
class LineWalk {
 public:
  LineWalk(std::string_view line, std::size_t at) : line_(line), at_(at) {}

  bool Done() const { return at_ >= line_.size(); }
  char Next() { return line_[at_++]; }
  bool NextIs(char c) {
    SkipBlanks();
    if (Done() || Upper(line_[at_]) != c) return false;
    ++at_;
    return true;
  }
  bool NextIsLetter() const { return !Done() && IsLetter(line_[at_]); }
  // The decimal number that follows, if any, at most LargestNumber.
  std::optional<unsigned> Number() {
    SkipBlanks();
    if (Done() || !IsDigit(line_[at_])) return std::nullopt;
    unsigned value = 0;
    while (!Done() && IsDigit(line_[at_])) {
      value = std::min(LargestNumber, value * 10 + static_cast<unsigned>(line_[at_++] - '0'));
    }
    return value;
  }
  // The rest of a dial command: up to a ";", which returns to command mode, or the line's end.
  std::string_view DialString() {
    std::size_t end = std::min(line_.find(';', at_), line_.size());
    std::string_view dial = line_.substr(at_, end - at_);
    at_ = std::min(end + 1, line_.size());
    return dial;
  }

 private:
  void SkipBlanks() {
    while (!Done() && IsBlank(line_[at_])) ++at_;
  }

  std::string_view line_;
  std::size_t at_;
};

}  // namespace

std::vector<HayesCommand> HayesCommands(std::string_view line) {
  std::vector<HayesCommand> commands;
  // Whatever came before the "AT" (a line feed after the last carriage return, blanks) is not
  // part of the command.
  std::size_t start = 0;
  while (start < line.size() && static_cast<unsigned char>(line[start]) <= ' ') ++start;
  if (line.size() < start + 2 || Upper(line[start]) != 'A' || Upper(line[start + 1]) != 'T') {
    return commands;
  }
  LineWalk walk(line, start + 2);
  while (!walk.Done()) {
    HayesCommand command{.letter = Upper(walk.Next())};
    if (command.letter == 'D') {
      command.dial_string = walk.DialString();
    } else if (command.letter == 'S') {
      command.number = walk.Number();
      if (command.number && walk.NextIs('=')) command.value = walk.Number().value_or(0);
    } else if (IsLetter(command.letter)) {
      command.number = walk.Number();
    } else if (!IsDigit(command.letter) && !IsBlank(command.letter) && walk.NextIsLetter()) {
      // An extended command such as &F or \N3, or the printable "^M": its letter is no command
      // of its own.
      walk.Next();
      command.number = walk.Number();
    } else {
      continue;
    }
    commands.push_back(command);
    // As on a Hayes modem, the rest of a line after Z is not read.
    if (command.letter == 'Z') break;
  }
  return commands;
}

}  // namespace quennick
