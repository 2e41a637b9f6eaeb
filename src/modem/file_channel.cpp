// ModemPort on a disk file, opened, written and closed as the settings file is: a new file
// beside the old one, written in blocks of 512 bytes, flushed and renamed over the old one at
// the close, so that a failure leaves the old file whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "control/errors.h"
#include "modem/modem_channel.h"
#include "settings/file_errors.h"

namespace quennick {
namespace {

constexpr std::size_t BlockBytes = 512;
constexpr int PathNotFound = 76;

[[noreturn]] void RaiseFileError(FileStep step, int host_error) {
  RaiseError(FileErrorNumber(step, host_error));
}

class FileChannel : public ModemChannel {
 public:
  FileChannel(int fd, std::filesystem::path temporary, std::filesystem::path target)
      : fd_(fd), temporary_(std::move(temporary)), target_(std::move(target)) {
    buffer_.reserve(BlockBytes);
  }
  ~FileChannel() override {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
  }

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

  void Send(std::string_view bytes) override {
    while (!bytes.empty()) {
      std::size_t take = std::min(bytes.size(), BlockBytes - buffer_.size());
      buffer_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      if (buffer_.size() == BlockBytes) WriteBuffer();
    }
  }

  std::string_view LineEnd() const override { return "\r\n"; }

  void Close() override {
    WriteBuffer();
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
  void WriteBuffer() {
    std::string_view bytes = buffer_;
    while (!bytes.empty()) {
      ssize_t count = ::write(fd_, bytes.data(), bytes.size());
      if (count < 0) {
        if (errno == EINTR) continue;
        RaiseFileError(FileStep::kWrite, errno);
      }
      bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    buffer_.clear();
  }

  // Makes the rename itself durable; a directory that cannot be opened or flushed leaves it to
  // the system.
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
  std::filesystem::path temporary_;  // empty once it has become the file
  std::filesystem::path target_;
  std::string buffer_;
};

}  // namespace

std::unique_ptr<ModemChannel> OpenFileChannel(const std::string& name) {
  std::filesystem::path target = name;
  std::filesystem::path directory = target.parent_path();
  struct stat status {};
  if (!directory.empty()) {
    if (::stat(directory.c_str(), &status) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) RaiseError(PathNotFound);
      RaiseFileError(FileStep::kCreate, errno);
    }
    if (!S_ISDIR(status.st_mode)) RaiseError(PathNotFound);
  }
  struct stat old {};
  bool replacing = ::stat(target.c_str(), &old) == 0;
  if (!replacing && errno != ENOENT) RaiseFileError(FileStep::kCreate, errno);
  if (replacing) {
    // Judged by the mode bits as well: root passes access() on a read-only file.
    if (!S_ISREG(old.st_mode) || (old.st_mode & S_IWUSR) == 0) RaiseError(75);
    if (::access(target.c_str(), W_OK) != 0) RaiseFileError(FileStep::kCreate, errno);
  }
  std::string pattern = target.string() + ".XXXXXX";
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) RaiseFileError(FileStep::kCreate, errno);
  auto file = std::make_unique<FileChannel>(fd, pattern, target);
  // Like the settings file, what is sent to the modem may hold the account number and the
  // security code: its owner's eyes only.
  if (replacing) {
    file->KeepOwnerAndMode(old);
  } else {
    file->SetMode(0600);
  }
  return file;
}

}  // namespace quennick
