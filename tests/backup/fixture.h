#pragma once
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "backup/backup.h"
#include "db/check.h"
#include "support/books.h"
#include "support/temp_dir.h"
#include "ziparchive/ziparchive.h"

namespace ledgora::backup {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

inline void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Entry names of an archive, and the books its database holds ("" when the
// archive fails its own checks).
struct Opened {
  std::vector<std::string> entries;
  std::string books;
};
inline Opened OpenArchive(const fs::path& archive, const fs::path& scratch) {
  Opened out;
  auto zip = ziparchive::Reader::Open(archive);
  if (!zip) return out;
  for (const auto& e : zip->Entries()) {
    out.entries.push_back(e.name);
    if (!zip->Check(e)) return {};
  }
  const auto* db = zip->Find("ledgora.db");
  if (!db) return out;
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  {
    auto file = files::File::Create(scratch / "ledgora.db", 0600);
    if (!file || !zip->Extract(*db, *file, UINT64_MAX)) return out;
  }
  if (!db::CheckRestorable(scratch / "ledgora.db")) return out;
  out.books = testing::Books(scratch);
  return out;
}

// Every archive under a final name opens, checks and holds whole books.
inline void expectEveryArchiveRestores(const fs::path& folder, const fs::path& scratch,
                                       const std::string& books) {
  for (const auto& name : testing::FileNames(folder)) {
    if (!name.ends_with(".zip")) continue;
    EXPECT_EQ(OpenArchive(folder / name, scratch).books, books) << name;
  }
}

// A data directory holding "old" books, served by a backup service whose
// clock the test sets.
class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override { Build(tmp / "data"); }

  void Build(const fs::path& dir, int customers = 20, int padding = 16) {
    if (database) database->Close();
    data = dir;
    testing::MakeBooks(data, "old", customers, padding);
    Open();
  }
  void Open() {
    auto opened = db::Open(data);
    ASSERT_TRUE(opened) << opened.error().message;
    database = *opened;
    settings = settings::Service{database};
    svc = New(database, settings, data / "ledgora.db", data);
    svc.now = [this] { return clock; };
  }
  void TearDown() override { database->Close(); }

  void Configure(const std::string& schedule = "daily", int64_t keep = 30) {
    ASSERT_TRUE(
        svc.SaveConfig({.folder = folder.string(), .schedule = schedule, .retainCount = keep}));
  }
  Config config() { return *svc.GetConfig(); }

  // Leftover work files in the data directory.
  std::vector<std::string> workFiles() {
    std::vector<std::string> out;
    for (const auto& n : testing::FileNames(data))
      if (n.starts_with(".backup-snapshot-")) out.push_back(n);
    return out;
  }

  testing::TempDir tmp;
  fs::path data, folder = tmp / "backups";
  std::shared_ptr<db::Db> database;
  settings::Service settings;
  Service svc;
  Clock::time_point clock = Clock::from_time_t(1773144000);  // 2026-03-10T12:00:00Z
};

// Another data directory with books of its own, backing up on the test's
// clock.
struct DataFolder {
  DataFolder(const fs::path& dir, const Clock::time_point& clock) {
    auto opened = db::Open(dir);
    EXPECT_TRUE(opened) << opened.error().message;
    database = *opened;
    settings = settings::Service{database};
    svc = New(database, settings, dir / "ledgora.db", dir);
    svc.now = [&clock] { return clock; };
  }
  DataFolder(const DataFolder&) = delete;
  ~DataFolder() { database->Close(); }

  std::shared_ptr<db::Db> database;
  settings::Service settings;
  Service svc;
};

}  // namespace ledgora::backup
