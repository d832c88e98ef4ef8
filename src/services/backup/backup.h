#pragma once
// Zip backups of the database and the kept PDFs, on demand and on a
// schedule, each verified before it gets its final name.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "db/db.h"
#include "settings/settings.h"

namespace ledgora::backup {

struct Config {
  std::string folder;
  std::string schedule;
  int64_t retainCount = 0;
  std::string lastRunAt;
  std::string lastVerifiedAt;  // the last backup that passed verification
};

struct Service {
  std::shared_ptr<db::Db> db;
  const settings::Service* settings = nullptr;
  std::filesystem::path dbPath;
  std::filesystem::path dataDir;
  std::function<std::chrono::system_clock::time_point()> now = std::chrono::system_clock::now;
  // Test seam: a named step of a run fails (or the process stops) before it
  // touches anything.
  std::function<Status(std::string_view step)> beforeStep;
  // One run at a time, so a manual backup during a scheduled one never
  // shares its stamp or work files; copies of the service share it.
  std::shared_ptr<std::mutex> running = std::make_shared<std::mutex>();

  Result<Config> GetConfig() const;
  Status SaveConfig(const Config& config) const;
  Result<std::string> BackupNow() const;
  // The archive written, or the empty text when nothing was due.
  Result<std::string> RunIfDue() const;
  Result<std::vector<std::string>> ListBackups() const;

  Result<std::string> runBackup(const Config& config) const;
  Result<std::filesystem::path> snapshotDB(const std::string& stamp) const;
  Status writeArchive(const std::filesystem::path& path, const std::string& stamp,
                      const std::string& mark) const;
  // Every checksum, the mark, and the database entry identical to the
  // snapshot that passed its integrity check.
  Status verifyArchive(const std::filesystem::path& path,
                       const std::filesystem::path& checkedSnapshot, const std::string& mark) const;
  bool isDue(const std::string& schedule, const std::string& lastRunAt) const;
  void sweepStaleSnapshots(const std::string& stamp) const;
  void sweepAbandonedArchives(const std::filesystem::path& folder) const;
  Status step(std::string_view name) const { return beforeStep ? beforeStep(name) : Ok(); }
};

Service New(std::shared_ptr<db::Db> db, const settings::Service& settings,
            std::filesystem::path dbPath, std::filesystem::path dataDir);

// Restorable files of a folder ("ledgora-*.zip" and "ledgora-*.sqlite"),
// by name, last first: what the restore screen offers.
Result<std::vector<std::filesystem::path>> backupFiles(const std::filesystem::path& folder);

// What an archive records, in its zip comment, about the data folder that
// wrote it and when; the entries stay exactly the books.
struct Mark {
  std::string dataFolder;
  std::string createdAt;  // timestamp of the same instant as the name's stamp
};
std::string EncodeMark(const Mark& mark);
std::optional<Mark> DecodeMark(std::string_view text);

// This data folder's identity, made on first use and kept in the folder.
Result<std::string> DataFolderIdentity(const std::filesystem::path& dataDir);

// Deletes this data folder's oldest archives beyond `keep`, counted by the
// time they record. Everything else in the folder stays: other folders'
// archives, unmarked or renamed ones, ".sqlite" copies, files not ours.
// Archives recorded after the one just written take no slot and stay.
Status pruneOlder(const std::filesystem::path& folder, int64_t keep,
                  const std::filesystem::path& written, const Mark& mark);
// A whole number from digits only; "+5", "-1" and "abc" are refused.
Result<int64_t> atoi(std::string_view text);
// Archive name stamp: UTC as YYYYMMDD-HHMMSS.
std::string Stamp(std::chrono::system_clock::time_point t);
// "ledgora-" + stamp + ".zip".
std::string ArchiveName(std::chrono::system_clock::time_point t);

// Deflate level of the archive entries: zlib's fastest level keeps a backup
// of a large database short at a small cost in size.
inline constexpr int kCompressionLevel = 1;

void to_json(json::Json& j, const Config& v);
void Read(const json::Json& j, Config& v);
json::Ordered Describe(json::Schema& schema, const Config*);

}  // namespace ledgora::backup
