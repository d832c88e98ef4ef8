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
#include "files/files.h"

namespace ledgora::pendingrestore {

// How far an apply got. Each is written to the disk before the step it
// names, so a start after a kill or a power cut carries on from there and
// never sets aside the same books twice.
inline constexpr const char* kQueued = "queued";
inline constexpr const char* kSettingAside = "settingAside";
inline constexpr const char* kActivating = "activating";
inline constexpr const char* kActivated = "activated";

struct Marker {
  std::string sourcePath;
  std::string format;  // "zip" or "sqlite"
  std::string queuedAt;
  std::string phase = kQueued;
};

inline constexpr const char* kMarkerName = ".pending-restore.json";
inline constexpr uint64_t kEntryLimit = 8ull << 30;
// Far more PDFs than years of invoicing make; an archive with more entries
// is built to exhaust the disk.
inline constexpr uint64_t kEntryCountLimit = 100'000;
// Left free after a restore, so the books can still be written to.
inline constexpr uint64_t kSpareBytes = 64ull << 20;

// What a restore may write and the room it is weighed against; tests make
// them small instead of writing gigabytes.
struct Limits {
  uint64_t entrySize = kEntryLimit;
  uint64_t entryCount = kEntryCountLimit;
  std::function<Result<files::FreeSpace>(const std::filesystem::path&)> freeSpace =
      files::FreeSpaceAt;
};

Status Queue(const std::filesystem::path& dataDir, const std::string& sourcePath,
             const std::string& format);
Result<std::optional<Marker>> Read(const std::filesystem::path& dataDir);
Status Clear(const std::filesystem::path& dataDir);
Status ApplyIfPending(const std::filesystem::path& dataDir);
Status ValidateSQLiteFile(const std::filesystem::path& path);

// The checks run when the user picks a backup, then Queue.
Status CheckAndQueue(const std::filesystem::path& dataDir, const std::string& path,
                     const Limits& limits = {});

// A queued restore that did not apply at start-up, kept until the window
// has shown it once.
struct Failure {
  std::string source;  // empty when the marker itself was unreadable
  std::string reason;
  bool booksUnchanged = true;
};
// Answers the failure and forgets it.
Result<std::optional<Failure>> TakeFailure(const std::filesystem::path& dataDir);

// Seams for the crash-safety tests: a step named here fails (or the process
// is stopped) before it touches anything.
struct Hooks {
  std::function<Status(std::string_view step)> before;
  Limits limits;
};
Status ApplyIfPending(const std::filesystem::path& dataDir, const Hooks& hooks);

}  // namespace ledgora::pendingrestore
