#pragma once
// A temporary directory of its own that is the current directory while it lives; removed with
// everything in it (write bits given back first) when it goes.
#include <filesystem>
#include <string>
#include <string_view>

namespace quennick::testing {

class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "quennick");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Writes `bytes` to, or reads the bytes of, a file named relative to the directory.
  void WriteFile(const std::filesystem::path& name, std::string_view bytes) const;
  std::string ReadFile(const std::filesystem::path& name) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path old_directory_;
};

}  // namespace quennick::testing
