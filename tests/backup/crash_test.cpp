#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixture.h"

namespace ledgora::backup {
namespace {

// The process killed at each step of a run; the next run cleans up after it.
TEST_F(BackupTest, KilledAtAnyStepOfABackupLeavesNoBrokenArchiveUnderAFinalName) {
  Configure();
  fs::create_directories(data / "pdfs");
  spit(data / "pdfs" / "a.pdf", "%PDF a");
  for (const char* step :
       {"snapshot", "create", "write", "finalize", "sync", "close", "verify", "rename"}) {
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

}  // namespace
}  // namespace ledgora::backup
