#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/line_editor.h"
#include "control/errors.h"
#include "control/identity.h"
#include "control/key_trap.h"
#include "files/file_errors.h"
#include "files/file_writer.h"
#include "modem/channel.h"
#include "settings/password_hash.h"
#include "settings/settings.h"
#include "settings/settings_parser.h"

namespace quennick {

SettingsRecord& settings = *new (TakeLockedMemory(sizeof(SettingsRecord))) SettingsRecord();

namespace {

// Set while the last ReadSettings found a settings file that it could not read to its end.
bool file_unread = false;

// The first field of the last read when it held a password in the clear that the read could not
// hash (error 7): the next save stores its hash, so that a setup that replaces the whole file
// after the failed read keeps the password. Empty otherwise.
SettingText unhashed_password;

constexpr std::size_t ReadChunkBytes = 64 * 1024;

// Channel 1 open on the settings file for reading.
// The settings file open for writing on channel 1: its close is the writer's orderly close.
class SettingsWriteFile : public ChannelHolder {
 public:
  explicit SettingsWriteFile(std::unique_ptr<FileWriter> file) : file_(std::move(file)) {}
  void Close() override { file_->Close(); }
  FileWriter& Writer() { return *file_; }

 private:
  std::unique_ptr<FileWriter> file_;
};

class SettingsReadFile : public ChannelHolder {
 public:
  explicit SettingsReadFile(int fd) : fd_(fd), buffer_(ReadChunkBytes) {}
  ~SettingsReadFile() override { Release(); }
  void Close() override { Release(); }

  int Descriptor() const { return fd_; }
  // The file's length in bytes when it was opened.
  std::size_t Size() const { return size_; }
  void SetSize(std::size_t size) { size_ = size; }

  // The next bytes of the file, empty at its end; the error of a failed read.
  std::string_view NextChunk() {
    for (;;) {
      ssize_t count = ::read(fd_, buffer_.data(), buffer_.size());
      if (count >= 0) return {buffer_.data(), static_cast<std::size_t>(count)};
      if (errno != EINTR) RaiseFileError(FileStep::Read, errno);
    }
  }

 private:
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // The buffer may hold a password from an older file, stored in the clear.
    sodium_memzero(buffer_.data(), buffer_.size());
  }

  int fd_;
  std::size_t size_ = 0;
  std::vector<char> buffer_;
};

// A directory, a pipe or a device is no settings file: opening a device can act on it (a
// serial port raises DTR), and a pipe or a device could keep the read waiting, or feeding it
// bytes, for ever. So the name is judged before it is opened, and what was opened once more.
void OpenForReading() {
  struct stat named {};
  if (::stat(settings_file_name.c_str(), &named) != 0) {
    // A name that may be there all the same (a directory that may not be searched) counts as a
    // file not read; only a missing one does not.
    file_unread = errno != ENOENT && errno != ENOTDIR;
    RaiseFileError(FileStep::OpenForReading, errno);
  }
  file_unread = true;
  if (!S_ISREG(named.st_mode)) RaiseError(ErrorNumber::PathFileAccessError);
  int fd = ::open(settings_file_name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) RaiseFileError(FileStep::OpenForReading, errno);
  auto file = std::make_unique<SettingsReadFile>(fd);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) RaiseFileError(FileStep::OpenForReading, errno);
  if (!S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    RaiseError(ErrorNumber::PathFileAccessError);
  }
  file->SetSize(static_cast<std::size_t>(opened.st_size));
  OpenChannel(std::move(file));
}

// Room for a field as long as the file, where the address space has it: a long value is then
// filled by one copy of each byte, where growing on the way would copy it again and again and
// hold it twice while it moves. Only the bytes read are ever touched, and what is left over
// goes once the field has been read. Without the room the value grows as it is read. No more
// than the memory free now: a sparse file's length can be any, and a value longer than that
// would not fit anyway.
void ReserveForField(SettingText& value, std::size_t file_size) {
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) {
    file_size = std::min(file_size, static_cast<std::size_t>(pages) * page_size);
  }
  try {
    value.reserve(file_size);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
}

// Maps the pages of a long field's room a stretch at a time, ahead of the bytes that will fill
// them: one call for many pages, where a fault for each page on its first byte was most of the
// time that a start with a long field took.
class FieldRoom {
 public:
  // Maps what `coming` more bytes of `value` will fill, and up to a stretch beyond; only for a
  // value that has already taken half a chunk, so that the short ones map nothing ahead.
  void MapAhead(const SettingText& value, std::size_t coming) {
    if (value.capacity() < Stretch || value.size() < ReadChunkBytes / 2) return;
    if (value.data() != room_) {
      room_ = value.data();
      mapped_ = 0;
    }
    const std::size_t need = value.size() + coming;
    if (need <= mapped_) return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto base = reinterpret_cast<std::uintptr_t>(room_);
    const std::uintptr_t from = (base + std::max(mapped_, value.size())) & ~(page - 1);
    const std::size_t to = std::min(value.capacity(), std::max(need, mapped_ + Stretch));
    const std::uintptr_t until = (base + to) & ~(page - 1);
    // Without MADV_POPULATE_WRITE (before Linux 5.14) the pages fault in as they are filled.
    if (until > from) ::madvise(reinterpret_cast<void*>(from), until - from, MADV_POPULATE_WRITE);
    mapped_ = to;
  }

 private:
  static constexpr std::size_t Stretch = 2 * 1024 * 1024;
  const char* room_ = nullptr;
  std::size_t mapped_ = 0;  // bytes of the room from its start that are mapped
};

// Lets the room left over go once a field has been read, wiped first: the value may be a
// security code, of which no copy is left behind in freed memory.
void FitField(SettingText& value) {
  if (value.capacity() / 2 <= value.size()) return;
  SettingText fitted = value;
  WipeText(value);
  value.swap(fitted);
}

}  // namespace

void ResetSettings() {
  settings = {};
  file_unread = false;
  WipeText(unhashed_password);
}

bool SettingsFileUnread() {
  return file_unread;
}

// Neither routine has check points of its own: every caller (StartUp after its reset, the
// setup dialog and the password change after their DisableKeys) runs them with all nine keys
// Off and none due, where a check point can find nothing to do.
void ReadSettings() {
  DisableKeys();
  ClosePort();
  // A killed save's temporary file goes at the next start, as every start reads the settings.
  RemoveLeftoverSave(settings_file_name);
  file_unread = false;
  WipeText(unhashed_password);
  OpenForReading();
  auto& file = static_cast<SettingsReadFile&>(*Channel1());
  // A huge or sparse file takes long to read: Ctrl+C or Ctrl+Break, and an end asked from
  // outside, end the program between two chunks as they do at any wait.
  SettingText value;
  FieldRoom room;
  SettingsParser parser([&file, &value, &room] {
    if (WaitForBreak(std::chrono::steady_clock::now())) BreakProgram();
    std::string_view chunk = file.NextChunk();
    room.MapAhead(value, chunk.size());
    return chunk;
  });
  for (auto field : SettingsFields) {
    ReserveForField(value, file.Size());
    room = FieldRoom();  // a new room may lie where the last one was let go
    if (!parser.NextField(value)) {
      // The data ran out: all that the file holds has been read.
      file_unread = false;
      RaiseError(ErrorNumber::InputPastEndOfFile);
    }
    if (field == &SettingsRecord::password && !value.empty() && !IsHashText(value)) {
      unhashed_password = value;  // kept should the hash fail
      std::string hash = HashPassword(value);
      WipeText(unhashed_password);
      WipeText(value);
      value = std::move(hash);
    }
    FitField(value);
    settings.*field = std::move(value);
  }
  file_unread = false;
  ClosePort();
}

void WriteSettings() {
  DisableKeys();
  ClosePort();
  // Hashed before the file is touched: a hash that fails again leaves the password in the file.
  if (!unhashed_password.empty()) {
    settings.password = HashPassword(unhashed_password);
    WipeText(unhashed_password);
  }
  // Checked before the file is touched, so that a refused record leaves it as it was.
  std::optional<std::string> record = FormatSettingsRecord(settings);
  // A value that the file cannot give back as itself: no drive condition is involved, so none
  // of the file errors fits; like the console's range errors, it names a value the operation
  // cannot take.
  if (!record) RaiseError(ErrorNumber::IllegalFunctionCall);
  auto owned = std::make_unique<SettingsWriteFile>(FileWriter::Open(settings_file_name));
  FileWriter& file = owned->Writer();
  OpenChannel(std::move(owned));
  // The record holds the account number and the security code: gone however this ends.
  struct Wiped {
    std::string& text;
    ~Wiped() { WipeText(text); }
  } wiped{*record};
  file.Write(*record);
  ClosePort();
  file_unread = false;
}

}  // namespace quennick
