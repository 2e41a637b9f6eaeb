// Feeds arbitrary terminal input to the escape parser in pieces at varying times. The parser
// must never hold more than a sequence's worth of bytes, must have taken everything once the
// Escape delay has passed, and never makes Ctrl+Break, which no terminal byte stands for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/terminal/escape_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quennick;
  EscapeParser parser;
  parser.terminal_keys = {{"\x1bOP", HostKey::F1}, {"\x1b[[[x", HostKey::F9}};
  std::int64_t now_ms = 0;
  std::size_t at = 0;
  auto check = [](const std::vector<Key>& keys) {
    for (Key key : keys) {
      if (key == CtrlBreak) std::abort();
    }
  };
  while (at < size) {
    // Each piece: one byte for its length and the time before it, then its bytes.
    std::uint8_t control = data[at++];
    std::size_t length = control & 15;
    now_ms += control >> 4;
    if (length > size - at) length = size - at;
    check(ParseInput(parser, std::string_view(reinterpret_cast<const char*>(data + at), length),
                     now_ms));
    at += length;
    if (parser.pending.size() > 64) std::abort();
    std::int64_t wait = ParserWaitMs(parser, now_ms);
    if (parser.pending.empty() != (wait < 0) || wait > EscapeDelayMs) std::abort();
  }
  check(ParseInput(parser, {}, now_ms + EscapeDelayMs));
  if (!parser.pending.empty()) std::abort();
  return 0;
}
