#pragma once
// The fields the settings reader yields from some bytes, for the parser's tests and its fuzz
// target.
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_parser.h"

namespace quennick::testing {

// Every field the parser yields, at most one record's six, from `bytes` handed over in chunks of
// `chunk_size` bytes (0: all at once).
inline std::vector<std::string> Fields(std::string_view bytes, std::size_t chunk_size = 0) {
  std::size_t at = 0;
  SettingsParser parser = chunk_size == 0 ? SettingsParser(bytes) : SettingsParser([&] {
    std::string_view chunk = bytes.substr(at, chunk_size);
    at += chunk.size();
    return chunk;
  });
  std::vector<std::string> fields;
  SettingText value;
  while (fields.size() < std::size(SettingsFields) && parser.NextField(value))
    fields.emplace_back(value);
  return fields;
}

}  // namespace quennick::testing
