#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace ledgora::testing {

// A fresh directory under the system temp folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

 private:
  std::filesystem::path path_;
};

// The names of the entries of a directory, sorted; none when it is missing.
std::vector<std::string> FileNames(const std::filesystem::path& dir);

}  // namespace ledgora::testing
