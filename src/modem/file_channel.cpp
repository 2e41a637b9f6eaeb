// ModemPort on a disk file, written in place as the session goes: opened once and emptied, with
// the output gathered in blocks of 512 bytes, and locked for as long as it is open, so that a
// second copy of the program on the same file is refused instead of mixing its lines in.
// The lock lasts the session, across the closes and reopens of the port. A new file is its
// owner's alone, whatever the umask; the settings file, under any of its names, is never opened
// as the port, since emptying it would lose every setting.
#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <new>
#include <string>

#include "control/errors.h"
#include "files/file_errors.h"
#include "modem/private/modem_channel.h"

namespace quennick {
namespace {

constexpr std::size_t BlockBytes = 512;
constexpr mode_t NewFileMode = 0600;  // it holds the account number and the security code

// The block waiting for the disk holds the security code once F7 has sent it, for as long as
// the session lasts when little follows: it lies in locked pages that core dumps leave out, and
// is wiped once written.
class FileChannel : public ModemChannel {
 public:
  explicit FileChannel(int fd) : fd_(fd), block_(TakeBlock()) {
    if (block_ == nullptr) {
      ::close(fd_);
      throw std::bad_alloc();
    }
  }
  // Dropped without an orderly close (a break, the ending path): what was sent still reaches the
  // file as far as the disk takes it, since the file is the session's record. Raises nothing.
  ~FileChannel() override {
    if (fd_ >= 0) {
      std::string_view left = Pending();
      while (!left.empty()) {
        ssize_t count = ::write(fd_, left.data(), left.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        left.remove_prefix(static_cast<std::size_t>(count));
      }
      ::close(fd_);
    }
    sodium_free(block_);
  }
  FileChannel(const FileChannel&) = delete;
  FileChannel& operator=(const FileChannel&) = delete;

  void Send(std::string_view bytes) override {
    while (!bytes.empty()) {
      std::size_t take = std::min(bytes.size(), BlockBytes - filled_);
      bytes.copy(block_ + filled_, take);
      filled_ += take;
      bytes.remove_prefix(take);
      if (filled_ == BlockBytes) Flush();
    }
  }

  std::string_view LineEnd() const override { return "\r\n"; }

  void Close() override {
    Flush();
    if (::fsync(fd_) != 0) RaiseFileError(FileStep::Write, errno);
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) RaiseFileError(FileStep::Write, errno);
  }

 private:
  // A block that the disk refuses is lost, as on a full disk: the close that follows has
  // nothing left to fail on.
  void Flush() {
    std::string_view left = Pending();
    while (!left.empty()) {
      ssize_t count = ::write(fd_, left.data(), left.size());
      if (count < 0) {
        if (errno == EINTR) continue;
        int host_error = errno;
        Empty();
        RaiseFileError(FileStep::Write, host_error);
      }
      left.remove_prefix(static_cast<std::size_t>(count));
    }
    Empty();
  }
  static char* TakeBlock() {
    if (sodium_init() < 0) return nullptr;  // sodium_malloc needs it
    return static_cast<char*>(sodium_malloc(BlockBytes));
  }
  std::string_view Pending() const { return {block_, filled_}; }
  void Empty() {
    sodium_memzero(block_, filled_);
    filled_ = 0;
  }

  int fd_;
  char* block_;  // BlockBytes from sodium_malloc
  std::size_t filled_ = 0;
};

// Only a regular file, or a name where none is, is opened: opening a device can act on it (a
// serial port raises DTR), so the name is judged before the open. Root passes every access
// check, so a file with no write bit is refused by its mode.
void CheckName(const std::string& name) {
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0) {
    if (errno == ENOENT) return;
    RaiseFileError(FileStep::Create, errno);
  }
  if (!S_ISREG(status.st_mode) || (status.st_mode & 0222) == 0)
    RaiseError(ErrorNumber::PathFileAccessError);
  if (::access(name.c_str(), W_OK) != 0) RaiseFileError(FileStep::Create, errno);
}

// The lock on the port file is the session's: taken at the first open and held on a descriptor
// of its own until the program ends or opens another file as its port, so that no second copy
// slips in between a close and the reopen that follows it (the setup's save, the password
// change). flock locks of one process's separate opens exclude each other as well, so only
// this descriptor locks.
struct SessionLock {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
};
SessionLock session_lock;

// Takes the session's lock on `name`, open as the file described by `status`, unless it holds
// it already; false when another copy holds it (errno says how).
bool LockForSession(const std::string& name, const struct stat& status) {
  if (session_lock.fd >= 0 && session_lock.device == status.st_dev &&
      session_lock.inode == status.st_ino)
    return true;
  // A duplicate of the channel's descriptor would share its open and lose the lock at its
  // close: the file is opened anew, for writing, which the channel's open just showed is
  // allowed, and must still be the same file.
  int lock_fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (lock_fd < 0) return false;
  struct stat locked {};
  int host_error = 0;
  if (::fstat(lock_fd, &locked) != 0) {
    host_error = errno;
  } else if (locked.st_dev != status.st_dev || locked.st_ino != status.st_ino) {
    host_error = EWOULDBLOCK;  // replaced meanwhile: another copy is at work on it
  } else if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    host_error = errno;
  }
  if (host_error != 0) {
    ::close(lock_fd);
    errno = host_error;
    return false;
  }
  if (session_lock.fd >= 0) ::close(session_lock.fd);
  session_lock = {lock_fd, status.st_dev, status.st_ino};
  return true;
}

// Raises the file error for `host_error` after closing `fd`.
[[noreturn]] void FailOpen(int fd, int host_error) {
  ::close(fd);
  RaiseFileError(FileStep::Create, host_error);
}

// Opens `name` for writing without cutting it, creating it where nothing is; `created` tells
// whether this open made the file. A dangling symbolic link creates the file it points at.
int OpenForWriting(const std::string& name, bool& created) {
  // O_NONBLOCK keeps a pipe put there meanwhile from holding the open.
  constexpr int Flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = ::open(name.c_str(), Flags | O_CREAT | O_EXCL, NewFileMode);
  created = fd >= 0;
  if (fd < 0 && errno == EEXIST) fd = ::open(name.c_str(), Flags);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(name.c_str(), Flags | O_CREAT, NewFileMode);
    created = fd >= 0;
  }
  return fd;
}

// Whether the file open on `fd` is the one `settings_file` names, links followed.
bool IsSettingsFile(int fd, const std::string& settings_file) {
  struct stat opened {};
  struct stat settings {};
  return !settings_file.empty() && ::fstat(fd, &opened) == 0 &&
         ::stat(settings_file.c_str(), &settings) == 0 && opened.st_dev == settings.st_dev &&
         opened.st_ino == settings.st_ino;
}

}  // namespace

std::unique_ptr<ModemChannel> OpenFileChannel(const std::string& name,
                                              const std::string& settings_file) {
  // A directory in the name that does not exist is 76, where the settings file (always in the
  // current directory) never meets one.
  std::filesystem::path directory = std::filesystem::path(name).parent_path();
  if (!directory.empty()) {
    struct stat status {};
    if (::stat(directory.c_str(), &status) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) RaiseError(ErrorNumber::PathNotFound);
      RaiseFileError(FileStep::Create, errno);
    }
    if (!S_ISDIR(status.st_mode)) RaiseError(ErrorNumber::PathNotFound);
  }
  CheckName(name);
  // Not emptied by the open: the file is cut only once it is known not to be the settings file,
  // and the lock shows that no other copy of the program is writing it.
  bool created = false;
  int fd = OpenForWriting(name, created);
  if (fd < 0) RaiseFileError(FileStep::Create, errno);
  if (created && ::fchmod(fd, NewFileMode) != 0) FailOpen(fd, errno);
  struct stat status {};
  if (::fstat(fd, &status) != 0) FailOpen(fd, errno);
  if (!S_ISREG(status.st_mode) || IsSettingsFile(fd, settings_file)) {
    ::close(fd);
    RaiseError(ErrorNumber::PathFileAccessError);
  }
  // Taken by another copy, it is EWOULDBLOCK, error 70.
  if (!LockForSession(name, status)) FailOpen(fd, errno);
  if (::ftruncate(fd, 0) != 0) FailOpen(fd, errno);
  return std::make_unique<FileChannel>(fd);
}

}  // namespace quennick
