// The settings reader on any bytes: it never crashes, reads the same however the bytes arrive,
// and every record of values the file can carry reads back as the same six values.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_parser.h"

namespace {

using namespace quennick;

// The fields read from `bytes`, at most six, handed over `chunk_size` bytes at a time.
std::vector<std::string> Fields(std::string_view bytes, std::size_t chunk_size) {
  std::size_t at = 0;
  SettingsParser parser([&] {
    std::string_view chunk = bytes.substr(at, chunk_size);
    at += chunk.size();
    return chunk;
  });
  std::vector<std::string> fields;
  std::string value;
  while (fields.size() < 6 && parser.NextField(value)) fields.push_back(value);
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (Fields(bytes, bytes.size() + 1) != Fields(bytes, 1 + size % 7)) std::abort();

  FuzzedDataProvider provider(data, size);
  SettingsRecord record;
  std::vector<std::string> values;
  for (auto field : kSettingsFields) {
    std::string value = provider.ConsumeRandomLengthString();
    std::erase_if(value, [](char c) { return !FileCanCarry(std::string_view(&c, 1)); });
    record.*field = value;
    values.push_back(value);
  }
  if (Fields(FormatSettingsRecord(record), 64) != values) std::abort();
  return 0;
}
