#include "console/terminal/escape_parser.h"

#include <optional>

#include "console/cp437.h"

namespace quennick {
namespace {

constexpr char Escape = '\x1b';
// A parameter list longer than this is no key any terminal sends; it is dropped rather than
// held, so that garbage cannot make the pending bytes grow.
constexpr std::size_t MaxParameterBytes = 32;

// What a piece of input names: a host key with modifiers, or a typed character, or nothing.
struct Input {
  std::optional<HostKey> host;
  KeyModifiers modifiers;
  std::optional<Key> text;  // the character typed, for a host key the map leaves to its text
};

Input Host(HostKey key, KeyModifiers modifiers = {}) {
  return {key, modifiers, std::nullopt};
}
Input Text(Key key) {
  return {std::nullopt, {}, key};
}
Input WithAlt(Input input) {
  input.modifiers.alt = true;
  return input;
}

std::optional<Key> KeyOf(const Input& input) {
  if (!input.host) return input.text;
  KeyDownEffect effect = MapKeyDown(*input.host, input.modifiers);
  if (effect.kind == KeyDownEffect::Kind::Deliver) return effect.key;
  if (effect.kind == KeyDownEffect::Kind::Text) return input.text;
  return std::nullopt;
}

// What the first bytes of the input make.
struct Parsed {
  bool complete = false;   // false: more bytes are needed
  std::size_t length = 0;  // bytes taken
  Input input;             // nothing for a sequence or character that gives no key
};

Parsed Wait() {
  return {};
}
Parsed Take(std::size_t length, Input input = {}) {
  return {true, length, input};
}

// A printable ASCII character as the key that types it: a capital letter is Shift and the
// letter's key, as the map names it.
Input CharacterInput(char c, KeyModifiers modifiers) {
  if (c >= 'A' && c <= 'Z') {
    modifiers.shift = true;
    return {CharacterKey(static_cast<char>(c - 'A' + 'a')), modifiers,
            Char(static_cast<std::uint8_t>(c))};
  }
  return {CharacterKey(c), modifiers, Char(static_cast<std::uint8_t>(c))};
}

// The key of one ASCII byte. The control bytes are Ctrl plus the key that a PC gives them from
// (NUL is Ctrl+2, 28 to 31 are Ctrl plus \ ] 6 -); DEL is the Backspace key, and so is BS,
// which some terminals send for Backspace and others for Ctrl+H: both give 8.
Input ByteInput(std::uint8_t byte) {
  KeyModifiers ctrl{.ctrl = true};
  switch (byte) {
    case 8:
    case 127:
      return Host(HostKey::Backspace);
    case 9:
      return Host(HostKey::Tab);
    case 13:
      return Host(HostKey::Enter);
    case 27:
      return Host(HostKey::Escape);
    case 0:
      return CharacterInput('2', ctrl);
    case 28:
      return CharacterInput('\\', ctrl);
    case 29:
      return CharacterInput(']', ctrl);
    case 30:
      return CharacterInput('6', ctrl);
    case 31:
      return CharacterInput('-', ctrl);
    default:
      break;
  }
  if (byte < 32) return CharacterInput(static_cast<char>('a' + byte - 1), ctrl);
  return CharacterInput(static_cast<char>(byte), {});
}

// One UTF-8 character from a lead byte of 0x80 or above.
Parsed ParseUtf8(std::string_view in, bool final) {
  auto lead = static_cast<std::uint8_t>(in[0]);
  std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4) return Take(1);
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= in.size()) return final ? Take(in.size()) : Wait();
    auto next = static_cast<std::uint8_t>(in[i]);
    if ((next & 0xC0) != 0x80) return Take(i);
    code = (code << 6) | (next & 0x3F);
  }
  std::optional<std::uint8_t> character = UnicodeToCp437(code);
  if (!character) return Take(length);
  return Take(length, Text(Char(*character)));
}

std::vector<int> Parameters(std::string_view text) {
  std::vector<int> values{0};
  for (char c : text) {
    if (c == ';') {
      values.push_back(0);
    } else if (c >= '0' && c <= '9' && values.back() < 10000) {
      values.back() = values.back() * 10 + (c - '0');
    }
  }
  return values;
}

// The xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta); absent or 0 is none.
KeyModifiers ModifierParameter(const std::vector<int>& values, std::size_t at) {
  if (at >= values.size() || values[at] < 1) return {};
  return XtermModifiers(values[at] - 1);
}

// The keys of "ESC [ n ~": VT220 editing keys and function keys, with the rxvt and Linux
// console numbers for the shifted F3 to F10.
struct NumberedKey {
  int number;
  HostKey key;
  bool shift;
};
// clang-format off
constexpr NumberedKey TildeKeys[] = {
    {1, HostKey::Home, false},    {7, HostKey::Home, false},    {2, HostKey::Insert, false},
    {3, HostKey::Delete, false},  {4, HostKey::End, false},     {8, HostKey::End, false},
    {5, HostKey::PageUp, false},  {6, HostKey::PageDown, false},
    {11, HostKey::F1, false},     {12, HostKey::F2, false},     {13, HostKey::F3, false},
    {14, HostKey::F4, false},     {15, HostKey::F5, false},     {17, HostKey::F6, false},
    {18, HostKey::F7, false},     {19, HostKey::F8, false},     {20, HostKey::F9, false},
    {21, HostKey::F10, false},    {23, HostKey::F11, false},    {24, HostKey::F12, false},
    {25, HostKey::F3, true},      {26, HostKey::F4, true},      {28, HostKey::F5, true},
    {29, HostKey::F6, true},      {31, HostKey::F7, true},      {32, HostKey::F8, true},
    {33, HostKey::F9, true},      {34, HostKey::F10, true},
};
// clang-format on

Input TildeKey(int number, KeyModifiers modifiers) {
  for (const NumberedKey& entry : TildeKeys) {
    if (entry.number != number) continue;
    modifiers.shift = modifiers.shift || entry.shift;
    return Host(entry.key, modifiers);
  }
  return {};
}

struct LetteredKey {
  char final;
  HostKey key;
};

// The keys named by a final letter, in "ESC [ 1 ; m X" and "ESC O m X".
constexpr LetteredKey LetterKeys[] = {
    {'A', HostKey::Up},   {'B', HostKey::Down}, {'C', HostKey::Right}, {'D', HostKey::Left},
    {'H', HostKey::Home}, {'F', HostKey::End},  {'P', HostKey::F1},    {'Q', HostKey::F2},
    {'R', HostKey::F3},   {'S', HostKey::F4},
};

// rxvt's lower-case arrows: Shift after CSI, Ctrl after SS3.
constexpr LetteredKey RxvtArrows[] = {
    {'a', HostKey::Up},
    {'b', HostKey::Down},
    {'c', HostKey::Right},
    {'d', HostKey::Left},
};

Input Lookup(const auto& table, char final, KeyModifiers modifiers) {
  for (const LetteredKey& entry : table) {
    if (entry.final == final) return Host(entry.key, modifiers);
  }
  return {};
}

// A key reported by its character code, "ESC [ code ; m u" (and xterm's "ESC [ 27 ; m ; code ~").
Input CodeKey(int code, KeyModifiers modifiers) {
  if (code == 13) return Host(HostKey::Enter, modifiers);
  if (code == 27) return Host(HostKey::Escape, modifiers);
  if (code == 127 || code == 8) return Host(HostKey::Backspace, modifiers);
  if (code == 9) return Host(HostKey::Tab, modifiers);
  if (code < 32 || code > 126) return {};
  return CharacterInput(static_cast<char>(code), modifiers);
}

Input DecodeCsi(std::string_view parameters, char final) {
  std::vector<int> values = Parameters(parameters);
  KeyModifiers modifiers = ModifierParameter(values, 1);
  switch (final) {
    case '~':
      if (values[0] == 27 && values.size() >= 3) return CodeKey(values[2], modifiers);
      return TildeKey(values[0], modifiers);
    case '$':
      return TildeKey(values[0], {.shift = true});
    case '^':
      return TildeKey(values[0], {.ctrl = true});
    case '@':
      return TildeKey(values[0], {.shift = true, .ctrl = true});
    case 'Z':
      return Host(HostKey::Tab, {.shift = true});
    case 'u':
      return CodeKey(values[0], modifiers);
    case 'a':
    case 'b':
    case 'c':
    case 'd':
      return Lookup(RxvtArrows, final, {.shift = true});
    default:
      return Lookup(LetterKeys, final, modifiers);
  }
}

Input DecodeSs3(std::string_view parameters, char final) {
  std::vector<int> values = Parameters(parameters);
  KeyModifiers modifiers =
      parameters.empty() ? KeyModifiers{} : ModifierParameter(values, values.size() - 1);
  if (final >= 'a' && final <= 'd') return Lookup(RxvtArrows, final, {.ctrl = true});
  if (final == 'M') return Host(HostKey::Enter);
  if (final == 'X') return Text(Char('='));
  // The application keypad: j to y are * + , - . / and the digits.
  constexpr std::string_view Keypad = "*+,-./0123456789";
  if (final >= 'j' && final <= 'y')
    return Text(Char(static_cast<std::uint8_t>(Keypad[final - 'j'])));
  return Lookup(LetterKeys, final, modifiers);
}

// "ESC [ ..." or "ESC O ...", the introducer already seen.
Parsed ParseControlSequence(std::string_view in) {
  bool csi = in[1] == '[';
  std::size_t i = 2;
  if (i >= in.size()) return Wait();
  if (csi && in[2] == '[') {  // the Linux console's F1 to F5: ESC [ [ A to E
    if (in.size() < 4) return Wait();
    constexpr HostKey LinuxKeys[] = {HostKey::F1, HostKey::F2, HostKey::F3, HostKey::F4,
                                     HostKey::F5};
    char final = in[3];
    if (final >= 'A' && final <= 'E') return Take(4, Host(LinuxKeys[final - 'A']));
    return Take(4);
  }
  while (i < in.size() && in[i] >= 0x30 && in[i] <= 0x3F) ++i;
  bool overlong = i - 2 > MaxParameterBytes;
  if (i >= in.size()) return overlong ? Take(i) : Wait();
  char final = in[i];
  bool is_final = (final >= 0x40 && final <= 0x7E) || (csi && final == '$');
  if (!is_final) return Take(i);  // broken off; what follows is read afresh
  if (overlong) return Take(i + 1);
  std::string_view parameters = in.substr(2, i - 2);
  return Take(i + 1, csi ? DecodeCsi(parameters, final) : DecodeSs3(parameters, final));
}

Parsed ParseEscape(const EscapeParser& parser, std::string_view in, bool final);

// "ESC ESC ...": terminals send Alt plus a key as Escape and the key's own bytes, so this is
// Alt+Escape, or Alt plus the cursor or function key whose sequence follows.
Parsed ParseDoubleEscape(const EscapeParser& parser, std::string_view in, bool final) {
  Parsed alt_escape = Take(2, Host(HostKey::Escape, {.alt = true}));
  if (in.size() == 2) return final ? alt_escape : Wait();
  if (in[2] != '[' && in[2] != 'O') return alt_escape;
  Parsed inner = ParseEscape(parser, in.substr(1), final);
  if (!inner.complete) return inner;
  if (inner.length <= 2) return alt_escape;  // not a sequence after all
  return Take(inner.length + 1, WithAlt(inner.input));
}

Parsed ParseEscape(const EscapeParser& parser, std::string_view in, bool final) {
  if (in.size() == 1) return final ? Take(1, Host(HostKey::Escape)) : Wait();
  const KeySequence* match = nullptr;
  bool longer_possible = false;
  for (const KeySequence& sequence : parser.terminal_keys) {
    std::string_view bytes = sequence.bytes;
    if (in.starts_with(bytes)) {
      if (!match || bytes.size() > match->bytes.size()) match = &sequence;
    } else if (bytes.starts_with(in)) {
      longer_possible = true;
    }
  }
  if (longer_possible && !final) return Wait();
  if (match) return Take(match->bytes.size(), Host(match->key, match->modifiers));
  auto next = static_cast<std::uint8_t>(in[1]);
  if (next == Escape) return ParseDoubleEscape(parser, in, final);
  if (next == '[' || next == 'O') {
    Parsed sequence = ParseControlSequence(in);
    if (sequence.complete) return sequence;
    if (!final) return sequence;
    // Time ran out inside it: it was Alt plus the introducer's key after all.
  }
  // Alt plus a key the terminal sends as one byte; a byte of a wider character gives nothing.
  if (next >= 0x80) return Take(2);
  return Take(2, WithAlt(ByteInput(next)));
}

Parsed ParseOne(const EscapeParser& parser, std::string_view in, bool final) {
  auto byte = static_cast<std::uint8_t>(in[0]);
  if (byte == Escape) return ParseEscape(parser, in, final);
  if (byte < 0x80) return Take(1, ByteInput(byte));
  return ParseUtf8(in, final);
}

// Takes complete keys off the front of the pending bytes; with `final`, all of them.
bool Drain(EscapeParser& parser, bool final, std::vector<Key>& keys) {
  bool took = false;
  while (!parser.pending.empty()) {
    Parsed parsed = ParseOne(parser, parser.pending, final);
    if (!parsed.complete) break;
    if (std::optional<Key> key = KeyOf(parsed.input)) keys.push_back(*key);
    parser.pending.erase(0, parsed.length);
    took = true;
  }
  return took;
}

// A terminal sends Alt plus a key as Escape and the key in one write, so an Escape that ended
// the last read and is followed by a key's byte in this one was the Escape key, pressed before
// that key. Only the rest of a sequence split in transit joins it: a CSI or SS3 introducer, or
// the next byte of one of the terminal's own definitions.
bool EndsLoneEscape(const EscapeParser& parser, std::string_view bytes) {
  if (parser.pending.size() != 1 || parser.pending[0] != Escape || bytes.empty()) return false;
  if (bytes[0] == '[' || bytes[0] == 'O') return false;
  for (const KeySequence& sequence : parser.terminal_keys) {
    if (sequence.bytes.size() > 1 && sequence.bytes[0] == Escape && sequence.bytes[1] == bytes[0])
      return false;
  }
  return true;
}

}  // namespace

KeyModifiers XtermModifiers(int bits) {
  return {.shift = (bits & 1) != 0, .ctrl = (bits & 4) != 0, .alt = (bits & 2) != 0};
}

std::vector<Key> ParseInput(EscapeParser& parser, std::string_view bytes, std::int64_t now_ms) {
  std::vector<Key> keys;
  bool timed_out = !parser.pending.empty() && now_ms - parser.pending_since_ms >= EscapeDelayMs;
  if (timed_out || EndsLoneEscape(parser, bytes)) Drain(parser, true, keys);
  if (bytes.empty()) return keys;
  if (parser.pending.empty()) parser.pending_since_ms = now_ms;
  parser.pending.append(bytes);
  // What is left after a complete key came with these bytes, so its wait starts now.
  if (Drain(parser, false, keys)) parser.pending_since_ms = now_ms;
  return keys;
}

std::int64_t ParserWaitMs(const EscapeParser& parser, std::int64_t now_ms) {
  if (parser.pending.empty()) return -1;
  std::int64_t left = parser.pending_since_ms + EscapeDelayMs - now_ms;
  return left > 0 ? left : 0;
}

}  // namespace quennick
