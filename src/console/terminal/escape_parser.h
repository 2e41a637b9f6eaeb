#pragma once
// The terminal's input bytes turned into key values. A pure parser: bytes and the time they
// arrived go in, keys come out; no clock and no terminal inside, so that it can be tested alone.
// Each byte sequence names a host key and its modifiers, which the front ends' one key map
// (key_map.h) turns into a key value; typed characters are their code page 437 codes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_map.h"
#include "control/key.h"

namespace quennick {

// How long an Escape waits for the rest of a sequence before it counts as the Escape key: long
// enough for a sequence split in transit (as over a slow link), short enough to go unnoticed.
constexpr std::int64_t EscapeDelayMs = 100;

// One sequence that the terminal's key definitions (terminfo) give for a key.
struct KeySequence {
  std::string bytes;
  HostKey key;
  KeyModifiers modifiers{};
};

struct EscapeParser {
  // The terminal's own definitions; they take precedence over the built-in xterm forms.
  std::vector<KeySequence> terminal_keys;
  std::string pending;                // bytes of a sequence or character not yet complete
  std::int64_t pending_since_ms = 0;  // when the first of them arrived
};

// Feeds the bytes of one read from the terminal, which arrived at `now_ms` (none: only time has
// passed), and returns the keys they complete, oldest first. Call it once per read: Escape and
// a key in one read are Alt plus that key, Escape at the end of one read and a key in the next
// are two keys. An unfinished sequence (a CSI or SS3 sequence, a terminal definition, a UTF-8
// character) is kept until more bytes come or until EscapeDelayMs after its first byte, when it
// is taken for what it is (a lone Escape, Alt plus a letter). Sequences of unknown keys and
// characters outside code page 437 give no key.
std::vector<Key> ParseInput(EscapeParser& parser, std::string_view bytes, std::int64_t now_ms);

// Milliseconds from `now_ms` until ParseInput must be called again to let time finish a
// pending sequence; -1 when nothing is pending.
std::int64_t ParserWaitMs(const EscapeParser& parser, std::int64_t now_ms);

// The modifiers of an xterm modifier parameter minus 1: 1 Shift, 2 Alt, 4 Ctrl; 8 (Meta) and
// higher bits are ignored.
KeyModifiers XtermModifiers(int bits);

}  // namespace quennick
