#include "settings/settings_parser.h"

namespace quennick {
namespace {

constexpr int kEndOfData = -1;
constexpr char kEndOfFileByte = '\x1a';  // Ctrl-Z: the data ends here

}  // namespace

std::string FormatSettingsRecord(const SettingsRecord& record) {
  std::size_t size = 2;
  for (auto field : kSettingsFields) size += (record.*field).size() + 3;
  std::string bytes;
  bytes.reserve(size);
  for (auto field : kSettingsFields) {
    if (!bytes.empty()) bytes += ',';
    bytes += '"';
    bytes += record.*field;
    bytes += '"';
  }
  bytes += "\r\n";
  return bytes;
}

bool FileCanCarry(std::string_view value) {
  return value.find_first_of(std::string_view("\"\0\x1a", 3)) == std::string_view::npos;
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
  if (ended_) return kEndOfData;
  char byte = chunk_[position_];
  if (byte == kEndOfFileByte) {
    ended_ = true;
    return kEndOfData;
  }
  return static_cast<unsigned char>(byte);
}

void SettingsParser::SkipSpaces() {
  while (Peek() == ' ') Advance();
}

bool SettingsParser::NextField(std::string& value) {
  value.clear();
  SkipSpaces();
  int first = Peek();
  if (first == kEndOfData) return false;
  if (first == '"') {
    Advance();
    ReadQuoted(value);
  } else {
    ReadUnquoted(value);
  }
  return true;
}

void SettingsParser::ReadQuoted(std::string& value) {
  for (int byte = Peek(); byte != kEndOfData; byte = Peek()) {
    Advance();
    if (byte == '"') break;
    if (byte != 0) value += static_cast<char>(byte);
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

void SettingsParser::ReadUnquoted(std::string& value) {
  bool after_line_feed = false;
  for (int byte = Peek(); byte != kEndOfData; byte = Peek()) {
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
