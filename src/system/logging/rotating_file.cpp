#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "files/files.h"
#include "logging/logging.h"

namespace ledgora::logging {
namespace {

using files::ErrnoText;
using std::chrono::system_clock;

constexpr size_t kStampLen = 23;  // YYYY-MM-DDTHH-MM-SS.mmm

std::string stamp(system_clock::time_point t) {
  auto secs = std::chrono::floor<std::chrono::seconds>(t);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - secs).count();
  std::time_t tt = system_clock::to_time_t(secs);
  std::tm tm{};
  ::gmtime_r(&tt, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}-{:02}-{:02}.{:03}", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
}

// Reads exactly n digits at s[pos].
bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  out = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

bool parseStamp(std::string_view s, system_clock::time_point& out) {
  if (s.size() != kStampLen || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != '-' ||
      s[16] != '-' || s[19] != '.')
    return false;
  int year, mon, day, hour, min, sec, ms;
  if (!digits(s, 0, 4, year) || !digits(s, 5, 2, mon) || !digits(s, 8, 2, day) ||
      !digits(s, 11, 2, hour) || !digits(s, 14, 2, min) || !digits(s, 17, 2, sec) ||
      !digits(s, 20, 3, ms))
    return false;
  if (mon < 1 || mon > 12 || day < 1 || day > 31 || hour > 23 || min > 59 || sec > 60) return false;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = mon - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = min;
  tm.tm_sec = sec;
  out = system_clock::from_time_t(::timegm(&tm)) + std::chrono::milliseconds(ms);
  return true;
}

struct Backup {
  std::filesystem::path path;
  system_clock::time_point time;
};

}  // namespace

struct RotatingFile::State {
  std::filesystem::path path;
  Options options;
  Clock clock;
  std::mutex mu;
  int fd = -1;
  uint64_t size = 0;

  std::string stem() const { return path.stem().string(); }
  std::string ext() const { return path.extension().string(); }

  std::filesystem::path backupPath(system_clock::time_point t) const {
    return path.parent_path() / (stem() + "-" + stamp(t) + ext());
  }

  std::vector<Backup> backups() const {
    std::vector<Backup> found;
    std::error_code ec;
    auto dir = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    std::string prefix = stem() + "-";
    std::string suffix = ext();
    for (auto it = std::filesystem::directory_iterator(dir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (name.size() != prefix.size() + kStampLen + suffix.size()) continue;
      if (name.compare(0, prefix.size(), prefix) != 0) continue;
      if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
      system_clock::time_point t;
      if (!parseStamp(std::string_view(name).substr(prefix.size(), kStampLen), t)) continue;
      found.push_back({it->path(), t});
    }
    return found;
  }

  // Drops rotated files beyond the newest maxBackups and those past maxAge,
  // judged by the time in their names so copying the folder keeps ages.
  void prune(system_clock::time_point now) {
    auto found = backups();
    std::sort(found.begin(), found.end(), [](const Backup& a, const Backup& b) {
      return a.time != b.time ? a.time > b.time : a.path > b.path;
    });
    std::error_code ec;
    for (size_t i = 0; i < found.size(); ++i) {
      bool tooMany = options.maxBackups > 0 && i >= static_cast<size_t>(options.maxBackups);
      bool tooOld = options.maxAge.count() > 0 && found[i].time < now - options.maxAge;
      if (tooMany || tooOld) std::filesystem::remove(found[i].path, ec);
    }
  }

  Status open(int flags) {
    if (auto made = files::MakeDirs(path.parent_path().empty() ? "." : path.parent_path(), 0700);
        !made)
      return made;
    int f = ::open(path.c_str(), flags | O_WRONLY | O_APPEND | O_CLOEXEC, 0600);
    if (f < 0) return Fail(fmt::format("open log file {}: {}", path.string(), ErrnoText(errno)));
    // With standard error closed the file could land on descriptor 2 and
    // receive every record twice.
    if (f <= STDERR_FILENO) {
      int moved = ::fcntl(f, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
      ::close(f);
      if (moved < 0)
        return Fail(fmt::format("open log file {}: {}", path.string(), ErrnoText(errno)));
      f = moved;
    }
    struct stat st;
    if (::fstat(f, &st) != 0) {
      int err = errno;
      ::close(f);
      return Fail(fmt::format("open log file {}: {}", path.string(), ErrnoText(err)));
    }
    fd = f;
    size = static_cast<uint64_t>(st.st_size);
    return Ok();
  }

  void closeFile() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    size = 0;
  }

  Status rotate() {
    closeFile();
    auto now = clock();
    if (::access(path.c_str(), F_OK) == 0) {
      // Two rotations in one millisecond would otherwise share a name and
      // the second would overwrite the first.
      auto t = now;
      std::error_code ec;
      while (std::filesystem::exists(backupPath(t), ec)) t += std::chrono::milliseconds(1);
      auto target = backupPath(t);
      if (auto renamed = files::Rename(path, target); !renamed)
        return Fail(fmt::format("rotate log file {}: {}", path.string(), renamed.error().message));
    }
    if (auto opened = open(O_CREAT | O_TRUNC); !opened) return opened;
    prune(now);
    return Ok();
  }

  bool wouldOverflow(size_t n) const { return size > 0 && size + n > options.maxBytes; }

  Status openExistingOrNew(size_t n) {
    prune(clock());
    if (auto opened = open(O_CREAT); !opened) return opened;
    if (wouldOverflow(n)) return rotate();
    return Ok();
  }
};

RotatingFile::RotatingFile(std::filesystem::path path, Options options, Clock clock)
    : state_(new State{std::move(path), options,
                       clock ? std::move(clock) : Clock([] { return system_clock::now(); })}) {}

RotatingFile::~RotatingFile() {
  Close();
  delete state_;
}

Status RotatingFile::Write(std::string_view bytes) {
  std::lock_guard lock(state_->mu);
  State& s = *state_;
  if (s.fd < 0) {
    if (auto opened = s.openExistingOrNew(bytes.size()); !opened) return opened;
  } else if (s.wouldOverflow(bytes.size())) {
    if (auto rotated = s.rotate(); !rotated) return rotated;
  }
  // A record larger than maxBytes still goes out whole, alone in its file.
  if (auto written = files::WriteAll(s.fd, bytes); !written) {
    // Cut off what part of the record got out, so the next record does not
    // run on from half a line.
    (void)!::ftruncate(s.fd, static_cast<off_t>(s.size));
    return Fail(fmt::format("write log file {}: {}", s.path.string(), written.error().message));
  }
  s.size += bytes.size();
  return Ok();
}

void RotatingFile::Close() {
  std::lock_guard lock(state_->mu);
  state_->closeFile();
}

}  // namespace ledgora::logging
