/*
 * Times one uninterrupted backup made through the command line, then starts the same command eight
 * times and kills it at a random point within that time. The books are read after each kill and
 * the archives once the rounds are over. A last complete run must then clear the leftover work
 * files and report its settings.
 */
#include <random>

#include "base/json.h"
#include "fixture.h"
#include "support/process.h"

namespace ledgora::backup {
namespace {

// The real program killed at random moments while it backs up.
TEST_F(BackupTest, TheProgramKilledAtRandomDuringABackupNeverLeavesABrokenArchive) {
  Build(tmp / "big", 8000, 1000);
  // Keeping 1000 copies is far more than the ten runs made here, so pruning removes no archive
  // before it is checked.
  Configure("off", 1000);
  database->Close();
  std::vector<std::string> run{testing::ProgramPath(), "--data-dir", data.string(), "call",
                               "backup.Service.BackupNow"};
  auto began = std::chrono::steady_clock::now();
  auto clean = testing::RunProcess(run);
  ASSERT_EQ(clean.exitStatus, 0) << clean.err;
  auto duration = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - began);

  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 8; ++round) {
    // Both ends are possible: a delay of 0 can strike before any work is done, the full duration
    // after the archive is finished.
    auto delay =
        std::chrono::microseconds(std::uniform_int_distribution<long>(0, duration.count())(random));
    testing::RunKilledAfter(run, delay);
    EXPECT_EQ(testing::Books(data), "old x8000") << "killed after " << delay.count() << "µs";
  }
  expectEveryArchiveRestores(folder, tmp / "check", "old x8000");
  auto last = testing::RunProcess(run);
  ASSERT_EQ(last.exitStatus, 0) << last.err;
  EXPECT_EQ(workFiles(), std::vector<std::string>{});

  // What the settings screen reads back over the bridge.
  auto shown = testing::RunProcess(
      {testing::ProgramPath(), "--data-dir", data.string(), "call", "backup.Service.GetConfig"});
  ASSERT_EQ(shown.exitStatus, 0) << shown.err;
  auto config = json::Json::parse(shown.out);
  EXPECT_EQ(config["folder"], folder.string());
  EXPECT_EQ(config["retainCount"], 1000);
  EXPECT_FALSE(config["lastVerifiedAt"].get<std::string>().empty());
  // A completed backup reports its check and its run under the same time.
  EXPECT_EQ(config["lastVerifiedAt"], config["lastRunAt"]);
  // Reopened for TearDown.
  auto opened = db::Open(data);
  ASSERT_TRUE(opened);
  database = *opened;
}

}  // namespace
}  // namespace ledgora::backup
