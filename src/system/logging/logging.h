#pragma once
// The process-wide logger: one logfmt line per record, to the rotating log
// file first and then to standard error.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ledgora::logging {

enum class Level { Info, Warn, Error };

// One key=value attribute; values are kept as the text they print as.
struct Attr {
  Attr(std::string_view k, std::string_view v) : key(k), value(v) {}
  Attr(std::string_view k, const std::string& v) : key(k), value(v) {}
  Attr(std::string_view k, const char* v) : key(k), value(v) {}
  Attr(std::string_view k, const ledgora::Error& e) : key(k), value(e.message) {}
  Attr(std::string_view k, bool v) : key(k), value(v ? "true" : "false") {}
  Attr(std::string_view k, int v) : key(k), value(std::to_string(v)) {}
  Attr(std::string_view k, long v) : key(k), value(std::to_string(v)) {}
  Attr(std::string_view k, long long v) : key(k), value(std::to_string(v)) {}
  Attr(std::string_view k, unsigned v) : key(k), value(std::to_string(v)) {}
  Attr(std::string_view k, unsigned long v) : key(k), value(std::to_string(v)) {}
  Attr(std::string_view k, unsigned long long v) : key(k), value(std::to_string(v)) {}
  Attr(std::string_view k, const std::filesystem::path& p) : key(k), value(p.string()) {}
  std::string key;
  std::string value;
};

void Log(Level level, std::string_view msg, std::initializer_list<Attr> attrs = {});
inline void Info(std::string_view msg, std::initializer_list<Attr> attrs = {}) {
  Log(Level::Info, msg, attrs);
}
inline void Warn(std::string_view msg, std::initializer_list<Attr> attrs = {}) {
  Log(Level::Warn, msg, attrs);
}
inline void Error(std::string_view msg, std::initializer_list<Attr> attrs = {}) {
  Log(Level::Error, msg, attrs);
}

struct Handle {
  std::filesystem::path logPath;
  // Flushes and closes the log file; later records go to standard error only.
  std::function<void()> close;
};

// Creates "logs" under the data directory and installs the process-wide
// logger writing "logs/ledgora.log" (opened lazily) and standard error.
// Until then, and after close, records go to standard error only.
Result<Handle> Setup(const std::filesystem::path& dataDir);

// One formatted record, without the line end. Exposed for tests.
std::string FormatRecord(std::chrono::system_clock::time_point when, Level level,
                         std::string_view msg, std::initializer_list<Attr> attrs);

// Size-rotating file writer: rotates before a write that would take the file
// past maxBytes, keeps at most maxBackups rotated files no older than maxAge.
// Rotated files are "<stem>-<UTC time as YYYY-MM-DDTHH-MM-SS.mmm><ext>" beside
// the file. The file is opened (and appended to) at the first write; a single
// write is never split across two files. Safe to call from several threads.
class RotatingFile {
 public:
  struct Options {
    uint64_t maxBytes = 5ull * 1024 * 1024;
    int maxBackups = 5;
    std::chrono::hours maxAge{30 * 24};
  };
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  RotatingFile(std::filesystem::path path, Options options, Clock clock = nullptr);
  ~RotatingFile();
  RotatingFile(const RotatingFile&) = delete;
  RotatingFile& operator=(const RotatingFile&) = delete;

  Status Write(std::string_view bytes);
  // Closes the file; a later write opens it again.
  void Close();

 private:
  struct State;
  State* state_;
};

}  // namespace ledgora::logging
