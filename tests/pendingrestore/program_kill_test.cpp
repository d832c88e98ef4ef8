/*
 * Starts the real program with a queued restore, kills it after a random delay and starts it
 * again, expecting complete books and no restore still pending. A clean first run measures how
 * long an apply takes, which bounds the delays. Rounds then alternate between an old and a new
 * backup.
 */
#include <random>

#include "fixture.h"
#include "support/process.h"

namespace ledgora::pendingrestore {
namespace {

using testing::Books;

// The real program killed at random moments while it applies a restore at
// start-up; the next start always has whole books.
TEST_F(RestoreTest, TheProgramKilledAtRandomWhileApplyingARestoreStartsWithWholeBooks) {
  auto oldBackup = MakeBackup(20, {}, 16, "old");
  // 8000 padded customers make the apply long enough for kills to land inside it.
  auto newBackup = MakeBackup(8000, {"a.pdf"}, 1000);
  auto start = [&] {
    return std::vector<std::string>{testing::ProgramPath(), "--data-dir", live.string(), "call",
                                    "main.App.HasPendingRestore"};
  };
  ASSERT_TRUE(Queue(live, newBackup.string(), "zip"));
  auto began = std::chrono::steady_clock::now();
  auto clean = testing::RunProcess(start());
  ASSERT_EQ(clean.exitStatus, 0) << clean.err;
  auto duration = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
  ASSERT_EQ(Books(live), "new x8000");

  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 8; ++round) {
    // The clean run left the new books, so round 0 restores the old ones and every round changes
    // the content.
    bool toOld = round % 2 == 0;
    ASSERT_TRUE(Queue(live, (toOld ? oldBackup : newBackup).string(), "zip"));
    auto delay = std::chrono::microseconds(std::uniform_int_distribution<long>(0, duration.count())(random));
    testing::RunKilledAfter(start(), delay);
    auto restart = testing::RunProcess(start());
    ASSERT_EQ(restart.exitStatus, 0) << restart.err;
    EXPECT_EQ(restart.out, "false\n");
    EXPECT_EQ(Books(live), toOld ? "old x20" : "new x8000") << "killed after " << delay.count() << "µs";
  }
}

}  // namespace
}  // namespace ledgora::pendingrestore
