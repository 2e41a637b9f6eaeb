#pragma once
// The bytes of the settings file: one line of six quoted fields, and the reader's rules for
// files written by hand or by older writers. No file or device in here: bytes in, fields out.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace quennick {

// The six fields in their order in the file.
inline constexpr SettingText SettingsRecord::*SettingsFields[] = {
    &SettingsRecord::password,      &SettingsRecord::bank_phone, &SettingsRecord::account_number,
    &SettingsRecord::security_code, &SettingsRecord::port_spec,  &SettingsRecord::modem_setup,
};

// The file's record: each field in double quotes, commas between them, CR LF at the end. A value
// holding a double quote goes unquoted where that reads back the same. Empty when some value
// cannot be written in any form that reads back as itself (see FileCanCarry).
std::optional<std::string> FormatSettingsRecord(const SettingsRecord& record);

// False for a value that no form of the file reads back as itself: one holding a NUL or a 1A
// byte, or a double quote together with a comma, a line end, a leading blank or a trailing
// space.
bool FileCanCarry(std::string_view value);

// Supplies the file's bytes in order, one chunk at a time; an empty chunk is the physical end.
using ChunkSource = std::function<std::string_view()>;

// Reads fields one by one, as far as it needs and no further. The data ends at the physical end
// or at the first 1A byte; nothing after that is asked of the source.
class SettingsParser {
 public:
  explicit SettingsParser(ChunkSource source);
  // All the data at once.
  explicit SettingsParser(std::string_view bytes);

  // Reads the next field into `value`; false, with `value` empty, when the data ends before
  // the field begins.
  bool NextField(SettingText& value);

 private:
  // The byte at the read position, or -1 at the end of the data.
  int Peek();
  void Advance() { ++position_; }
  void SkipSpaces();
  void ReadQuoted(SettingText& value);
  void ReadUnquoted(SettingText& value);

  ChunkSource source_;
  std::string_view chunk_;
  std::size_t position_ = 0;
  bool ended_ = false;
};

}  // namespace quennick
