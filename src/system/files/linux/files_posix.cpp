/*
 * Implements durable file writing on POSIX calls. ReplaceAtomically chains WriteTemporary, which
 * writes, flushes and closes a file beside the target, with Commit, which renames it into place
 * and flushes the folder. Writes, file flushes, renames and the opens that create files pass
 * through small helpers that first ask the fault hook, a process-wide pointer shared by all
 * threads. Failures come back as the text of errno, so errno is read before another call can
 * change it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "files/files.h"

namespace ledgora::files {
namespace {

namespace fs = std::filesystem;

std::atomic<FaultHook> faultHook{nullptr};

int injected(Step step) {
  // Loaded once into a local, so removing the hook from another thread cannot turn it null between
  // the test and the call.
  FaultHook hook = faultHook.load(std::memory_order_acquire);
  return hook ? hook(step) : 0;
}

// An injected failure as the system would report it: -1 with errno set.
int failWith(int err) {
  errno = err;
  return -1;
}

int openFile(const char* path, int flags, mode_t mode) {
  if (int err = injected(Step::Open)) return failWith(err);
  return ::open(path, flags, mode);
}

int syncFile(int fd) {
  if (int err = injected(Step::Sync)) return failWith(err);
  return ::fsync(fd);
}

int renameFile(const char* from, const char* to) {
  if (int err = injected(Step::Rename)) return failWith(err);
  return ::rename(from, to);
}

Status writeAll(int fd, std::string_view bytes) {
  // The hook is asked once per call, not once per chunk. The error comes after half the bytes were
  // tried, so callers meet a partly written file.
  if (int err = injected(Step::Write)) {
    // A full disk often takes part of a write before it refuses the rest.
    (void)!::write(fd, bytes.data(), bytes.size() / 2);
    return Fail(ErrnoText(err));
  }
  size_t done = 0;
  // write may take fewer bytes than offered: of 10 bytes it may take 4, and the next round offers
  // the other 6. Empty input makes no system call and succeeds.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // A signal arrived before anything was written, so the same bytes are offered again.
      if (errno == EINTR) continue;
      return Fail(ErrnoText(errno));
    }
    done += static_cast<size_t>(n);
  }
  return Ok();
}

// Closes the descriptor and answers the first failure of the step and the close.
Status closing(int fd, Status step) {
  // The descriptor is closed even when the step failed, and the step's error wins because it came
  // first. A failed close counts too, since some file systems report a lost write only then.
  int closed = ::close(fd);
  int err = errno;
  if (!step) return step;
  if (closed != 0) return Fail(ErrnoText(err));
  return Ok();
}

}  // namespace

// Makes a rename inside the folder survive a power cut.
void SyncDir(const fs::path& dir) {
  // A bare file name has an empty parent path, which stands for the current folder.
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

Result<FreeSpace> FreeSpaceAt(const fs::path& dir) {
  struct statvfs st;
  if (::statvfs(dir.c_str(), &st) != 0) return Fail(ErrnoText(errno));
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
  // give 4,096,000 bytes. The cast comes first so the product is computed in 64 bits.
  FreeSpace free{.bytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize};
  if (st.f_files != 0) free.files = st.f_favail;
  return free;
}

std::string ErrnoText(int err) {
  return std::generic_category().message(err);
}

void SetFaultHook(FaultHook hook) {
  faultHook.store(hook, std::memory_order_release);
}

Status WriteAll(int fd, std::string_view bytes) {
  return writeAll(fd, bytes);
}

Status MakeDirs(const fs::path& dir, unsigned mode) {
  struct stat st;
  // stat follows symbolic links, so a link to a folder counts as a folder.
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok();
    return Fail(fmt::format("mkdir {}: {}", dir.string(), ErrnoText(ENOTDIR)));
  }
  auto parent = dir.parent_path();
  // "a/b" recurses to "a", whose parent is empty, and stops there. The root is its own parent,
  // which the second test catches.
  if (!parent.empty() && parent != dir) {
    if (auto made = MakeDirs(parent, mode); !made) return made;
  }
  if (::mkdir(dir.c_str(), static_cast<mode_t>(mode)) != 0) {
    int err = errno;
    // Someone else may have created it in between.
    if (err == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Ok();
    return Fail(fmt::format("mkdir {}: {}", dir.string(), ErrnoText(err)));
  }
  return Ok();
}

Status WriteFile(const fs::path& path, std::string_view bytes, unsigned mode) {
  // The mode, less the umask, applies only when the file is created; an existing one keeps its
  // permissions.
  int fd =
      openFile(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return Fail(ErrnoText(errno));
  return closing(fd, writeAll(fd, bytes));
}

Result<fs::path> WriteTemporary(const fs::path& path, std::string_view bytes, unsigned mode) {
  // Keeping the temporary in the same folder puts it on the same file system in the usual case,
  // which rename requires.
  fs::path temp = path.string() + ".tmp";
  int fd =
      openFile(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return Fail(ErrnoText(errno));
  auto written = writeAll(fd, bytes);
  // The contents must reach the disk before the rename does, or a power cut could leave the final
  // name on an empty or partial file.
  if (written && syncFile(fd) != 0) written = Fail(ErrnoText(errno));
  if (auto closed = closing(fd, written); !closed) {
    std::remove(temp.c_str());
    return tl::unexpected(closed.error());
  }
  return temp;
}

Status Commit(const fs::path& temp, const fs::path& path) {
  if (renameFile(temp.c_str(), path.c_str()) != 0) {
    // Saved first because remove may overwrite errno.
    int err = errno;
    std::remove(temp.c_str());
    return Fail(ErrnoText(err));
  }
  // The rename has already taken effect, so a folder that cannot be flushed does not turn the
  // result into a failure.
  SyncDir(path.parent_path());
  return Ok();
}

Status ReplaceAtomically(const fs::path& path, std::string_view bytes, unsigned mode) {
  auto temp = TRY(WriteTemporary(path, bytes, mode));
  return Commit(temp, path);
}

Status Rename(const fs::path& from, const fs::path& to) {
  if (renameFile(from.c_str(), to.c_str()) != 0) return Fail(ErrnoText(errno));
  return Ok();
}

Result<uint64_t> FileId(const fs::path& path) {
  struct stat st;
  // For a symbolic link this gives the number of its target.
  if (::stat(path.c_str(), &st) != 0) return Fail(ErrnoText(errno));
  return static_cast<uint64_t>(st.st_ino);
}

Result<File> File::Create(const fs::path& path, unsigned mode) {
  int fd = openFile(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                    static_cast<mode_t>(mode));
  if (fd < 0) return Fail(ErrnoText(errno));
  return File(fd);
}

Result<File> File::OpenRead(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(ErrnoText(errno));
  return File(fd);
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The file held so far is closed before the other is taken over, and any error from that close
    // is dropped.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  // A destructor cannot report a failed close, so a writer who needs to know calls Close first.
  if (fd_ >= 0) ::close(fd_);
}

Status File::Write(std::string_view bytes) {
  return writeAll(fd_, bytes);
}

// May return fewer bytes than asked for before the end, so callers loop until 0.
Result<size_t> File::Read(char* buffer, size_t size) {
  for (;;) {
    ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return Fail(ErrnoText(errno));
  }
}

Status File::Seek(uint64_t offset) {
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return Fail(ErrnoText(errno));
  return Ok();
}

Result<uint64_t> File::Tell() {
  // Moving by 0 from the current position reports it without changing it.
  off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return Fail(ErrnoText(errno));
  return static_cast<uint64_t>(at);
}

Result<uint64_t> File::Size() {
  struct stat st;
  // Asks the descriptor, so the read and write position stays where it was.
  if (::fstat(fd_, &st) != 0) return Fail(ErrnoText(errno));
  return static_cast<uint64_t>(st.st_size);
}

Status File::Sync() {
  if (syncFile(fd_) != 0) return Fail(ErrnoText(errno));
  return Ok();
}

Status File::Close() {
  if (fd_ < 0) return Ok();
  int fd = fd_;
  // Cleared before the close, so even after a failure the destructor will not close a number the
  // system may have given to another file. A second Close finds -1 and succeeds.
  fd_ = -1;
  if (::close(fd) != 0) return Fail(ErrnoText(errno));
  return Ok();
}

}  // namespace ledgora::files
