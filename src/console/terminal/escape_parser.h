#pragma once
// The terminal's input bytes turned into key values. A pure parser: bytes and the time they
// arrived go in, keys come out; no clock and no terminal inside, so that it can be tested alone.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/key.h"

namespace quennick {

// How long an Escape waits for the rest of a sequence before it counts as the Escape key.
constexpr std::int64_t kEscapeDelayMs = 25;

// One sequence that the terminal's key definitions (terminfo) give for a key.
struct KeySequence {
  std::string bytes;
  Key key;
};

struct EscapeParser {
  // The terminal's own definitions; they take precedence over the built-in xterm forms.
  std::vector<KeySequence> terminal_keys;
  std::string pending;                // bytes of a sequence or character not yet complete
  std::int64_t pending_since_ms = 0;  // when the first of them arrived
};

// Feeds the bytes that arrived at `now_ms` (none: only time has passed) and returns the keys
// they complete, oldest first. An unfinished sequence is kept until more bytes come or until
// kEscapeDelayMs after its first byte, when it is taken for what it is (a lone Escape, Alt plus
// a letter). Sequences of unknown keys and characters outside code page 437 give no key.
std::vector<Key> ParseInput(EscapeParser& parser, std::string_view bytes, std::int64_t now_ms);

// Milliseconds from `now_ms` until ParseInput must be called again to let time finish a
// pending sequence; -1 when nothing is pending.
std::int64_t ParserWaitMs(const EscapeParser& parser, std::int64_t now_ms);

// The key that a terminal key with xterm modifiers gives (`modifiers` is the xterm parameter
// minus 1: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta, ignored). `plain` is the unmodified extended key:
// F1 to F12, the cursor keys, Ins or Del. Keys without a PC code for the modifier give `plain`.
Key ModifiedKey(Key plain, int modifiers);

// PC scan codes of the modified cursor keys that key.h does not name.
namespace scan {
constexpr std::uint8_t kCtrlUp = 141, kCtrlDown = 145, kCtrlIns = 146, kCtrlDel = 147;
constexpr std::uint8_t kAltHome = 151, kAltUp = 152, kAltPgUp = 153, kAltLeft = 155;
constexpr std::uint8_t kAltRight = 157, kAltEnd = 159, kAltDown = 160, kAltPgDn = 161;
constexpr std::uint8_t kAltIns = 162, kAltDel = 163;
constexpr std::uint8_t kCtrlAt = 3;  // Ctrl+2 (Ctrl+@), which the terminal sends as byte 0
}  // namespace scan

}  // namespace quennick
