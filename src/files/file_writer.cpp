#include "files/file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "control/errors.h"
#include "files/file_errors.h"

namespace quennick {
namespace {

namespace fs = std::filesystem;

constexpr mode_t NewFileMode = 0600;  // it holds the account number and the security code
constexpr int LinkHopsAllowed = 40;   // as many as the kernel follows before ELOOP

// The file `path` stands for: symbolic links followed, to the name the last one points at even
// when nothing is there yet.
fs::path FollowLinks(fs::path path) {
  for (int hop = 0; hop < LinkHopsAllowed; ++hop) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    std::error_code error;
    fs::path link = fs::read_symlink(path, error);
    if (error) RaiseFileError(FileStep::Create, error.value());
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  RaiseFileError(FileStep::Create, ELOOP);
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

// Removes what a killed save left at `path`; false when something else stands there.
bool RemoveLeftover(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT;
  if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) return false;
  return ::unlink(path.c_str()) == 0;
}

// A file open for writing: the descriptor, NAME.new while it is written beside (empty in
// place), and the mode it gets once its data is on the disk.
struct OpenFile {
  int fd = -1;
  fs::path temporary;
  mode_t final_mode = NewFileMode;
};

// NAME.new, or no descriptor when the directory refuses it or the old owner and group cannot be
// given to it; the file is then written in place.
OpenFile OpenBeside(const fs::path& target, const struct stat* old) {
  OpenFile file;
  fs::path temporary = target;
  temporary += ".new";
  if (!RemoveLeftover(temporary)) return file;
  int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, NewFileMode);
  if (fd < 0) return file;
  if (old != nullptr) {
    struct stat now {};
    bool same_owner =
        ::fstat(fd, &now) == 0 && now.st_uid == old->st_uid && now.st_gid == old->st_gid;
    if (!same_owner && ::fchown(fd, old->st_uid, old->st_gid) != 0) {
      ::close(fd);
      ::unlink(temporary.c_str());
      return file;
    }
    file.final_mode = old->st_mode & 07777;
  }
  file.fd = fd;
  file.temporary = std::move(temporary);
  return file;
}

// The old file opened without cutting it, or a new one created where none is.
OpenFile OpenInPlace(const fs::path& target, const struct stat* old) {
  int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (old == nullptr) flags |= O_CREAT | O_EXCL;
  int fd = ::open(target.c_str(), flags, NewFileMode);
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
    if (replaced) RaiseError(75);
    RaiseFileError(FileStep::Create, host_error);
  }
  OpenFile file;
  file.fd = fd;
  file.final_mode = now.st_mode & 07777;
  return file;
}

}  // namespace

FileWriter::FileWriter(int fd, fs::path target, fs::path temporary, mode_t final_mode)
    : fd_(fd),
      target_(std::move(target)),
      temporary_(std::move(temporary)),
      final_mode_(final_mode) {}

FileWriter::~FileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

std::unique_ptr<FileWriter> FileWriter::Open(const std::string& name) {
  fs::path target = FollowLinks(name);
  struct stat old {};
  bool exists = ::lstat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) RaiseFileError(FileStep::Create, errno);
  // Opening a device can act on it (a serial port raises DTR), so the name is judged first.
  if (exists && (!S_ISREG(old.st_mode) || !MayWrite(target, old))) RaiseError(75);
  const struct stat* existing = exists ? &old : nullptr;
  OpenFile file;
  if (!exists || RenameKeeps(old)) file = OpenBeside(target, existing);
  if (file.fd < 0) file = OpenInPlace(target, existing);
  return std::unique_ptr<FileWriter>(
      new FileWriter(file.fd, std::move(target), std::move(file.temporary), file.final_mode));
}

void FileWriter::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t count = ::write(fd_, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      RaiseFileError(FileStep::Write, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
    written_bytes_ += count;
  }
}

void FileWriter::Close() {
  if (failed_) return;
  bool beside = !temporary_.empty();
  if (!beside && ::ftruncate(fd_, written_bytes_) != 0) RaiseFileError(FileStep::Write, errno);
  if (::fsync(fd_) != 0) RaiseFileError(FileStep::Write, errno);
  if (beside) {
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
      RaiseFileError(FileStep::Replace, errno);
    }
    temporary_.clear();
    // Widened only now: until the rename the new file is its owner's alone, so a save killed
    // at any moment leaves no copy that others may read.
    if (final_mode_ != NewFileMode && ::fchmod(fd_, final_mode_) != 0) {
      RaiseFileError(FileStep::Replace, errno);
    }
  }
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) RaiseFileError(FileStep::Write, errno);
  if (beside) SyncDirectory();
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
