#pragma once
// Every place the program creates folders or writes files that must not be
// seen half-written goes through here, so a port or a fault-injection seam
// touches one file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ledgora::files {

// Creates the folder and any missing parents, each new one with `mode`; a
// folder already there is fine, anything else in its place is an error.
Status MakeDirs(const std::filesystem::path& dir, unsigned mode);

// Writes the bytes to the path, created (with `mode`) or truncated.
Status WriteFile(const std::filesystem::path& path, std::string_view bytes, unsigned mode);

// Writes the bytes beside the path under a temporary name (the path plus
// ".tmp"), with `mode`, and flushes them to the disk; answers that name.
Result<std::filesystem::path> WriteTemporary(const std::filesystem::path& path,
                                             std::string_view bytes, unsigned mode);

// Renames the temporary over the path and flushes the folder; on failure the
// temporary is removed.
Status Commit(const std::filesystem::path& temp, const std::filesystem::path& path);

// Both steps: the path holds either the old bytes or the new ones.
Status ReplaceAtomically(const std::filesystem::path& path, std::string_view bytes, unsigned mode);

Status Rename(const std::filesystem::path& from, const std::filesystem::path& to);

// A number telling this file or folder apart from every other on its disk
// (the inode): a rename keeps it, a copy gets another.
Result<uint64_t> FileId(const std::filesystem::path& path);

// Writes every byte to an open descriptor, going on after short writes.
Status WriteAll(int fd, std::string_view bytes);

// An open file for streaming work too large to hold in memory (archives,
// database copies). Closes itself if the owner did not.
class File {
 public:
  // Created (with `mode`) or truncated, for writing and reading back. A
  // symbolic link in its place is refused rather than followed.
  static Result<File> Create(const std::filesystem::path& path, unsigned mode);
  static Result<File> OpenRead(const std::filesystem::path& path);

  File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  Status Write(std::string_view bytes);
  // Bytes read; 0 at the end.
  Result<size_t> Read(char* buffer, size_t size);
  Status Seek(uint64_t offset);
  Result<uint64_t> Tell();
  Result<uint64_t> Size();
  // Flushes the contents to the disk.
  Status Sync();
  Status Close();

 private:
  explicit File(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Flushes a folder's entries (a rename into it) to the disk; best effort.
void SyncDir(const std::filesystem::path& dir);

// What the file system holding a folder can still take.
struct FreeSpace {
  uint64_t bytes = 0;
  // New files; absent where the file system sets no limit on their number.
  std::optional<uint64_t> files;
};
Result<FreeSpace> FreeSpaceAt(const std::filesystem::path& dir);

// The text of a system error number, as the rest of the program words it.
std::string ErrnoText(int err);

// Test seam: the steps of a durable write a test can make fail.
enum class Step { Open, Write, Sync, Rename };
// Answers a system error number to fail the step with, or 0 to let it run.
// Called from any thread that writes.
using FaultHook = int (*)(Step step);
// Installs the hook for the whole process; nullptr removes it. Unset, each
// step pays one atomic load.
void SetFaultHook(FaultHook hook);

}  // namespace ledgora::files
