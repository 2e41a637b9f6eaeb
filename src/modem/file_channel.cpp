// ModemPort on a disk file, opened, written and closed exactly as the settings file is (see
// settings/file_writer.h), with the output gathered in blocks of 512 bytes.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "control/errors.h"
#include "modem/private/modem_channel.h"
#include "files/file_errors.h"
#include "files/file_writer.h"

namespace quennick {
namespace {

constexpr std::size_t BlockBytes = 512;
constexpr int PathNotFound = 76;

class FileChannel : public ModemChannel {
 public:
  explicit FileChannel(std::unique_ptr<FileWriter> file) : file_(std::move(file)) {
    buffer_.reserve(BlockBytes);
  }

  void Send(std::string_view bytes) override {
    while (!bytes.empty()) {
      std::size_t take = std::min(bytes.size(), BlockBytes - buffer_.size());
      buffer_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      if (buffer_.size() == BlockBytes) Flush();
    }
  }

  std::string_view LineEnd() const override { return "\r\n"; }

  void Close() override {
    Flush();
    file_->Close();
  }

 private:
  void Flush() {
    file_->Write(buffer_);
    buffer_.clear();
  }

  std::unique_ptr<FileWriter> file_;
  std::string buffer_;
};

}  // namespace

std::unique_ptr<ModemChannel> OpenFileChannel(const std::string& name) {
  // A directory in the name that does not exist is 76, where the settings file (always in the
  // current directory) never meets one.
  std::filesystem::path directory = std::filesystem::path(name).parent_path();
  if (!directory.empty()) {
    struct stat status {};
    if (::stat(directory.c_str(), &status) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) RaiseError(PathNotFound);
      RaiseFileError(FileStep::Create, errno);
    }
    if (!S_ISDIR(status.st_mode)) RaiseError(PathNotFound);
  }
  return std::make_unique<FileChannel>(FileWriter::Open(name));
}

}  // namespace quennick
