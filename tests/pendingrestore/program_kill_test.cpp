/*
 * Runs the built program as a child process on the fixture's data directory, so that a queued
 * restore is applied by a real start-up. One test times an undisturbed apply, then kills further
 * starts at random points within that time and checks the books after a restart. The other queues
 * a backup that start-up must refuse and reads the recorded failure back from the program.
 */
#include <random>

#include "base/json.h"
#include "fixture.h"
#include "support/process.h"
#include "zip_craft.h"

namespace ledgora::pendingrestore {
namespace {

using testing::Books;

// The real program killed at random moments while it applies a restore at
// start-up; the next start always has whole books.
TEST_F(RestoreTest, TheProgramKilledAtRandomWhileApplyingARestoreStartsWithWholeBooks) {
  auto oldBackup = MakeBackup(20, {}, 16, "old");
  auto newBackup = MakeBackup(8000, {"a.pdf"}, 1000);
  auto start = [&] {
    return std::vector<std::string>{testing::ProgramPath(), "--data-dir", live.string(), "call",
                                    "main.App.HasPendingRestore"};
  };
  ASSERT_TRUE(Queue(live, newBackup.string(), "zip"));
  // The undisturbed run sets the upper bound for the kill delays. It applies the larger backup, so
  // the bound covers start-up plus a restore of 8000 customers.
  auto began = std::chrono::steady_clock::now();
  auto clean = testing::RunProcess(start());
  ASSERT_EQ(clean.exitStatus, 0) << clean.err;
  auto duration = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - began);
  ASSERT_EQ(Books(live), "new x8000");

  std::mt19937 random(std::random_device{}());
  std::string before = "new x8000";
  for (int round = 0; round < 8; ++round) {
    // Even rounds restore the 20 old customers and odd rounds the 8000 new ones, so the backup
    // differs from the books it replaces and a restore that did nothing would show.
    bool toOld = round % 2 == 0;
    ASSERT_TRUE(Queue(live, (toOld ? oldBackup : newBackup).string(), "zip"));
    auto delay =
        std::chrono::microseconds(std::uniform_int_distribution<long>(0, duration.count())(random));
    testing::RunKilledAfter(start(), delay);
    auto restart = testing::RunProcess(start());
    ASSERT_EQ(restart.exitStatus, 0) << restart.err;
    EXPECT_EQ(restart.out, "false\n");
    EXPECT_EQ(Books(live), toOld ? "old x20" : "new x8000")
        << "killed after " << delay.count() << "µs";
    // Set aside once, however often the apply was started.
    EXPECT_EQ(Aside(), before) << "killed after " << delay.count() << "µs";
    // The next round must set aside what this one restored: after round 0 this is "old x20",
    // expected in the copy once round 1 has run.
    before = Books(live);
  }
}

// Through the bridge, as the window asks: told once, then forgotten.
TEST_F(RestoreTest, AQueuedRestoreThatFailsAtStartIsToldOnceThroughTheBridge) {
  auto newer = tmp / "newer.zip";
  testing::WriteCraftedZip(newer, {{.name = "ledgora.db", .content = NewerDatabaseBytes()}});
  ASSERT_TRUE(Queue(live, newer.string(), "zip"));
  auto take = [&] {
    return testing::RunProcess({testing::ProgramPath(), "--data-dir", live.string(), "call",
                                "main.App.TakeRestoreFailure"});
  };
  auto first = take();
  ASSERT_EQ(first.exitStatus, 0) << first.err;
  auto told = json::Json::parse(first.out);
  EXPECT_EQ(told["source"], newer.string());
  // The first 135 characters end right after "schema 99", so the rest of the sentence is not
  // compared.
  EXPECT_EQ(told["reason"].get<std::string>().substr(0, 135),
            "apply zip restore: backup database failed validation (current database untouched): it "
            "was made by a "
            "newer version of Ledgora (schema 99");
  EXPECT_EQ(told["booksUnchanged"], true);
  auto second = take();
  ASSERT_EQ(second.exitStatus, 0) << second.err;
  EXPECT_EQ(second.out, "");  // a null answer prints nothing
  EXPECT_EQ(Books(live), "old x20");
}

}  // namespace
}  // namespace ledgora::pendingrestore
