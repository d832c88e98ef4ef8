#pragma once
// A restore is queued while the program runs (a marker file in the data
// directory) and applied at the next start, before the database opens.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ledgora::pendingrestore {

struct Marker {
  std::string sourcePath;
  std::string format;  // "zip" or "sqlite"
  std::string queuedAt;
};

inline constexpr const char* kMarkerName = ".pending-restore.json";
inline constexpr uint64_t kEntryLimit = 8ull << 30;

Status Queue(const std::filesystem::path& dataDir, const std::string& sourcePath,
             const std::string& format);
Result<std::optional<Marker>> Read(const std::filesystem::path& dataDir);
Status Clear(const std::filesystem::path& dataDir);
Status ApplyIfPending(const std::filesystem::path& dataDir);
Status ValidateSQLiteFile(const std::filesystem::path& path);

// The checks run when the user picks a backup, then Queue.
Status CheckAndQueue(const std::filesystem::path& dataDir, const std::string& path);

// Seams for the crash-safety tests: a step named here fails (or the process
// is stopped) before it touches anything.
struct Hooks {
  std::function<Status(std::string_view step)> before;
  uint64_t entryLimit = kEntryLimit;
};
Status ApplyIfPending(const std::filesystem::path& dataDir, const Hooks& hooks);

}  // namespace ledgora::pendingrestore
