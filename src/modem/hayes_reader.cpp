#include "modem/hayes_reader.h"

#include <sodium.h>

#include <cctype>

#include "modem/private/hayes_commands.h"

namespace quennick {
namespace {

// A line longer than any that a modem keeps is not a command: it is ignored to its end.
constexpr std::size_t LongestLine = 1024;
constexpr int WaitPauseMs = 2000;  // "W": a modem waits for the dial tone; this one pauses
constexpr int ShortestToneMs = 50;
constexpr int LongestRegister = 255;
constexpr int QuietStepMs = 10;  // S13 counts the voice detection's 10 ms frames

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

}  // namespace

DtmfPair DtmfFrequencies(char digit) {
  for (const DtmfDigit& d : DtmfDigits) {
    if (d.digit == Upper(digit)) return d.pair;
  }
  return {0, 0};
}

HayesReader::HayesReader() {
  line_.reserve(LongestLine);
}

HayesReader::~HayesReader() {
  sodium_memzero(line_.data(), line_.size());
}

std::vector<HayesEvent> HayesReader::Feed(std::string_view bytes) {
  std::vector<HayesEvent> events;
  for (char byte : bytes) {
    if (byte == '\r') {
      if (!overlong_) ReadLine(line_, events);
      sodium_memzero(line_.data(), line_.size());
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
  HayesRegisters& r = registers_;
  auto setting = [&] { events.push_back({.kind = HayesEventKind::Setting, .registers = r}); };
  auto pause = [&](int ms) {
    if (ms > 0) events.push_back({.kind = HayesEventKind::Pause, .duration_ms = ms});
  };

  for (const HayesCommand& command : HayesCommands(line)) {
    switch (command.letter) {
      case 'D':
        for (char digit : command.dial_string) {
          char c = Upper(digit);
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
          } else if (c == '@') {
            events.push_back({.kind = HayesEventKind::QuietAnswer,
                              .duration_ms = r.comma_pause_s * 1000,
                              .registers = r});
          }
          // T and P choose tone or pulse dialling; both are played as tones. Every other
          // character (blanks, dashes, brackets, "^M") is only there for the eye.
        }
        break;
      case 'L':
        if (unsigned level = command.number.value_or(0); level <= 3) {
          r.loudness = static_cast<int>(level);
          setting();
        }
        break;
      case 'H':
        if (command.number.value_or(0) == 0) events.push_back({.kind = HayesEventKind::HangUp});
        break;
      case 'Z':
        r = HayesRegisters{};
        events.push_back({.kind = HayesEventKind::Reset, .registers = r});
        break;
      case 'S':
        if (!command.number || !command.value) break;
        if (*command.number == 7 && *command.value >= 1 && *command.value <= LongestRegister) {
          r.answer_wait_s = static_cast<int>(*command.value);
          setting();
        } else if (*command.number == 8 && *command.value <= LongestRegister) {
          r.comma_pause_s = static_cast<int>(*command.value);
          setting();
        } else if (*command.number == 11 && *command.value >= ShortestToneMs &&
                   *command.value <= LongestRegister) {
          r.tone_ms = static_cast<int>(*command.value);
          setting();
        } else if (*command.number == 13 && *command.value >= 1 &&
                   *command.value <= LongestRegister) {
          r.quiet_ms = static_cast<int>(*command.value) * QuietStepMs;
          setting();
        }
        break;
      default:
        break;  // a command of no effect here, such as M2, E0 or &F
    }
  }
}

}  // namespace quennick
