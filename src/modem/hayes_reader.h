#pragma once
// The command reader of the virtual voice modem: the Hayes command lines that the program sends,
// turned into touch tones, pauses and settings. A pure parser: bytes in, events out; no clock and
// no device.
#include <string>
#include <string_view>
#include <vector>

namespace quennick {

// The registers that the reader keeps from line to line; Z puts them back to these values.
struct HayesRegisters {
  int tone_ms = 95;        // S11: each tone, and the silence after it, in milliseconds
  int comma_pause_s = 2;   // S8: the pause of a "," in the dial string, in seconds
  int loudness = 2;        // L: 0 quiet to 3 full
  int answer_wait_s = 30;  // S7: how long a call waits for the far end to answer, in seconds
  int quiet_ms = 800;      // S13, in 10 ms: the silence after the far end's speech that ends "@"
  bool operator==(const HayesRegisters&) const = default;
};

enum class HayesEventKind {
  Tone,     // a touch tone of `digit` for duration_ms at `loudness`
  Pause,    // silence for duration_ms: the gap after a tone, "," or "W"
  Setting,  // L, S7, S8, S11 or S13 changed: `registers` holds the values from here on
  HangUp,   // H or H0
  Reset,    // Z: `registers` are the defaults again
  // "@": wait for the far end's speech and then its silence, S7 at most, with `registers` as
  // they are; a line that hears nothing pauses duration_ms (S8)
  QuietAnswer,
};

struct HayesEvent {
  HayesEventKind kind;
  char digit = 0;  // 0 to 9, *, #, A to D
  int duration_ms = 0;
  int loudness = 0;
  HayesRegisters registers{};
  bool operator==(const HayesEvent&) const = default;
};

// The touch-tone pair of a dial digit, in Hz.
struct DtmfPair {
  int low_hz;
  int high_hz;
};
// The standard pair of `digit` (0 to 9, *, #, A to D, in either case); {0, 0} for any other.
DtmfPair DtmfFrequencies(char digit);

class HayesReader {
 public:
  HayesReader();
  ~HayesReader();
  HayesReader(const HayesReader&) = delete;
  HayesReader& operator=(const HayesReader&) = delete;
  // Takes the next bytes sent to the modem and returns the events of every line that they
  // complete, in order. A carriage return ends a line; bytes after it wait for the next one.
  std::vector<HayesEvent> Feed(std::string_view bytes);
  const HayesRegisters& Registers() const { return registers_; }

 private:
  void ReadLine(std::string_view line, std::vector<HayesEvent>& events);

  // A dial line holds the account number or the security code: its room is taken once, never
  // left behind by a growth, and wiped once the line has been read.
  std::string line_;
  bool overlong_ = false;  // the line has outgrown its buffer and is ignored up to its end
  HayesRegisters registers_;
};

}  // namespace quennick
