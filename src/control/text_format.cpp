/*
 * Builds the result from left to right in one pass, with `at` marking where the part of the
 * pattern not yet copied begins.
 */
#include "control/text_format.h"

namespace quennick {

std::string FormatText(std::string_view pattern, std::initializer_list<TextPart> parts) {
  std::string text;
  std::size_t at = 0;
  while (at < pattern.size()) {
    const std::size_t open = pattern.find('{', at);
    const std::size_t close = pattern.find('}', open);
    if (open == std::string_view::npos || close == std::string_view::npos) break;
    text += pattern.substr(at, open - at);
    const std::string_view name = pattern.substr(open + 1, close - open - 1);
    const TextPart* found = nullptr;
    for (const TextPart& part : parts) {
      // The loop runs on, so the last of two parts with one name wins.
      if (part.name == name) found = &part;
    }
    if (found == nullptr) {
      // Not a place: the brace is kept and the search goes on after it.
      text += '{';
      // In "{x{code}" the name first read is "x{code"; stepping past one brace still finds {code}.
      at = open + 1;
      continue;
    }
    text += found->value;
    at = close + 1;
  }
  text += pattern.substr(at);
  return text;
}

}  // namespace quennick
