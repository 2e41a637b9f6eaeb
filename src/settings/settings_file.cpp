#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <vector>

#include "control/errors.h"
#include "control/key_trap.h"
#include "control/startup.h"
#include "modem/channel.h"
#include "settings/file_errors.h"
#include "settings/password_hash.h"
#include "settings/settings.h"
#include "settings/settings_parser.h"

namespace quennick {

SettingsRecord settings;

namespace {

constexpr std::size_t kReadChunkBytes = 64 * 1024;

[[noreturn]] void RaiseFileError(FileStep step, int host_error) {
  RaiseError(FileErrorNumber(step, host_error));
}

// Channel 1 open on the settings file for reading.
class SettingsReadFile : public ChannelHolder {
 public:
  explicit SettingsReadFile(int fd) : fd_(fd), buffer_(kReadChunkBytes) {}
  ~SettingsReadFile() override { Release(); }
  void Close() override { Release(); }

  int Descriptor() const { return fd_; }

  // The next bytes of the file, empty at its end; the error of a failed read.
  std::string_view NextChunk() {
    for (;;) {
      ssize_t count = ::read(fd_, buffer_.data(), buffer_.size());
      if (count >= 0) return {buffer_.data(), static_cast<std::size_t>(count)};
      if (errno != EINTR) RaiseFileError(FileStep::kRead, errno);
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
  std::vector<char> buffer_;
};

// Channel 1 open on the new settings file, written beside the old one under a name of its own.
// Only a complete new file takes the old one's place, at the orderly close; until then the old
// file is untouched, and the destructor removes the new one.
class SettingsWriteFile : public ChannelHolder {
 public:
  SettingsWriteFile(int fd, std::filesystem::path temporary, std::filesystem::path target)
      : fd_(fd), temporary_(std::move(temporary)), target_(std::move(target)) {}
  ~SettingsWriteFile() override {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
  }

  // The owner and permissions of the file it replaces.
  void KeepOwnerAndMode(const struct stat& old) {
    struct stat now {};
    if (::fstat(fd_, &now) != 0) RaiseFileError(FileStep::kCreate, errno);
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(fd_, old.st_uid, old.st_gid) != 0) {
      RaiseFileError(FileStep::kCreate, errno);
    }
    SetMode(old.st_mode & 07777);
  }

  void SetMode(mode_t mode) {
    if (::fchmod(fd_, mode) != 0) RaiseFileError(FileStep::kCreate, errno);
  }

  void Write(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t count = ::write(fd_, bytes.data(), bytes.size());
      if (count < 0) {
        if (errno == EINTR) continue;
        RaiseFileError(FileStep::kWrite, errno);
      }
      bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    complete_ = true;
  }

  // Flushes the new file to the disk and puts it in the old one's place. A file that was not
  // written whole is only thrown away.
  void Close() override {
    if (!complete_) return;
    if (::fsync(fd_) != 0) RaiseFileError(FileStep::kWrite, errno);
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) RaiseFileError(FileStep::kWrite, errno);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
      RaiseFileError(FileStep::kReplace, errno);
    }
    temporary_.clear();
    SyncDirectory();
  }

 private:
  // Makes the rename itself durable. A directory that cannot be opened for reading, or a file
  // system that cannot flush directories, leaves it to the system.
  void SyncDirectory() const {
    std::filesystem::path directory = target_.parent_path();
    if (directory.empty()) directory = ".";
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    int result = ::fsync(fd);
    int host_error = errno;
    ::close(fd);
    if (result != 0 && host_error != EINVAL) RaiseFileError(FileStep::kWrite, host_error);
  }

  int fd_;
  std::filesystem::path temporary_;  // empty once it has become the settings file
  std::filesystem::path target_;
  bool complete_ = false;
};

void OpenForReading() {
  int fd = ::open(settings_file_name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) RaiseFileError(FileStep::kOpenForReading, errno);
  auto file = std::make_unique<SettingsReadFile>(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) RaiseFileError(FileStep::kOpenForReading, errno);
  // A directory, a pipe or a device is no settings file; a pipe or a device could keep the
  // read waiting, or feeding it bytes, for ever.
  if (!S_ISREG(status.st_mode)) RaiseError(75);
  OpenChannel(std::move(file));
}

SettingsWriteFile& OpenForWriting() {
  std::filesystem::path target = settings_file_name;
  struct stat old {};
  bool replacing = ::stat(target.c_str(), &old) == 0;
  if (!replacing && errno != ENOENT) RaiseFileError(FileStep::kCreate, errno);
  if (replacing) {
    // Judged by the mode bits as well: root passes access() on a read-only file, and a rename
    // would replace it without a word.
    if (!S_ISREG(old.st_mode) || (old.st_mode & S_IWUSR) == 0) RaiseError(75);
    if (::access(target.c_str(), W_OK) != 0) RaiseFileError(FileStep::kCreate, errno);
  }
  std::string pattern = target.string() + ".XXXXXX";
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) RaiseFileError(FileStep::kCreate, errno);
  auto holder = std::make_unique<SettingsWriteFile>(fd, pattern, target);
  SettingsWriteFile& file = *holder;
  OpenChannel(std::move(holder));
  // A new file holds the account number and the security code: its owner's eyes only.
  if (replacing) {
    file.KeepOwnerAndMode(old);
  } else {
    file.SetMode(0600);
  }
  return file;
}

}  // namespace

void ResetSettings() {
  settings = {};
}

void ReadSettings() {
  CheckKeys();
  DisableKeys();
  CheckKeys();
  ClosePort();
  CheckKeys();
  OpenForReading();
  CheckKeys();
  auto& file = static_cast<SettingsReadFile&>(*Channel1());
  SettingsParser parser([&file] { return file.NextChunk(); });
  std::string value;
  for (auto field : kSettingsFields) {
    if (!parser.NextField(value)) RaiseError(62);
    if (field == &SettingsRecord::password && !value.empty() && !IsHashText(value)) {
      std::string hash = HashPassword(value);
      WipeText(value);
      value = std::move(hash);
    }
    settings.*field = std::move(value);
  }
  CheckKeys();
  ClosePort();
}

void WriteSettings() {
  CheckKeys();
  DisableKeys();
  CheckKeys();
  ClosePort();
  CheckKeys();
  SettingsWriteFile& file = OpenForWriting();
  CheckKeys();
  file.Write(FormatSettingsRecord(settings));
  CheckKeys();
  ClosePort();
}

}  // namespace quennick
