#include "files/file_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "control/errors.h"
#include "files/file_errors.h"

namespace quennick {
namespace {

namespace fs = std::filesystem;

constexpr mode_t NewFileMode = 0600;  // it holds the account number and the security code
constexpr int LinkHopsAllowed = 40;   // as many as the kernel follows before ELOOP

constexpr int SaveTries = 8;  // a save that keeps losing its locked file is told 70

// The file `path` stands for: symbolic links followed, to the name the last one points at even
// when nothing is there yet; no path, and the host's error, when the links cannot be followed.
std::optional<fs::path> FollowLinks(fs::path path, int& host_error) {
  for (int hop = 0; hop < LinkHopsAllowed; ++hop) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    std::error_code error;
    fs::path link = fs::read_symlink(path, error);
    if (error) {
      host_error = error.value();
      return std::nullopt;
    }
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  host_error = ELOOP;
  return std::nullopt;
}

// A name no user gives a file of their own, so that only what a save left is ever taken for a
// leftover and removed.
fs::path TemporaryFor(const fs::path& target) {
  fs::path temporary = target;
  temporary += ".quennick-save";
  return temporary;
}

bool SameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Whether the name `path` still stands for the file open on `fd`.
bool StillNamed(int fd, const fs::path& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && SameFile(opened, named);
}

// A regular file opened without acting on it or cutting it, for its lock alone: for reading,
// or for writing where its mode lets its owner only write.
int OpenForLock(const fs::path& path) {
  constexpr int Flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
  int fd = ::open(path.c_str(), O_RDONLY | Flags);
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | Flags);
  return fd;
}

// Whether the existing file may be written, raising the host's answer when access() refuses.
// The mode bits are judged as well: root passes access() on a read-only file.
bool MayWrite(const fs::path& path, const struct stat& old) {
  if ((old.st_mode & 0222) == 0) return false;
  if (old.st_uid == ::geteuid() && (old.st_mode & S_IWUSR) == 0) return false;
  if (::access(path.c_str(), W_OK) != 0) RaiseFileError(FileStep::Create, errno);
  return true;
}

// A new file put in the old one's place keeps what the user has only when the old one has no
// other name and an owner the new one can take. The group is tried when the new file exists.
bool RenameKeeps(const struct stat& old) {
  return old.st_nlink == 1 && (::geteuid() == 0 || old.st_uid == ::geteuid());
}

// What stands at the temporary name.
enum class Leftover {
  None,     // nothing, or what a killed save left, now removed
  Writing,  // the file another copy's save is writing, which holds its lock
  Foreign,  // something else: a link, a directory, another user's file
};

// Every save holds an flock on its temporary file from its creation until it is renamed or
// removed. So one whose lock can be had is what a killed save left, and it is removed under the
// lock, once it is sure the name still stands for the file locked.
Leftover RemoveLeftover(const fs::path& path) {
  for (int tries = 0; tries < SaveTries; ++tries) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
      return errno == ENOENT ? Leftover::None : Leftover::Foreign;
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) return Leftover::Foreign;
    int fd = OpenForLock(path);
    if (fd < 0) {
      if (errno == ENOENT) continue;
      return Leftover::Foreign;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      bool writing = errno == EWOULDBLOCK;
      ::close(fd);
      return writing ? Leftover::Writing : Leftover::Foreign;
    }
    // Another remover may have taken it meanwhile, and a save put its own in its place.
    bool removed = StillNamed(fd, path) && ::unlink(path.c_str()) == 0;
    ::close(fd);
    if (removed) return Leftover::None;
  }
  return Leftover::Writing;
}

// The names of the extended attributes of `path` (or of the file open on `fd` when it is not
// negative); empty and false when the host will not list them.
bool AttributeNames(const fs::path& path, int fd, std::vector<std::string>& names) {
  names.clear();
  for (int tries = 0; tries < SaveTries; ++tries) {
    ssize_t size = fd >= 0 ? ::flistxattr(fd, nullptr, 0) : ::llistxattr(path.c_str(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP;  // a file system without them has none to carry
    std::vector<char> list(static_cast<std::size_t>(size));
    size = fd >= 0 ? ::flistxattr(fd, list.data(), list.size())
                   : ::llistxattr(path.c_str(), list.data(), list.size());
    if (size < 0 && errno == ERANGE) continue;
    if (size < 0) return false;
    for (const char* name = list.data(); name < list.data() + size; name += std::strlen(name) + 1) {
      names.emplace_back(name);
    }
    return true;
  }
  return false;
}

// Gives the file open on `fd` exactly the extended attributes of `old_path`, the ACL
// (system.posix_acl_access) among them, so that a rename keeps who may read it. The security
// labels that the system itself gives a new file are left to it. False when any of it fails.
bool CopyAttributes(const fs::path& old_path, int fd) {
  std::vector<std::string> old_names;
  std::vector<std::string> new_names;
  if (!AttributeNames(old_path, -1, old_names) || !AttributeNames(old_path, fd, new_names)) {
    return false;
  }
  for (const std::string& name : old_names) {
    ssize_t size = ::lgetxattr(old_path.c_str(), name.c_str(), nullptr, 0);
    if (size < 0) return false;
    std::vector<char> value(static_cast<std::size_t>(size));
    size = ::lgetxattr(old_path.c_str(), name.c_str(), value.data(), value.size());
    if (size < 0 ||
        ::fsetxattr(fd, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0) {
      return false;
    }
  }
  for (const std::string& name : new_names) {
    bool inherited = std::find(old_names.begin(), old_names.end(), name) == old_names.end();
    if (inherited && !name.starts_with("security.") && ::fremovexattr(fd, name.c_str()) != 0) {
      return false;
    }
  }
  return true;
}

// A file open for writing: the descriptor, the temporary name while it is written beside (empty
// in place), the mode it gets once its data is on the disk, and in place its old size.
struct OpenFile {
  int fd = -1;
  fs::path temporary;
  mode_t final_mode = NewFileMode;
  off_t old_size = 0;
};

// The temporary file, created and locked, for its owner's eyes only whatever the umask; or no
// descriptor when the directory refuses it, or the old owner, group and extended attributes cannot
// be given to it: the file is then written in place. Error 70 when another copy's save is writing
// it.
OpenFile OpenBeside(const fs::path& target, const struct stat* old) {
  OpenFile file;
  fs::path temporary = TemporaryFor(target);
  for (int tries = 0; tries < SaveTries; ++tries) {
    Leftover leftover = RemoveLeftover(temporary);
    if (leftover == Leftover::Writing) RaiseError(ErrorNumber::PermissionDenied);
    if (leftover == Leftover::Foreign) return file;
    int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, NewFileMode);
    if (fd < 0 && errno == EEXIST) RaiseError(ErrorNumber::PermissionDenied);
    if (fd < 0) return file;
    // Only a remover can hold the lock of a file this new, and only while it removes it.
    if (::flock(fd, LOCK_EX) != 0 || !StillNamed(fd, temporary)) {
      ::close(fd);
      continue;
    }
    bool kept = ::fchmod(fd, NewFileMode) == 0;
    if (kept && old != nullptr) {
      struct stat now {};
      bool same_owner =
          ::fstat(fd, &now) == 0 && now.st_uid == old->st_uid && now.st_gid == old->st_gid;
      kept = (same_owner || ::fchown(fd, old->st_uid, old->st_gid) == 0) &&
             CopyAttributes(target, fd) &&
             // The ACL brought its mode along: private again until the data is whole.
             ::fchmod(fd, NewFileMode) == 0;
      file.final_mode = old->st_mode & 07777;
    }
    if (!kept) {
      ::unlink(temporary.c_str());
      ::close(fd);
      return {};
    }
    file.fd = fd;
    file.temporary = std::move(temporary);
    return file;
  }
  RaiseError(ErrorNumber::PermissionDenied);
}

// The old file opened and locked for the whole save, so that no two copies save at once, in
// place or beside; -1 once the name no longer stands for the file locked (another save put its
// file there meanwhile). Error 70 while another copy's save holds it.
int LockOld(const fs::path& target) {
  int fd = OpenForLock(target);
  if (fd < 0) RaiseFileError(FileStep::Create, errno);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int host_error = errno;
    ::close(fd);
    if (host_error == EWOULDBLOCK) RaiseError(ErrorNumber::PermissionDenied);
    RaiseFileError(FileStep::Create, host_error);
  }
  if (StillNamed(fd, target)) return fd;
  ::close(fd);
  return -1;
}

// The old file opened without cutting it, or a new one created where none is. Opened for
// reading too where its mode allows, so that a failed write can put the old bytes back.
OpenFile OpenInPlace(const fs::path& target, const struct stat* old) {
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (old == nullptr) flags |= O_CREAT | O_EXCL;
  int fd = ::open(target.c_str(), O_RDWR | flags, NewFileMode);
  if (fd < 0 && errno == EACCES) fd = ::open(target.c_str(), O_WRONLY | flags, NewFileMode);
  if (fd < 0) RaiseFileError(FileStep::Create, errno);
  struct stat now {};
  int host_error = 0;
  if (::fstat(fd, &now) != 0 || (old == nullptr && ::fchmod(fd, NewFileMode) != 0)) {
    host_error = errno;
  }
  // Something else put in its place between the look and the open.
  bool replaced = host_error == 0 &&
                  (!S_ISREG(now.st_mode) ||
                   (old != nullptr && (now.st_dev != old->st_dev || now.st_ino != old->st_ino)));
  if (host_error != 0 || replaced) {
    ::close(fd);
    if (replaced) RaiseError(ErrorNumber::PathFileAccessError);
    RaiseFileError(FileStep::Create, host_error);
  }
  OpenFile file;
  file.fd = fd;
  file.final_mode = now.st_mode & 07777;
  file.old_size = now.st_size;
  return file;
}

// Closes a descriptor when it goes, unless it is handed on.
struct HeldFd {
  int fd = -1;
  ~HeldFd() {
    if (fd >= 0) ::close(fd);
  }
  int Release() { return std::exchange(fd, -1); }
};

}  // namespace

void RemoveLeftoverSave(const std::string& name) {
  int host_error = 0;
  std::optional<fs::path> target = FollowLinks(name, host_error);
  if (target) RemoveLeftover(TemporaryFor(*target));
}

FileWriter::FileWriter(int fd, int lock_fd, fs::path target, fs::path temporary, mode_t final_mode,
                       off_t old_size)
    : fd_(fd),
      lock_fd_(lock_fd),
      target_(std::move(target)),
      temporary_(std::move(temporary)),
      final_mode_(final_mode),
      old_size_(old_size) {}

FileWriter::~FileWriter() {
  // Removed while its lock is still held, so that the name is never another save's by then.
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  // The old record: the account number and the security code.
  explicit_bzero(old_bytes_.data(), old_bytes_.size());
  if (fd_ >= 0) ::close(fd_);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

std::unique_ptr<FileWriter> FileWriter::Open(const std::string& name) {
  int host_error = 0;
  std::optional<fs::path> followed = FollowLinks(name, host_error);
  if (!followed) RaiseFileError(FileStep::Create, host_error);
  fs::path target = std::move(*followed);
  for (int tries = 0; tries < SaveTries; ++tries) {
    struct stat old {};
    bool exists = ::lstat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) RaiseFileError(FileStep::Create, errno);
    // Opening a device can act on it (a serial port raises DTR), so the name is judged first.
    if (exists && (!S_ISREG(old.st_mode) || !MayWrite(target, old)))
      RaiseError(ErrorNumber::PathFileAccessError);
    HeldFd lock;
    if (exists) {
      lock.fd = LockOld(target);
      if (lock.fd < 0) continue;
      if (::fstat(lock.fd, &old) != 0) RaiseFileError(FileStep::Create, errno);
    }
    const struct stat* existing = exists ? &old : nullptr;
    OpenFile file;
    if (!exists || RenameKeeps(old)) file = OpenBeside(target, existing);
    if (file.fd < 0) file = OpenInPlace(target, existing);
    return std::unique_ptr<FileWriter>(new FileWriter(file.fd, lock.Release(), std::move(target),
                                                      std::move(file.temporary), file.final_mode,
                                                      file.old_size));
  }
  RaiseError(ErrorNumber::PermissionDenied);
}

void FileWriter::Write(std::string_view bytes) {
  if (failed_ || bytes.empty()) return;
  if (temporary_.empty()) PrepareInPlace(bytes.size());
  while (!bytes.empty()) {
    ssize_t count = ::write(fd_, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      int host_error = errno;
      failed_ = true;
      if (temporary_.empty()) PutOldBytesBack();
      RaiseFileError(FileStep::Write, host_error);
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
    written_bytes_ += count;
  }
}

// Over the old record, a write that stops half way would leave part of the new one over it.
// So the blocks are reserved first, which fails on a full disk (or quota) before a byte is
// written, and the old bytes about to be overwritten are kept, so that a write that fails all
// the same (past the file-size limit, a failing drive) can put them back. A file system
// without reservations leaves that to the kept bytes alone.
void FileWriter::PrepareInPlace(std::size_t size) {
  const off_t length = static_cast<off_t>(size);
  int result;
  do {
    result = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, written_bytes_, length);
  } while (result != 0 && errno == EINTR);
  if (result != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
    failed_ = true;
    RaiseFileError(FileStep::Write, errno);
  }
  const off_t end = std::min(old_size_, written_bytes_ + length);
  if (end <= written_bytes_) return;
  std::size_t kept = old_bytes_.size();
  old_bytes_.resize(kept + static_cast<std::size_t>(end - written_bytes_));
  while (kept < old_bytes_.size()) {
    ssize_t count =
        ::pread(fd_, old_bytes_.data() + kept, old_bytes_.size() - kept, static_cast<off_t>(kept));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      // Opened for writing only, or unreadable: nothing to put back beyond the reservation.
      explicit_bzero(old_bytes_.data(), old_bytes_.size());
      old_bytes_.clear();
      unrestorable_ = true;
      return;
    }
    kept += static_cast<std::size_t>(count);
  }
}

// The old bytes over what was written, and the old length: as far as the host lets it, the
// file is as it was before the save.
void FileWriter::PutOldBytesBack() {
  if (unrestorable_) return;
  std::string_view old = old_bytes_;
  off_t at = 0;
  while (!old.empty()) {
    ssize_t count = ::pwrite(fd_, old.data(), old.size(), at);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    old.remove_prefix(static_cast<std::size_t>(count));
    at += count;
  }
  if (written_bytes_ > old_size_) {
    while (::ftruncate(fd_, old_size_) != 0 && errno == EINTR) {
    }
  }
}

void FileWriter::Close() {
  if (failed_) return;
  bool beside = !temporary_.empty();
  if (!beside && ::ftruncate(fd_, written_bytes_) != 0) RaiseFileError(FileStep::Write, errno);
  if (::fsync(fd_) != 0) RaiseFileError(FileStep::Write, errno);
  if (beside) {
    // The old file's mode, given once the data is whole and before the rename: a save killed at
    // any moment leaves BANK.DAT with its mode, and a leftover no wider than BANK.DAT was.
    if (::fchmod(fd_, final_mode_) != 0) RaiseFileError(FileStep::Replace, errno);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
      RaiseFileError(FileStep::Replace, errno);
    }
    temporary_.clear();
  }
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) RaiseFileError(FileStep::Write, errno);
  if (beside) SyncDirectory();
  if (lock_fd_ >= 0) ::close(std::exchange(lock_fd_, -1));
}

// Makes the rename itself durable. A directory that cannot be opened for reading, or a file
// system that cannot flush directories, leaves it to the system.
void FileWriter::SyncDirectory() const {
  fs::path directory = target_.parent_path();
  if (directory.empty()) directory = ".";
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  int result = ::fsync(fd);
  int host_error = errno;
  ::close(fd);
  if (result != 0 && host_error != EINVAL) RaiseFileError(FileStep::Write, host_error);
}

}  // namespace quennick
