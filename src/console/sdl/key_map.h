#pragma once
// From host keys to key values: what one key-down or one piece of typed text delivers to the
// program. Free of SDL's types, so that the table can be read and tested on its own.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "console/key.h"

namespace quennick {

// A key as the host names it. A key that carries a character (a to z in lower case, digits,
// punctuation, space) is that character as a US keyboard shows it; the others are named.
// kOther stands for every key with no key value of its own: it gives only the text it types.
enum class HostKey : std::uint16_t {
  kOther = 0,
  kF1 = 0x100,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kEnter,
  kBackspace,
  kTab,
  kEscape,
  kPause,
};

constexpr HostKey CharacterKey(char c) {
  return static_cast<HostKey>(static_cast<unsigned char>(c));
}

// The modifiers held at a key-down. `right_alt` is apart because it is AltGr on many layouts:
// with a character key it only selects the character that the text brings.
struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool right_alt = false;
};

// What a key-down does.
struct KeyDownEffect {
  enum class Kind {
    kNothing,           // no key value; any text the key types is dropped
    kDeliver,           // `key` goes to the program; any text the key types is dropped
    kText,              // the key's character comes with the text it types
    kToggleFullScreen,  // Alt+Enter: for the window, never for the program
  };
  Kind kind = Kind::kNothing;
  Key key;
  bool operator==(const KeyDownEffect&) const = default;
};

KeyDownEffect MapKeyDown(HostKey key, KeyModifiers modifiers);

// The key values of typed text (UTF-8): one per character that code page 437 has, in order;
// other characters and malformed bytes are dropped.
std::vector<Key> TextKeys(std::string_view utf8);

}  // namespace quennick
