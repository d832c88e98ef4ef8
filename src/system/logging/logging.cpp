#include "logging/logging.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "files/files.h"

namespace ledgora::logging {
namespace {

using std::chrono::system_clock;

// Length of the UTF-8 sequence at s[i] with its code point, or 0 when invalid.
size_t decode(std::string_view s, size_t i, char32_t& cp) {
  auto b = static_cast<unsigned char>(s[i]);
  size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  cp = len == 1 ? b : b & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Anything that could end the value early, blur where it ends, or not print
// as itself is quoted.
bool needsQuoting(std::string_view s) {
  if (s.empty()) return true;
  for (size_t i = 0; i < s.size();) {
    char32_t c;
    size_t len = decode(s, i, c);
    if (len == 0) return true;
    if (c <= 0x20 || c == '=' || c == '"' || c == 0x7F) return true;
    if ((c >= 0x80 && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
        c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF)
      return true;
    i += len;
  }
  return false;
}

void appendValue(std::string& out, std::string_view s) {
  if (needsQuoting(s)) {
    out += text::Quote(s);
  } else {
    out += s;
  }
}

std::string_view levelName(Level level) {
  switch (level) {
    case Level::Info:
      return "INFO";
    case Level::Warn:
      return "WARN";
    case Level::Error:
      return "ERROR";
  }
  return "INFO";
}

void appendTime(std::string& out, system_clock::time_point when) {
  auto secs = std::chrono::floor<std::chrono::seconds>(when);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when - secs).count();
  std::time_t tt = system_clock::to_time_t(secs);
  std::tm tm{};
  ::localtime_r(&tt, &tm);
  fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}",
                 tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                 ms);
  long offset = tm.tm_gmtoff;
  if (offset == 0) {
    out += 'Z';
    return;
  }
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  fmt::format_to(std::back_inserter(out), "{}{:02}:{:02}", sign, offset / 3600,
                 (offset % 3600) / 60);
}

// Standard error may be a pipe nobody reads any more; that must not end the
// process through SIGPIPE, so the signal is held back for this write and a
// signal it raised is consumed.
void writeStderr(std::string_view line) {
  sigset_t pipeSet, oldMask, pending;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  sigemptyset(&pending);
  sigpending(&pending);
  bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipeSet, &oldMask);
  bool broken = false;
  while (!line.empty()) {
    ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      broken = errno == EPIPE;
      break;
    }
    line.remove_prefix(static_cast<size_t>(n));
  }
  if (broken && !alreadyPending) {
    struct timespec zero {};
    while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
}

struct Logger {
  std::mutex mu;
  std::shared_ptr<RotatingFile> file;
};

// Never destroyed, so threads still logging during exit find it intact.
Logger& global() {
  static Logger* logger = new Logger;
  return *logger;
}

}  // namespace

std::string FormatRecord(system_clock::time_point when, Level level, std::string_view msg,
                         std::initializer_list<Attr> attrs) {
  std::string out = "time=";
  appendTime(out, when);
  out += " level=";
  out += levelName(level);
  out += " msg=";
  appendValue(out, msg);
  for (const Attr& a : attrs) {
    out += ' ';
    appendValue(out, a.key);
    out += '=';
    appendValue(out, a.value);
  }
  return out;
}

void Log(Level level, std::string_view msg, std::initializer_list<Attr> attrs) {
  Logger& g = global();
  std::lock_guard lock(g.mu);
  // Formatted under the lock so lines appear in the order of their times.
  std::string line = FormatRecord(system_clock::now(), level, msg, attrs);
  line += '\n';
  // The record still reaches standard error when the file cannot take it.
  if (g.file) (void)g.file->Write(line);
  writeStderr(line);
}

Result<Handle> Setup(const std::filesystem::path& dataDir) {
  auto logsDir = dataDir / "logs";
  if (auto made = files::MakeDirs(logsDir, 0700); !made) return tl::unexpected(made.error());
  auto path = logsDir / "ledgora.log";
  auto file = std::make_shared<RotatingFile>(path, RotatingFile::Options{});

  std::shared_ptr<RotatingFile> previous;
  {
    Logger& g = global();
    std::lock_guard lock(g.mu);
    previous = std::exchange(g.file, file);
  }
  if (previous) previous->Close();

  auto close = [file] {
    Logger& g = global();
    std::lock_guard lock(g.mu);
    if (g.file == file) g.file.reset();
    file->Close();
  };
  return Handle{path, close};
}

}  // namespace ledgora::logging
