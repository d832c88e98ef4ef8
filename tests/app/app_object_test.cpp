#include <fstream>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/operations.h"
#include "db/open.h"
#include "logging/logging.h"
#include "support/temp_dir.h"

namespace ledgora::app {
namespace {

using testing::TempDir;

// Stands in for the user at the native dialogs and for the browser.
class ScriptedDesktop : public platform::Desktop {
 public:
  std::string answer;
  std::vector<std::string> opened;
  std::string lastTitle, lastDefaultName;
  std::vector<platform::FileFilter> lastFilters;

  Result<std::string> SaveFileDialog(const std::string& title, const std::string& name,
                                     const std::vector<platform::FileFilter>& filters) override {
    lastTitle = title;
    lastDefaultName = name;
    lastFilters = filters;
    return answer;
  }
  Result<std::string> OpenFileDialog(const std::string& title,
                                     const std::vector<platform::FileFilter>& filters) override {
    lastTitle = title;
    lastFilters = filters;
    return answer;
  }
  Result<std::string> ChooseFolderDialog(const std::string& title) override {
    lastTitle = title;
    return answer;
  }
  Status OpenDefault(const std::string& uri) override {
    opened.push_back(uri);
    return Ok();
  }
  void Quit() override {}
};

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AppTest, ReadLogTailStartsAtAWholeLineAndFallsBackTo64KiB) {
  TempDir dir;
  ScriptedDesktop desktop;
  App app{dir.path(), "v1", dir / "ledgora.log", false, &desktop};
  EXPECT_EQ(*app.ReadLogTail(10), "(log file not created yet)");
  std::string log;
  for (int i = 0; i < 5000; ++i) log += "line " + std::to_string(i) + " of the log\n";
  std::ofstream(dir / "ledgora.log") << log;
  EXPECT_EQ(*app.ReadLogTail(1 << 20), log) << "shorter than the count: whole file";
  EXPECT_EQ(*app.ReadLogTail(25), "line 4999 of the log\n");
  for (int64_t count : {0LL, -5LL, 3LL * 1024 * 1024}) {
    auto tail = *app.ReadLogTail(count);
    EXPECT_LE(tail.size(), 65536u);
    EXPECT_GT(tail.size(), 65000u);
    EXPECT_TRUE(tail.starts_with("line ")) << count;
  }
  App noLog{dir.path(), "v1", "", false, &desktop};
  EXPECT_EQ(noLog.ReadLogTail(10).error().message, "no log file configured");
}

TEST(AppTest, SaveCsvWritesTheBytesWhereTheUserChose) {
  TempDir dir;
  ScriptedDesktop desktop;
  App app{dir.path(), "v1", "", false, &desktop};
  desktop.answer = "";
  EXPECT_EQ(*app.SaveCSV("", "a,b\n"), "") << "cancelled";
  EXPECT_EQ(desktop.lastDefaultName, "export.csv");
  EXPECT_EQ(desktop.lastTitle, "Save CSV");
  ASSERT_EQ(desktop.lastFilters.size(), 1u);
  EXPECT_EQ(desktop.lastFilters[0].pattern, "*.csv");

  desktop.answer = (dir / "out.csv").string();
  EXPECT_EQ(*app.SaveCSV("ledgora-customers.csv", "a,b\n"), desktop.answer);
  EXPECT_EQ(slurp(dir / "out.csv"), "a,b\n");
  EXPECT_EQ(std::filesystem::status(dir / "out.csv").permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0644));

  desktop.answer = (dir / "missing" / "out.csv").string();
  auto failed = app.SaveCSV("x.csv", "a");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().message.starts_with("write \"" + desktop.answer + "\": "));
}

TEST(AppTest, OpenUrlOpensOnlyWebLinksAndLogsRefusals) {
  TempDir dir;
  auto log = logging::Setup(dir.path());
  ASSERT_TRUE(log);
  ScriptedDesktop desktop;
  App app{dir.path(), "v1", "", false, &desktop};
  app.OpenURL("  HTTPS://example.com/pay  ");
  app.OpenURL("mailto:someone@example.com");
  app.OpenURL("file:///etc/passwd");
  app.OpenURL("not a url");
  app.OpenURL("FTP://files.example.com/x");
  log->close();
  EXPECT_EQ(desktop.opened, std::vector<std::string>{"HTTPS://example.com/pay"});
  auto text = slurp(log->logPath);
  // Links without a host never reach the scheme check.
  EXPECT_NE(text.find("msg=\"refused to open a malformed URL\" url=mailto:someone@example.com"), std::string::npos) << text;
  EXPECT_NE(text.find("msg=\"refused to open a malformed URL\" url=file:///etc/passwd"), std::string::npos);
  EXPECT_NE(text.find("msg=\"refused to open a non-web URL\" scheme=FTP"), std::string::npos);
  EXPECT_NE(text.find("msg=\"refused to open a malformed URL\" url=\"not a url\""), std::string::npos);
}

TEST(AppTest, FileNamesFromDataLoseOnlyTheTwelveUnsafeCharacters) {
  EXPECT_EQ(SafeFileName("INV/2026:7"), "INV_2026_7");
  EXPECT_EQ(SafeFileName("A&B Ltd"), "A_B Ltd");
  EXPECT_EQ(SafeFileName("<>:\"/\\|?*&^%"), "____________");
  EXPECT_EQ(SafeFileName("Ünïcode #1 (x)"), "Ünïcode #1 (x)");
}

}  // namespace
}  // namespace ledgora::app

namespace ledgora::app {
namespace {

TEST(OperationsTest, EveryBoundPathAnswersEvenWithWrongArguments) {
  TempDir dir;
  auto db = db::Open(dir.path());
  ASSERT_TRUE(db);
  auto services = Services::Build(*db, dir.path());
  ScriptedDesktop desktop;
  App app{dir.path(), "v1", "", false, &desktop};
  auto table = BuildOperations(app, *services);
  auto tooMany = json::Json::array();
  for (int i = 0; i < 9; ++i) tooMany.push_back(nullptr);
  for (const auto& path : table.Paths()) {
    auto r = table.Call(path, tooMany);
    ASSERT_FALSE(r) << path;
    EXPECT_TRUE(r.error().message.starts_with(path + ": takes ")) << r.error().message;
  }
  EXPECT_GE(table.Paths().size(), 25u);
}

}  // namespace
}  // namespace ledgora::app
