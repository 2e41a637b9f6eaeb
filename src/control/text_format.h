#pragma once
// Fills in the named places of a catalogue text.
#include <initializer_list>
#include <string>
#include <string_view>

namespace quennick {

// One named place and what stands in it.
struct TextPart {
  std::string_view name;
  std::string_view value;
};

// `pattern` with every "{name}" of `parts` replaced by its value, in one pass (a value is never
// searched again). Braces around any other name, and a lone brace, stay as they are.
std::string FormatText(std::string_view pattern, std::initializer_list<TextPart> parts);

}  // namespace quennick
