#include <sys/stat.h>

#include <map>

#include "fixture.h"

namespace ledgora::backup {
namespace {

// A real zip holding one file, as another program (or an earlier version
// of this one) would leave it: no mark inside.
void writeZip(const fs::path& path, const fs::path& content) {
  auto file = files::File::Create(path, 0644);
  ASSERT_TRUE(file) << file.error().message;
  auto zip = ziparchive::Writer::Open(*file);
  ASSERT_TRUE(zip) << zip.error().message;
  ASSERT_TRUE(zip->AddFile("ledgora.db", content, kCompressionLevel));
  ASSERT_TRUE(zip->Finish());
  ASSERT_TRUE(file->Close());
}

// The books of every archive in the folder, counted.
std::map<std::string, int> booksHeld(const fs::path& folder, const fs::path& scratch) {
  std::map<std::string, int> held;
  for (const auto& name : testing::FileNames(folder))
    ++held[OpenArchive(folder / name, scratch).books];
  return held;
}

TEST_F(BackupTest, PruningDeletesOnlyThisDataFoldersOwnArchivesAndNeverTheOneJustWritten) {
  Configure("off", 1);
  testing::MakeBooks(tmp / "other", "other", 5);
  {
    DataFolder other(tmp / "other", clock);
    ASSERT_TRUE(
        other.svc.SaveConfig({.folder = folder.string(), .schedule = "off", .retainCount = 1000}));
    clock -= std::chrono::hours(24);
    ASSERT_TRUE(other.svc.BackupNow());
    clock += std::chrono::hours(24);
  }
  auto first = svc.BackupNow();
  ASSERT_TRUE(first) << first.error().message;

  const char* foreign[] = {
      "ledgora-20260309-120000.zip",   // another data folder's, older than ours
      "ledgora-20250101-000000.zip",   // ours, copied by hand under a name not its own
      "ledgora-20250102-000000.zip",   // a valid name and no mark, as earlier versions wrote
      "ledgora-2019-tax-papers.zip",   // the user's own
      "ledgora-export.sqlite",         // a single-file copy
      "ledgora-20250103-000000.zip",   // not a zip at all
      "ledgora-20250104-000000.zip/",  // a folder
      "ledgora-20250105-000000.zip.writing",
      "backup-20200101.zip",
      "notes.txt",
  };
  fs::copy_file(*first, folder / foreign[1]);
  writeZip(folder / foreign[2], data / "ledgora.db");
  writeZip(folder / foreign[3], data / "ledgora.db");
  fs::copy_file(data / "ledgora.db", folder / foreign[4]);
  for (const char* name : {foreign[5], foreign[7], foreign[8], foreign[9]})
    spit(folder / name, "not ours");
  fs::create_directories(folder / foreign[6]);

  clock += std::chrono::hours(1);
  auto latest = svc.BackupNow();
  ASSERT_TRUE(latest) << latest.error().message;
  EXPECT_TRUE(fs::exists(*latest));
  EXPECT_FALSE(fs::exists(*first));
  for (const char* name : foreign) EXPECT_TRUE(fs::exists(folder / name)) << name;
  EXPECT_EQ(testing::FileNames(folder).size(), std::size(foreign) + 1);
  EXPECT_EQ(OpenArchive(folder / foreign[0], tmp / "check").books, "other x5");
}

// Two folders, and a copy of one of them carrying its files along, all back
// up into one synced folder: each keeps its own two.
TEST_F(BackupTest, DataFoldersSharingABackupFolderEachKeepTheirOwnCopies) {
  Configure("off", 2);
  ASSERT_TRUE(svc.BackupNow());
  database->Close();
  fs::copy(data, tmp / "copy", fs::copy_options::recursive);
  Open();
  testing::MakeBooks(tmp / "copy", "copy", 5);
  testing::MakeBooks(tmp / "other", "other", 5);
  DataFolder copy(tmp / "copy", clock), other(tmp / "other", clock);
  ASSERT_TRUE(
      other.svc.SaveConfig({.folder = folder.string(), .schedule = "off", .retainCount = 2}));

  for (int round = 0; round < 3; ++round) {
    for (const Service* s : {&svc, &copy.svc, &other.svc}) {
      clock += std::chrono::minutes(1);
      auto made = s->BackupNow();
      ASSERT_TRUE(made) << made.error().message;
    }
  }
  EXPECT_EQ(booksHeld(folder, tmp / "check"),
            (std::map<std::string, int>{{"old x20", 2}, {"mixed", 2}, {"other x5", 2}}));
  EXPECT_EQ(testing::FileNames(folder).front(),
            "ledgora-20260310-120400.zip");  // the older ones are gone
}

// An archive stamped in 2037 (written while the clock was wrong) neither
// holds the only slot nor gets deleted: it may be the latest books.
TEST_F(BackupTest, AnArchiveStampedInTheFutureTakesNoSlotAndStays) {
  Configure("off", 1);
  auto today = clock;
  clock = Clock::from_time_t(2114380800);  // 2037-01-01T00:00:00Z
  auto future = svc.BackupNow();
  ASSERT_TRUE(future) << future.error().message;

  clock = today;
  auto first = svc.BackupNow();
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(testing::FileNames(folder), (std::vector<std::string>{"ledgora-20260310-120000.zip",
                                                                  "ledgora-20370101-000000.zip"}));

  clock += std::chrono::hours(24);
  auto next = svc.BackupNow();
  ASSERT_TRUE(next) << next.error().message;
  EXPECT_EQ(testing::FileNames(folder), (std::vector<std::string>{"ledgora-20260311-120000.zip",
                                                                  "ledgora-20370101-000000.zip"}));
}

TEST_F(BackupTest, ArchivesAndABackupFolderMadeForThemAreTheOwnersAlone) {
  auto mask = ::umask(022);
  auto mode = [](const fs::path& p) {
    return fmt::format("{:o}", static_cast<unsigned>(fs::status(p).permissions() & fs::perms::all));
  };
  folder = tmp / "new" / "backups";
  Configure();
  auto made = svc.BackupNow();
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(mode(folder), "700");
  EXPECT_EQ(mode(*made), "600");

  // A folder the user already has keeps the permissions they gave it.
  folder = tmp / "shared";
  fs::create_directories(folder);
  fs::permissions(folder, static_cast<fs::perms>(0755));
  Configure();
  made = svc.BackupNow();
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(mode(folder), "755");
  EXPECT_EQ(mode(*made), "600");
  ::umask(mask);
}

}  // namespace
}  // namespace ledgora::backup
