// Any sequence of keys through the line editor's step: the entry stays within its bounds and a
// query read's field is always a part of the entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console/line_editor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quennick;
  LineEntry entry;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    // Even bytes pick a character key, odd ones an extended key with that scan code.
    Key key = data[i] & 1 ? Extended(data[i + 1]) : Char(data[i + 1]);
    if (key.character == 0 && key.scan == 0 && (data[i] & 1) == 0) continue;
    std::size_t before = entry.text.size();
    EditResult result = EditLine(entry, key);
    if (entry.point > entry.text.size() || entry.text.size() > MaxEntryLength) std::abort();
    if (entry.greatest < entry.text.size() || result.old_length != before) std::abort();
    if (result.rewrite_from != std::string::npos &&
        result.rewrite_from > std::max(before, entry.text.size())) {
      std::abort();
    }
  }
  Field field = TakeField(entry.text);
  if (entry.text.find(field.value) == std::string::npos) std::abort();
  return 0;
}
