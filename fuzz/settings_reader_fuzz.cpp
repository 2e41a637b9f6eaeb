// The settings reader on any bytes: it never crashes and reads the same however the bytes
// arrive; and any record at all, every byte allowed in every field, is either refused or reads
// back as the same six values.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/settings/settings_fields.h"
#include "settings/settings_parser.h"

using quennick::testing::Fields;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (Fields(bytes, bytes.size() + 1) != Fields(bytes, 1 + size % 7)) std::abort();

  FuzzedDataProvider provider(data, size);
  quennick::SettingsRecord record;
  std::vector<std::string> values;
  for (auto field : quennick::SettingsFields) {
    record.*field = provider.ConsumeRandomLengthString();
    values.emplace_back(record.*field);
  }
  std::optional<std::string> written = quennick::FormatSettingsRecord(record);
  if (written && Fields(*written, 64) != values) std::abort();
  // Refused only for a value that no form carries.
  bool all_carried = true;
  for (const std::string& value : values)
    all_carried = all_carried && quennick::FileCanCarry(value);
  if (written.has_value() != all_carried) std::abort();
  return 0;
}
