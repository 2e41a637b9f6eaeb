#include "modem/hayes_reader.h"

#include <cctype>
#include <optional>

namespace quennick {
namespace {

// A line longer than any that a modem keeps is not a command: it is ignored to its end.
constexpr std::size_t LongestLine = 1024;
constexpr int WaitPauseMs = 2000;  // "W": a modem waits for the dial tone; this one pauses
constexpr int ShortestToneMs = 50;
constexpr int LongestRegister = 255;
constexpr unsigned LargestNumber = 100000;  // digits beyond make no value of any register

struct DtmfDigit {
  char digit;
  DtmfPair pair;
};

// clang-format off
constexpr DtmfDigit DtmfDigits[] = {
    {'1', {697, 1209}}, {'2', {697, 1336}}, {'3', {697, 1477}}, {'A', {697, 1633}},
    {'4', {770, 1209}}, {'5', {770, 1336}}, {'6', {770, 1477}}, {'B', {770, 1633}},
    {'7', {852, 1209}}, {'8', {852, 1336}}, {'9', {852, 1477}}, {'C', {852, 1633}},
    {'*', {941, 1209}}, {'0', {941, 1336}}, {'#', {941, 1477}}, {'D', {941, 1633}},
};
// clang-format on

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
  // The decimal number that follows, if any; numbers too large for any register come out as
  // LargestNumber.
  std::optional<unsigned> Number() {
    SkipBlanks();
    if (Done() || !IsDigit(line_[at_])) return std::nullopt;
    unsigned value = 0;
    while (!Done() && IsDigit(line_[at_])) {
      value = std::min(LargestNumber, value * 10 + static_cast<unsigned>(line_[at_++] - '0'));
    }
    return value;
  }

 private:
  void SkipBlanks() {
    while (!Done() && IsBlank(line_[at_])) ++at_;
  }

  std::string_view line_;
  std::size_t at_;
};

}  // namespace

DtmfPair DtmfFrequencies(char digit) {
  for (const DtmfDigit& d : DtmfDigits) {
    if (d.digit == Upper(digit)) return d.pair;
  }
  return {0, 0};
}

std::vector<HayesEvent> HayesReader::Feed(std::string_view bytes) {
  std::vector<HayesEvent> events;
  for (char byte : bytes) {
    if (byte == '\r') {
      if (!overlong_) ReadLine(line_, events);
      line_.clear();
      overlong_ = false;
    } else if (line_.size() < LongestLine) {
      line_ += byte;
    } else {
      overlong_ = true;
    }
  }
  return events;
}

void HayesReader::ReadLine(std::string_view line, std::vector<HayesEvent>& events) {
  // Whatever came before the "AT" (a line feed after the last carriage return, blanks) is not
  // part of the command.
  std::size_t start = 0;
  while (start < line.size() && static_cast<unsigned char>(line[start]) <= ' ') ++start;
  if (line.size() < start + 2 || Upper(line[start]) != 'A' || Upper(line[start + 1]) != 'T') return;
  LineWalk walk(line, start + 2);
  HayesRegisters& r = registers_;
  auto setting = [&] { events.push_back({.kind = HayesEventKind::Setting, .registers = r}); };
  auto pause = [&](int ms) {
    if (ms > 0) events.push_back({.kind = HayesEventKind::Pause, .duration_ms = ms});
  };

  while (!walk.Done()) {
    char command = Upper(walk.Next());
    switch (command) {
      case 'D':
        // The dial string runs to a ";", which returns to command mode, or to the line's end.
        while (!walk.Done()) {
          char c = Upper(walk.Next());
          if (c == ';') break;
          if (DtmfFrequencies(c).low_hz != 0) {
            events.push_back({.kind = HayesEventKind::Tone,
                              .digit = c,
                              .duration_ms = r.tone_ms,
                              .loudness = r.loudness});
            pause(r.tone_ms);
          } else if (c == ',') {
            pause(r.comma_pause_s * 1000);
          } else if (c == 'W') {
            pause(WaitPauseMs);
          }
          // T and P choose tone or pulse dialling; both are played as tones. Every other
          // character (blanks, dashes, brackets, "^M") is only there for the eye.
        }
        break;
      case 'L':
        if (unsigned level = walk.Number().value_or(0); level <= 3) {
          r.loudness = static_cast<int>(level);
          setting();
        }
        break;
      case 'H':
        if (walk.Number().value_or(0) == 0) events.push_back({.kind = HayesEventKind::HangUp});
        break;
      case 'Z':
        // As on a Hayes modem, the rest of a line after Z is not read.
        walk.Number();
        r = HayesRegisters{};
        events.push_back({.kind = HayesEventKind::Reset, .registers = r});
        return;
      case 'S': {
        std::optional<unsigned> number = walk.Number();
        if (!number || !walk.NextIs('=')) break;
        unsigned value = walk.Number().value_or(0);
        if (*number == 7 && value >= 1 && value <= LongestRegister) {
          r.answer_wait_s = static_cast<int>(value);
          setting();
        } else if (*number == 8 && value <= LongestRegister) {
          r.comma_pause_s = static_cast<int>(value);
          setting();
        } else if (*number == 11 && value >= ShortestToneMs && value <= LongestRegister) {
          r.tone_ms = static_cast<int>(value);
          setting();
        }
        break;
      }
      default:
        if (IsLetter(command)) {
          walk.Number();  // a command of no effect here, such as M2 or E0
        } else if (!IsDigit(command) && !IsBlank(command) && walk.NextIsLetter()) {
          // An extended command such as &F or \N3, or the printable "^M": its letter is no
          // command of its own.
          walk.Next();
          walk.Number();
        }
        break;
    }
  }
}

}  // namespace quennick
