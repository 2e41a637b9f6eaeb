#include "console/terminal/escape_parser.h"

#include <array>
#include <optional>

#include "console/cp437.h"

namespace quennick {
namespace {

constexpr char kEscape = '\x1b';
// A parameter list longer than this is no key any terminal sends; it is dropped rather than
// held, so that garbage cannot make the pending bytes grow.
constexpr std::size_t kMaxParameterBytes = 32;

// What the first bytes of the input make.
struct Parsed {
  bool complete = false;   // false: more bytes are needed
  std::size_t length = 0;  // bytes taken
  std::optional<Key> key;  // none for a sequence or character that gives no key
};

Parsed Wait() {
  return {};
}
Parsed Take(std::size_t length, std::optional<Key> key = std::nullopt) {
  return {true, length, key};
}

struct CursorCodes {
  std::uint8_t plain, ctrl, alt;
};

// The PC codes of the cursor keys alone, with Ctrl and with Alt; Shift leaves them as they are.
constexpr std::array<CursorCodes, 10> kCursorCodes = {{
    {scan::kHome, scan::kCtrlHome, scan::kAltHome},
    {scan::kUp, scan::kCtrlUp, scan::kAltUp},
    {scan::kPgUp, scan::kCtrlPgUp, scan::kAltPgUp},
    {scan::kLeft, scan::kCtrlLeft, scan::kAltLeft},
    {scan::kRight, scan::kCtrlRight, scan::kAltRight},
    {scan::kEnd, scan::kCtrlEnd, scan::kAltEnd},
    {scan::kDown, scan::kCtrlDown, scan::kAltDown},
    {scan::kPgDn, scan::kCtrlPgDn, scan::kAltPgDn},
    {scan::kIns, scan::kCtrlIns, scan::kAltIns},
    {scan::kDel, scan::kCtrlDel, scan::kAltDel},
}};

constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

// The key of a plain byte: DEL is the Backspace key, NUL is Ctrl+2.
Key ByteKey(std::uint8_t byte) {
  if (byte == 127) return Char(8);
  if (byte == 0) return Extended(scan::kCtrlAt);
  return Char(byte);
}

// Alt plus a character key, as the PC gives it: letters and the top row have codes; other keys
// with Alt have no key value the program uses, so they give none.
std::optional<Key> AltKey(char c) {
  if (std::uint8_t letter = LetterScanCode(c)) return Extended(letter);
  if (c >= '1' && c <= '9') return Extended(static_cast<std::uint8_t>(scan::kAlt1 + c - '1'));
  if (c == '0') return Extended(scan::kAlt1 + 9);
  if (c == '-') return Extended(scan::kAlt1 + 10);
  if (c == '=') return Extended(scan::kAltEqual);
  return std::nullopt;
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
  return Take(length, Char(*character));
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
int ModifierBits(const std::vector<int>& values, std::size_t at) {
  if (at >= values.size() || values[at] < 1) return 0;
  return values[at] - 1;
}

// The keys of "ESC [ n ~": VT220 editing keys and function keys, with the rxvt and Linux
// console numbers for the shifted F3 to F10.
struct NumberedKey {
  int number;
  Key key;
  int modifiers;
};
constexpr NumberedKey kTildeKeys[] = {
    {1, Extended(scan::kHome), 0}, {7, Extended(scan::kHome), 0}, {2, Extended(scan::kIns), 0},
    {3, Extended(scan::kDel), 0},  {4, Extended(scan::kEnd), 0},  {8, Extended(scan::kEnd), 0},
    {5, Extended(scan::kPgUp), 0}, {6, Extended(scan::kPgDn), 0}, {11, FunctionKey(1), 0},
    {12, FunctionKey(2), 0},       {13, FunctionKey(3), 0},       {14, FunctionKey(4), 0},
    {15, FunctionKey(5), 0},       {17, FunctionKey(6), 0},       {18, FunctionKey(7), 0},
    {19, FunctionKey(8), 0},       {20, FunctionKey(9), 0},       {21, FunctionKey(10), 0},
    {23, FunctionKey(11), 0},      {24, FunctionKey(12), 0},      {25, FunctionKey(3), kShift},
    {26, FunctionKey(4), kShift},  {28, FunctionKey(5), kShift},  {29, FunctionKey(6), kShift},
    {31, FunctionKey(7), kShift},  {32, FunctionKey(8), kShift},  {33, FunctionKey(9), kShift},
    {34, FunctionKey(10), kShift},
};

std::optional<Key> TildeKey(int number, int& modifiers) {
  for (const NumberedKey& entry : kTildeKeys) {
    if (entry.number != number) continue;
    modifiers |= entry.modifiers;
    return entry.key;
  }
  return std::nullopt;
}

struct LetteredKey {
  char final;
  Key key;
};

// The keys named by a final letter, in "ESC [ 1 ; m X" and "ESC O m X".
constexpr LetteredKey kLetterKeys[] = {
    {'A', Extended(scan::kUp)},   {'B', Extended(scan::kDown)}, {'C', Extended(scan::kRight)},
    {'D', Extended(scan::kLeft)}, {'H', Extended(scan::kHome)}, {'F', Extended(scan::kEnd)},
    {'P', FunctionKey(1)},        {'Q', FunctionKey(2)},        {'R', FunctionKey(3)},
    {'S', FunctionKey(4)},
};

// rxvt's lower-case arrows: Shift after CSI, Ctrl after SS3.
constexpr LetteredKey kRxvtArrows[] = {
    {'a', Extended(scan::kUp)},
    {'b', Extended(scan::kDown)},
    {'c', Extended(scan::kRight)},
    {'d', Extended(scan::kLeft)},
};

template <std::size_t n>
std::optional<Key> Lookup(const LetteredKey (&table)[n], char final) {
  for (const LetteredKey& entry : table) {
    if (entry.final == final) return entry.key;
  }
  return std::nullopt;
}

std::optional<Key> LetterKey(char final) {
  return Lookup(kLetterKeys, final);
}
std::optional<Key> RxvtArrow(char final) {
  return Lookup(kRxvtArrows, final);
}

// A key reported by its character code, "ESC [ code ; m u" (and xterm's "ESC [ 27 ; m ; code ~").
std::optional<Key> CodeKey(int code, int modifiers) {
  if (code == 13) return Char(13);
  if (code == 27) return Char(27);
  if (code == 127 || code == 8) return Char(8);
  if (code == 9) return (modifiers & kShift) ? Extended(scan::kShiftTab) : Char(9);
  if (code < 32 || code > 126) return std::nullopt;
  char c = static_cast<char>(code);
  if (modifiers & kAlt) return AltKey(c);
  if ((modifiers & kCtrl) && LetterScanCode(c)) return Char(static_cast<std::uint8_t>(code & 0x1F));
  return Char(static_cast<std::uint8_t>(code));
}

std::optional<Key> WithModifiers(std::optional<Key> key, int modifiers) {
  if (!key) return key;
  return ModifiedKey(*key, modifiers);
}

std::optional<Key> DecodeCsi(std::string_view parameters, char final) {
  std::vector<int> values = Parameters(parameters);
  int modifiers = ModifierBits(values, 1);
  switch (final) {
    case '~': {
      if (values[0] == 27 && values.size() >= 3) return CodeKey(values[2], modifiers);
      auto key = TildeKey(values[0], modifiers);  // before WithModifiers reads the modifiers
      return WithModifiers(key, modifiers);
    }
    case '$':
    case '^':
    case '@': {
      int rxvt = final == '$' ? kShift : final == '^' ? kCtrl : kCtrl | kShift;
      int extra = 0;
      auto key = TildeKey(values[0], extra);
      return WithModifiers(key, rxvt | extra);
    }
    case 'Z':
      return Extended(scan::kShiftTab);
    case 'u':
      return CodeKey(values[0], modifiers);
    case 'a':
    case 'b':
    case 'c':
    case 'd':
      return RxvtArrow(final);
    default:
      return WithModifiers(LetterKey(final), modifiers);
  }
}

std::optional<Key> DecodeSs3(std::string_view parameters, char final) {
  std::vector<int> values = Parameters(parameters);
  int modifiers = parameters.empty() ? 0 : ModifierBits(values, values.size() - 1);
  if (auto arrow = RxvtArrow(final)) return ModifiedKey(*arrow, kCtrl);
  if (final == 'M') return Char(13);
  if (final == 'X') return Char('=');
  // The application keypad: j to y are * + , - . / and the digits.
  constexpr std::string_view kKeypad = "*+,-./0123456789";
  if (final >= 'j' && final <= 'y') return Char(static_cast<std::uint8_t>(kKeypad[final - 'j']));
  return WithModifiers(LetterKey(final), modifiers);
}

// "ESC [ ..." or "ESC O ...", the introducer already seen.
Parsed ParseControlSequence(std::string_view in) {
  bool csi = in[1] == '[';
  std::size_t i = 2;
  if (i >= in.size()) return Wait();
  if (csi && in[2] == '[') {  // the Linux console's F1 to F5: ESC [ [ A to E
    if (in.size() < 4) return Wait();
    char final = in[3];
    if (final >= 'A' && final <= 'E') return Take(4, FunctionKey(final - 'A' + 1));
    return Take(4);
  }
  while (i < in.size() && in[i] >= 0x30 && in[i] <= 0x3F) ++i;
  bool overlong = i - 2 > kMaxParameterBytes;
  if (i >= in.size()) return overlong ? Take(i) : Wait();
  char final = in[i];
  bool is_final = (final >= 0x40 && final <= 0x7E) || (csi && final == '$');
  if (!is_final) return Take(i);  // broken off; what follows is read afresh
  if (overlong) return Take(i + 1);
  std::string_view parameters = in.substr(2, i - 2);
  return Take(i + 1, csi ? DecodeCsi(parameters, final) : DecodeSs3(parameters, final));
}

Parsed ParseEscape(const EscapeParser& parser, std::string_view in, bool final);

// "ESC ESC ...": some terminals send Alt plus a cursor or function key so.
Parsed ParseDoubleEscape(const EscapeParser& parser, std::string_view in, bool final) {
  if (in.size() == 2) return final ? Take(1, Char(27)) : Wait();
  if (in[2] != '[' && in[2] != 'O') return Take(1, Char(27));
  Parsed inner = ParseEscape(parser, in.substr(1), final);
  if (!inner.complete) return inner;
  if (inner.length <= 2) return Take(1, Char(27));  // not a sequence after all
  return Take(inner.length + 1, WithModifiers(inner.key, kAlt));
}

Parsed ParseEscape(const EscapeParser& parser, std::string_view in, bool final) {
  if (in.size() == 1) return final ? Take(1, Char(27)) : Wait();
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
  if (match) return Take(match->bytes.size(), match->key);
  char next = in[1];
  if (next == kEscape) return ParseDoubleEscape(parser, in, final);
  if (next == '[' || next == 'O') {
    Parsed sequence = ParseControlSequence(in);
    if (sequence.complete) return sequence;
    if (!final) return sequence;
    // Time ran out inside it: it was Alt plus the introducer's key after all.
  }
  return Take(2, AltKey(next));
}

Parsed ParseOne(const EscapeParser& parser, std::string_view in, bool final) {
  auto byte = static_cast<std::uint8_t>(in[0]);
  if (byte == kEscape) return ParseEscape(parser, in, final);
  if (byte < 0x80) return Take(1, ByteKey(byte));
  return ParseUtf8(in, final);
}

// Takes complete keys off the front of the pending bytes; with `final`, all of them.
bool Drain(EscapeParser& parser, bool final, std::vector<Key>& keys) {
  bool took = false;
  while (!parser.pending.empty()) {
    Parsed parsed = ParseOne(parser, parser.pending, final);
    if (!parsed.complete) break;
    if (parsed.key) keys.push_back(*parsed.key);
    parser.pending.erase(0, parsed.length);
    took = true;
  }
  return took;
}

}  // namespace

Key ModifiedKey(Key plain, int modifiers) {
  if (plain.character != 0) return plain;
  bool alt = modifiers & kAlt, ctrl = modifiers & kCtrl, shift = modifiers & kShift;
  if (int n = FunctionKeyNumber(plain)) {
    auto code = [&](int first_of_ten, std::uint8_t f11, std::uint8_t f12) {
      if (n <= 10) return Extended(static_cast<std::uint8_t>(first_of_ten + n - 1));
      return Extended(n == 11 ? f11 : f12);
    };
    if (alt) return code(scan::kAltF1, scan::kAltF11, scan::kAltF12);
    if (ctrl) return code(scan::kCtrlF1, scan::kCtrlF11, scan::kCtrlF12);
    if (shift) return code(scan::kShiftF1, scan::kShiftF11, scan::kShiftF12);
    return plain;
  }
  for (const CursorCodes& codes : kCursorCodes) {
    if (plain.scan != codes.plain) continue;
    if (alt) return Extended(codes.alt);
    if (ctrl) return Extended(codes.ctrl);
    return plain;
  }
  return plain;
}

std::vector<Key> ParseInput(EscapeParser& parser, std::string_view bytes, std::int64_t now_ms) {
  std::vector<Key> keys;
  if (!parser.pending.empty() && now_ms - parser.pending_since_ms >= kEscapeDelayMs) {
    Drain(parser, true, keys);
  }
  if (bytes.empty()) return keys;
  if (parser.pending.empty()) parser.pending_since_ms = now_ms;
  parser.pending.append(bytes);
  // What is left after a complete key came with these bytes, so its wait starts now.
  if (Drain(parser, false, keys)) parser.pending_since_ms = now_ms;
  return keys;
}

std::int64_t ParserWaitMs(const EscapeParser& parser, std::int64_t now_ms) {
  if (parser.pending.empty()) return -1;
  std::int64_t left = parser.pending_since_ms + kEscapeDelayMs - now_ms;
  return left > 0 ? left : 0;
}

}  // namespace quennick
