#include "settings/settings_parser.h"

namespace quennick {
namespace {

constexpr int EndOfData = -1;
constexpr char EndOfFileByte = '\x1a';  // Ctrl-Z: the data ends here

// How a value goes into the file so that the reader gives it back unchanged.
enum class FieldForm {
  Quoted,    // between double quotes, as every value the file format can hold
  Unquoted,  // bare: for a value with a double quote, which would end a quoted one
  Tabbed,    // bare after one tab, which the reader drops: a bare value may not open with a quote
  None,      // no form reads back as the value
};

FieldForm FormOf(std::string_view value) {
  // The reader drops NULs in every form and ends the data at a 1A byte.
  if (value.find_first_of(std::string_view("\0\x1a", 2)) != std::string_view::npos) {
    return FieldForm::None;
  }
  if (value.find('"') == std::string_view::npos) return FieldForm::Quoted;
  // A bare value ends at a comma or a carriage return, loses its line feeds and has its leading
  // blanks and trailing spaces trimmed.
  if (value.find_first_of(",\r\n") != std::string_view::npos) return FieldForm::None;
  if (value.front() == ' ' || value.front() == '\t' || value.back() == ' ') {
    return FieldForm::None;
  }
  return value.front() == '"' ? FieldForm::Tabbed : FieldForm::Unquoted;
}

}  // namespace

std::optional<std::string> FormatSettingsRecord(const SettingsRecord& record) {
  std::size_t size = 2;
  for (auto field : SettingsFields) size += (record.*field).size() + 3;
  std::string bytes;
  bytes.reserve(size);
  for (auto field : SettingsFields) {
    const SettingText& value = record.*field;
    if (field != SettingsFields[0]) bytes += ',';
    switch (FormOf(value)) {
      case FieldForm::Quoted:
        bytes += '"';
        bytes += value;
        bytes += '"';
        break;
      case FieldForm::Tabbed:
        bytes += '\t';
        [[fallthrough]];
      case FieldForm::Unquoted:
        bytes += value;
        break;
      case FieldForm::None:
        return std::nullopt;
    }
  }
  bytes += "\r\n";
  return bytes;
}

bool FileCanCarry(std::string_view value) {
  return FormOf(value) != FieldForm::None;
}

SettingsParser::SettingsParser(ChunkSource source) : source_(std::move(source)) {}

SettingsParser::SettingsParser(std::string_view bytes)
    : source_([bytes, given = false]() mutable {
        if (given) return std::string_view();
        given = true;
        return bytes;
      }) {}

int SettingsParser::Peek() {
  while (!ended_ && position_ == chunk_.size()) {
    chunk_ = source_();
    position_ = 0;
    if (chunk_.empty()) ended_ = true;
  }
  if (ended_) return EndOfData;
  char byte = chunk_[position_];
  if (byte == EndOfFileByte) {
    ended_ = true;
    return EndOfData;
  }
  return static_cast<unsigned char>(byte);
}

void SettingsParser::SkipSpaces() {
  while (Peek() == ' ') Advance();
}

bool SettingsParser::NextField(SettingText& value) {
  value.clear();
  SkipSpaces();
  int first = Peek();
  if (first == EndOfData) return false;
  if (first == '"') {
    Advance();
    ReadQuoted(value);
  } else {
    ReadUnquoted(value);
  }
  return true;
}

void SettingsParser::ReadQuoted(SettingText& value) {
  // Taken a run at a time, up to the closing quote or a 1A byte, for a value can be as long as
  // the file.
  while (Peek() != EndOfData) {
    std::string_view rest = chunk_.substr(position_);
    std::string_view run = rest.substr(0, rest.find('"'));
    run = run.substr(0, run.find(EndOfFileByte));
    for (std::size_t nul; (nul = run.find('\0')) != std::string_view::npos;) {
      value.append(run.substr(0, nul));
      run.remove_prefix(nul + 1);
      position_ += nul + 1;
    }
    value.append(run);
    position_ += run.size();
    if (position_ < chunk_.size() && chunk_[position_] == '"') {
      Advance();
      break;
    }
  }
  SkipSpaces();
  int next = Peek();
  if (next == ',') {
    Advance();
  } else if (next == '\r') {
    Advance();
    if (Peek() == '\n') Advance();
  }
  // Any other byte ends the field too, and begins the next one.
}

void SettingsParser::ReadUnquoted(SettingText& value) {
  bool after_line_feed = false;
  for (int byte = Peek(); byte != EndOfData; byte = Peek()) {
    Advance();
    if (byte == 0) continue;
    if (byte == ',') break;
    if (byte == '\n') {
      after_line_feed = true;
      continue;
    }
    if (byte == '\r') {
      // A line feed before the carriage return makes both part of a wrapped line, not its end.
      if (after_line_feed) {
        after_line_feed = false;
        continue;
      }
      if (Peek() == '\n') Advance();
      break;
    }
    after_line_feed = false;
    value += static_cast<char>(byte);
  }
  std::size_t begin = value.find_first_not_of(" \t");
  if (begin == std::string::npos) {
    value.clear();
    return;
  }
  value.erase(value.find_last_not_of(' ') + 1);
  value.erase(0, begin);
}

}  // namespace quennick
