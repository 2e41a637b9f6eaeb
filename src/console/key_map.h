#pragma once
// From host keys to key values: what one key-down or one piece of typed text delivers to the
// program. One table for both front ends: the window names its keys by SDL's key codes and the
// terminal by its byte sequences, and both hand the host key and its modifiers to MapKeyDown.
//
// A key's way, on the front end's thread: sdl/window.cpp (through sdl/key_map.cpp) or
// terminal/terminal.cpp (through terminal/escape_parser.cpp) names the host key; MapKeyDown
// gives its key value; KeyDown (keyboard.cpp) offers it to InterceptKey (control/key_trap.cpp),
// which takes an armed F2 to F10 and marks it pressed, and queues every other key. On the
// program thread, CheckKeys starts a pressed key's action, and PollKey, WaitForKey and the line
// editor take the queued keys.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "control/key.h"

namespace quennick {

// A key as the host names it. A key that carries a character (a to z in lower case, digits,
// punctuation, space) is that character as a US keyboard shows it; the others are named.
// Other stands for every key with no key value of its own: it gives only the text it types.
enum class HostKey : std::uint16_t {
  Other = 0,
  F1 = 0x100,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  Delete,
  Enter,
  Backspace,
  Tab,
  Escape,
  Pause,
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
    Nothing,           // no key value; any text the key types is dropped
    Deliver,           // `key` goes to the program; any text the key types is dropped
    Text,              // the key's character comes with the text it types
    ToggleFullScreen,  // Alt+Enter: for the window, never for the program
  };
  Kind kind = Kind::Nothing;
  Key key;
  bool operator==(const KeyDownEffect&) const = default;
};

KeyDownEffect MapKeyDown(HostKey key, KeyModifiers modifiers);

// The key values of typed text (UTF-8): one per character that code page 437 has, in order;
// other characters and malformed bytes are dropped.
std::vector<Key> TextKeys(std::string_view utf8);

}  // namespace quennick
