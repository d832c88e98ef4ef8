/*
 * Exercises the backup service against real files: its settings, when a run is due, the archive it
 * writes and what remains after a failure. The fixture supplies the service, a data directory, a
 * backup folder and a clock that the tests set by hand, so archive names and recorded times are
 * known in advance. A run goes from a database snapshot through an archive under a work name to
 * verification and the final rename. The beforeStep hook lets tests fail or damage a run at a
 * named step, and they then check that no archive, work file or recorded run is left.
 */
#include <cstdlib>
#include <ctime>
#include <thread>

#include "dates/dates.h"
#include "fixture.h"

namespace ledgora::backup {
namespace {

TEST_F(BackupTest, ConfigurationReadsDefaultsAndRefusesBadInput) {
  auto c = config();
  EXPECT_EQ(c.folder, "");
  EXPECT_EQ(c.schedule, "off");
  EXPECT_EQ(c.retainCount, 30);
  EXPECT_EQ(c.lastRunAt, "");

  // A stored count that can't be used reads as the default of 30 and raises no error. Surrounding
  // spaces are accepted, so " 7 " reads as 7, but a plus sign is not.
  for (auto [stored, read] :
       {std::pair{"+5", 30}, {"abc", 30}, {"0", 30}, {"-3", 30}, {" 7 ", 7}}) {
    ASSERT_TRUE(settings.Set("BACKUP_RETAIN_COUNT", stored));
    EXPECT_EQ(config().retainCount, read) << stored;
  }

  struct Case {
    Config in;
    std::string message;
  } cases[] = {
      {{.schedule = "", .retainCount = 5}, "invalid schedule \"\""},
      {{.schedule = "hourly", .retainCount = 5}, "invalid schedule \"hourly\""},
      {{.schedule = "daily", .retainCount = 0}, "copies to keep must be between 1 and 1000"},
      {{.schedule = "daily", .retainCount = 1001}, "copies to keep must be between 1 and 1000"},
  };
  // Saving is strict where reading is lenient: the same kind of bad value is refused here with a
  // message.
  for (const auto& c : cases) EXPECT_EQ(svc.SaveConfig(c.in).error().message, c.message);

  // 1000 is the highest count allowed, and the spaces round the folder are trimmed. The last run
  // passed in is not stored, as the check below shows, so saving the form can't alter the record
  // of runs.
  ASSERT_TRUE(svc.SaveConfig({.folder = "  /srv/backups  ",
                              .schedule = "weekly",
                              .retainCount = 1000,
                              .lastRunAt = "2026-01-01T00:00:00Z"}));
  c = config();
  EXPECT_EQ(c.folder, "/srv/backups");
  EXPECT_EQ(c.schedule, "weekly");
  EXPECT_EQ(c.retainCount, 1000);
  EXPECT_EQ(c.lastRunAt, "");
}

// Local wall-clock time in the zone the test sets.
Clock::time_point local(int y, int mo, int d, int h, int mi = 0) {
  // The tm structure counts years from 1900 and months from zero. With -1, mktime works out
  // daylight saving for the date itself; a fixed 0 would put the March 10 times an hour off.
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_isdst = -1;
  return Clock::from_time_t(std::mktime(&t));
}

TEST_F(BackupTest, DueRulesFollowLocalCalendarDays) {
  // Far from UTC, so a UTC day and a local day disagree in the evening.
  const char* oldTz = std::getenv("TZ");
  // Copied because setenv may invalidate the text that getenv returned. After this the pointer
  // serves only to tell whether the variable was set.
  std::string saved = oldTz ? oldTz : "";
  setenv("TZ", "America/Los_Angeles", 1);
  tzset();
  // Built after the zone is set, since local() depends on it. In the first row ten hours pass but
  // the local date changes, so a run is due, though both moments fall on one UTC day. From the
  // evening of 3 March to just after midnight on the 10th is little over six days of elapsed time,
  // yet seven calendar days, so the weekly run is due. "monthly" is not due even after 68 days.
  struct Case {
    std::string schedule;
    Clock::time_point last, now;
    bool due;
  } cases[] = {
      {"daily", local(2026, 3, 9, 21), local(2026, 3, 10, 7), true},
      {"daily", local(2026, 3, 10, 0, 30), local(2026, 3, 10, 23, 59), false},
      {"weekly", local(2026, 3, 4, 23), local(2026, 3, 10, 23), false},
      {"weekly", local(2026, 3, 3, 23), local(2026, 3, 10, 0, 1), true},
      {"monthly", local(2026, 1, 1, 12), local(2026, 3, 10, 12), false},
      // A run recorded after today came from a clock set ahead.
      {"daily", local(2037, 1, 1, 12), local(2026, 3, 10, 12), true},
      {"weekly", local(2026, 3, 11, 0, 30), local(2026, 3, 10, 23), true},
  };
  for (const auto& c : cases) {
    clock = c.now;
    EXPECT_EQ(svc.isDue(c.schedule, dates::FormatTimestamp(c.last)), c.due)
        << c.schedule << " last " << dates::FormatTimestamp(c.last) << " now "
        << dates::FormatTimestamp(c.now);
  }
  // No recorded run, or one that can't be read as a time, counts as due, so a damaged setting
  // can't stop backups.
  EXPECT_TRUE(svc.isDue("daily", ""));
  EXPECT_TRUE(svc.isDue("weekly", "last Tuesday"));
  // A variable that was unset is removed again instead of being left empty, and tzset makes the C
  // library take up the change for later tests.
  if (oldTz)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST_F(BackupTest, BackupNowWritesAVerifiedArchiveOfTheBooksAndTheKeptPdfs) {
  EXPECT_EQ(svc.BackupNow().error().message,
            "backup folder is not configured — open Settings → Backup");

  // The schedule is off, yet BackupNow still runs: a manual backup needs a folder and nothing
  // more.
  Configure("off");
  fs::create_directories(data / "pdfs" / "sub");
  spit(data / "pdfs" / "b.pdf", "%PDF b");
  spit(data / "pdfs" / "a.pdf", "%PDF a");
  // A file in a subdirectory, which the expected entries leave out: the archive takes only PDFs
  // directly inside pdfs. The files are written with b before a, while the entries come out
  // sorted.
  spit(data / "pdfs" / "sub" / "c.pdf", "%PDF c");

  auto path = svc.BackupNow();
  ASSERT_TRUE(path) << path.error().message;
  EXPECT_EQ(*path, (folder / "ledgora-20260310-120000.zip").string());
  auto archive = OpenArchive(*path, tmp / "check");
  EXPECT_EQ(archive.entries, (std::vector<std::string>{"ledgora.db", "pdfs/a.pdf", "pdfs/b.pdf"}));
  EXPECT_EQ(archive.books, "old x20");
  EXPECT_EQ(testing::FileNames(folder), std::vector<std::string>{"ledgora-20260310-120000.zip"});
  EXPECT_TRUE(workFiles().empty());
  EXPECT_EQ(config().lastRunAt, "2026-03-10T12:00:00Z");
  EXPECT_EQ(config().lastVerifiedAt, "2026-03-10T12:00:00Z");
  EXPECT_EQ(*svc.ListBackups(), std::vector<std::string>{*path});
}

TEST_F(BackupTest, ADataDirectoryWithAnApostropheAndNoPdfsBacksUpTheDatabaseAlone) {
  // VACUUM INTO takes its target inside an SQL statement, where an apostrophe in the path could
  // end the string early. This directory has no pdfs folder either, which must not count as an
  // error.
  Build(tmp / "O'Brien's 'books'");
  Configure();
  auto path = svc.BackupNow();
  ASSERT_TRUE(path) << path.error().message;
  auto archive = OpenArchive(*path, tmp / "check");
  EXPECT_EQ(archive.entries, std::vector<std::string>{"ledgora.db"});
  EXPECT_EQ(archive.books, "old x20");
}

TEST_F(BackupTest, ScheduledRunsHappenOnlyWhenDue) {
  // Not being due is a success with an empty path, not an error.
  EXPECT_EQ(*svc.RunIfDue(), "");  // schedule off, no folder
  Configure("daily");
  auto first = svc.RunIfDue();
  ASSERT_TRUE(first && !first->empty());
  clock += std::chrono::minutes(5);
  EXPECT_EQ(*svc.RunIfDue(), "");
  // More than a day, so the local date has changed whatever zone the test runs in.
  clock += std::chrono::hours(36);
  auto next = svc.RunIfDue();
  ASSERT_TRUE(next && !next->empty());
  EXPECT_EQ(svc.ListBackups()->size(), 2u);
  EXPECT_EQ(config().lastRunAt, dates::FormatTimestamp(clock));
}

// The journal beside a snapshot is removed along with it. The text file shares the prefix but
// lacks the time and the .db ending, so it stays.
TEST_F(BackupTest, SnapshotsLeftByAnInterruptedRunAreSweptAndOtherFilesKept) {
  spit(data / ".backup-snapshot-20200101-000000.db", "stale");
  spit(data / ".backup-snapshot-20200101-000000.db-journal", "stale");
  spit(data / ".backup-snapshot-notes.txt", "not a snapshot");
  Configure();
  ASSERT_TRUE(svc.BackupNow());
  EXPECT_EQ(workFiles(), std::vector<std::string>{".backup-snapshot-notes.txt"});
}

TEST_F(BackupTest, ArchivesAbandonedUnderTheirWorkNameGoOnceADayOld) {
  fs::create_directories(folder);
  const std::pair<const char*, int> files[] = {
      {"ledgora-20200101-000000.zip.writing", 48},  // abandoned: goes
      {"ledgora-20200102-000000.zip.writing", 1},   // perhaps another run's: stays
      {"notes.zip.writing", 48},                    // not ours: stays
  };
  for (auto [name, hoursOld] : files) {
    spit(folder / name, "partial");
    // Ages are counted back from the file clock's real time, not from the fixture's clock, which
    // stands at a fixed moment.
    fs::last_write_time(folder / name,
                        fs::file_time_type::clock::now() - std::chrono::hours(hoursOld));
  }
  Configure();
  auto made = svc.BackupNow();
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(testing::FileNames(folder),
            (std::vector<std::string>{"ledgora-20200102-000000.zip.writing",
                                      fs::path(*made).filename().string(), "notes.zip.writing"}));
}

// A backup that does not verify is a failed backup: no final name, no
// recorded run.
TEST_F(BackupTest, AnArchiveThatFailsVerificationIsReportedAsAFailedBackup) {
  Configure();
  // Both paths contain the fixture's fixed time. They must match the names the run chooses, or the
  // damage would miss its target.
  auto writing = folder / "ledgora-20260310-120000.zip.writing";
  auto snapshot = data / ".backup-snapshot-20260310-120000.db";
  auto scribble = [](const fs::path& p, size_t at) {
    // Opening for both reading and writing keeps the existing content, so 64 bytes are overwritten
    // in place and the file isn't cut short.
    std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(at));
    f << std::string(64, '\x5a');
  };
  struct Case {
    const char* step;
    std::function<void()> damage;
    std::string message;
  } cases[] = {
      // Bytes of the written archive changed on the way to the disk.
      {"verify", [&] { scribble(writing, 200); }, "verify archive: "},
      // The snapshot itself damaged: the archive is faithful, the database is not.
      {"create", [&] { scribble(snapshot, 4096); }, "verify archive: ledgora.db: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    // The hook is called before the named step. Damage at "verify" therefore hits a finished
    // archive, while damage at "create" hits the snapshot before it is packed.
    svc.beforeStep = [&](std::string_view step) {
      if (step == c.step) c.damage();
      return Ok();
    };
    auto path = svc.BackupNow();
    ASSERT_FALSE(path);
    // Just the start of the message is compared, since the rest depends on what the damaged bytes
    // break.
    EXPECT_EQ(path.error().message.substr(0, c.message.size()), c.message) << path.error().message;
    EXPECT_TRUE(testing::FileNames(folder).empty());
    EXPECT_TRUE(workFiles().empty());
    EXPECT_EQ(config().lastRunAt, "");
    EXPECT_EQ(config().lastVerifiedAt, "");
  }
}

// Each step of a run failing in turn: nothing under a final name, no work
// files left, the run not recorded, the books untouched.
TEST_F(BackupTest, AFailureAtAnyStepOfABackupLeavesNoArchiveAndNoRecordedRun) {
  Configure();
  fs::create_directories(data / "pdfs");
  spit(data / "pdfs" / "a.pdf", "%PDF a");
  struct Case {
    const char* step;
    std::string message;
  } cases[] = {
      {"snapshot", "snapshot database (VACUUM INTO): injected"},
      {"create", "create archive: injected"},
      {"write", "finalize zip: injected"},
      {"finalize", "finalize zip: injected"},
      {"sync", "sync archive: injected"},
      {"close", "close archive: injected"},
      {"verify", "verify archive: injected"},
      {"rename", "finalise archive: injected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    svc.beforeStep = [&](std::string_view step) {
      // The cast gives both branches the same type; the other steps go ahead, so the run gets
      // exactly as far as the one under test.
      return step == c.step ? Status(Fail("injected")) : Ok();
    };
    auto path = svc.BackupNow();
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message, c.message);
    EXPECT_TRUE(testing::FileNames(folder).empty());
    EXPECT_TRUE(workFiles().empty());
    EXPECT_EQ(config().lastRunAt, "");
  }
  EXPECT_EQ(testing::Books(data), "old x20");

  // With the hook removed, the same service succeeds at once, so none of the failed runs left
  // behind anything that blocks the next.
  svc.beforeStep = nullptr;
  ASSERT_TRUE(svc.BackupNow());
}

TEST_F(BackupTest, ConcurrentBackupsInTheSameSecondShareNoWorkFiles) {
  Configure();
  // The clock stands still, so both runs aim for the same final name, and after four rounds the
  // folder still holds one archive.
  for (int round = 0; round < 4; ++round) {
    Result<std::string> a, b;
    std::thread scheduled([&] { a = svc.RunIfDue(); });
    std::thread manual([&] { b = svc.BackupNow(); });
    scheduled.join();
    manual.join();
    ASSERT_TRUE(b) << b.error().message;
    // Success may come with an empty path: if the manual run is recorded first, the scheduled one
    // finds nothing due. That is why the contents are checked through b.
    ASSERT_TRUE(a) << a.error().message;
    EXPECT_EQ(OpenArchive(*b, tmp / "check").books, "old x20");
    EXPECT_TRUE(workFiles().empty());
    // Clears the recorded run, so that RunIfDue doesn't find today's backup already made in the
    // next round.
    ASSERT_TRUE(settings.Set("BACKUP_LAST_RUN_AT", ""));
  }
  EXPECT_EQ(testing::FileNames(folder), std::vector<std::string>{"ledgora-20260310-120000.zip"});
}

}  // namespace
}  // namespace ledgora::backup
