#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "fixture.h"
#include "support/process.h"

namespace ledgora::backup {
namespace {

// Every archive under a final name opens, checks and holds whole books.
void expectEveryArchiveRestores(const fs::path& folder, const fs::path& scratch, const std::string& books) {
  for (const auto& name : names(folder)) {
    if (!name.ends_with(".zip")) continue;
    EXPECT_EQ(OpenArchive(folder / name, scratch).books, books) << name;
  }
}

// The process killed at each step of a run; the next run cleans up after it.
TEST_F(BackupTest, KilledAtAnyStepOfABackupLeavesNoBrokenArchiveUnderAFinalName) {
  Configure();
  fs::create_directories(data / "pdfs");
  spit(data / "pdfs" / "a.pdf", "%PDF a");
  for (const char* step : {"snapshot", "create", "write", "finalize", "sync", "close", "verify", "rename"}) {
    SCOPED_TRACE(step);
    clock += std::chrono::seconds(1);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A connection of its own: SQLite connections do not cross a fork.
      auto opened = db::Open(data);
      if (!opened) _exit(2);
      settings::Service childSettings{*opened};
      auto child = New(*opened, childSettings, data / "ledgora.db", data);
      child.now = svc.now;
      child.beforeStep = [&](std::string_view s) {
        if (s == step) raise(SIGKILL);
        return Ok();
      };
      (void)child.BackupNow();
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(svc.ListBackups()->empty());
    EXPECT_EQ(config().lastRunAt, "");
    EXPECT_EQ(testing::Books(data), "old x20");
  }
  clock += std::chrono::seconds(1);
  auto path = svc.BackupNow();
  ASSERT_TRUE(path) << path.error().message;
  EXPECT_TRUE(workFiles().empty());
  EXPECT_EQ(*svc.ListBackups(), std::vector<std::string>{*path});
  expectEveryArchiveRestores(folder, tmp / "check", "old x20");
}

// The real program killed at random moments while it backs up.
TEST_F(BackupTest, TheProgramKilledAtRandomDuringABackupNeverLeavesABrokenArchive) {
  Build(tmp / "big", 8000, 1000);
  Configure("off", 1000);
  database->Close();
  std::vector<std::string> run{testing::ProgramPath(), "--data-dir", data.string(), "call",
                               "backup.Service.BackupNow"};
  auto began = std::chrono::steady_clock::now();
  auto clean = testing::RunProcess(run);
  ASSERT_EQ(clean.exitStatus, 0) << clean.err;
  auto duration = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);

  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 8; ++round) {
    auto delay = std::chrono::microseconds(std::uniform_int_distribution<long>(0, duration.count())(random));
    testing::RunKilledAfter(run, delay);
    EXPECT_EQ(testing::Books(data), "old x8000") << "killed after " << delay.count() << "µs";
  }
  expectEveryArchiveRestores(folder, tmp / "check", "old x8000");
  auto last = testing::RunProcess(run);
  ASSERT_EQ(last.exitStatus, 0) << last.err;
  EXPECT_EQ(workFiles(), std::vector<std::string>{});
  // Reopened for TearDown.
  auto opened = db::Open(data);
  ASSERT_TRUE(opened);
  database = *opened;
}

}  // namespace
}  // namespace ledgora::backup
