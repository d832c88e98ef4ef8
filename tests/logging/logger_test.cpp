/*
 * Exercises the process-wide logger from Setup to the closing of its handle: which records reach
 * the log file, which reach standard error, and whether the two agree. Free functions such as
 * logging::Info write to whatever Setup last installed, so the order of Setup, logging and close
 * is what these tests are about. Standard error is observed by pointing descriptor 2 at a file or
 * at an unusable target for the length of a scope. That descriptor belongs to the whole process,
 * so the helpers put it back when they are destroyed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "logging/logging.h"
#include "support/temp_dir.h"

namespace ledgora::logging {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  // A file that cannot be opened gives an empty string, so a missing log shows up in the callers
  // as a wrong line count.
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// Points descriptor 2 at fd (or closes it when fd is -1) until destroyed.
class StderrSwap {
 public:
  // dup keeps the real standard error open under another number, which lets the destructor restore
  // it.
  explicit StderrSwap(int fd) : saved_(dup(STDERR_FILENO)) {
    if (fd >= 0) {
      dup2(fd, STDERR_FILENO);
    } else {
      // POSIX hands out the lowest free number, so while 2 is closed the next file opened may
      // receive it.
      close(STDERR_FILENO);
    }
  }
  ~StderrSwap() {
    // dup2 first closes whatever holds number 2 by now, then points it back at the original.
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

// Standard error captured into a file.
class CapturedStderr {
 public:
  explicit CapturedStderr(fs::path path)
      : path_(std::move(path)),
        fd_(open(path_.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600)),
        swap_(fd_) {}
  ~CapturedStderr() { close(fd_); }
  std::string text() const { return readFile(path_); }

 private:
  // Members are built in this order and each needs the one before: the path is opened, and the
  // descriptor is then swapped in. On destruction fd_ is closed first, yet descriptor 2 still
  // refers to the file until swap_ restores it.
  fs::path path_;
  int fd_;
  StderrSwap swap_;
};

const std::regex kRecord(
    R"(time=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) level=(INFO|WARN|ERROR) msg=.*)");

TEST(Logger, WritesRecordsToTheLogFileAndStandardErrorOnlyWhileSetUp) {
  ledgora::testing::TempDir tmp;
  fs::path dataDir = tmp / "data";
  fs::create_directory(dataDir);
  // Under umask 022 a folder made with mode 0777 would end up as 0755, so the 0700 checked below
  // has to come from Setup itself.
  mode_t oldMask = umask(022);
  CapturedStderr err(tmp / "stderr.txt");

  logging::Info("before setup");
  auto handle = logging::Setup(dataDir);
  umask(oldMask);
  ASSERT_TRUE(handle) << handle.error().message;
  EXPECT_EQ(handle->logPath, dataDir / "logs" / "ledgora.log");
  struct stat st;
  ASSERT_EQ(stat((dataDir / "logs").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(fs::exists(handle->logPath)) << "the file is opened only by the first record";

  logging::Info("ledgora starting", {{"version", "v1.3.8"}, {"dataDir", dataDir}});
  logging::Warn("tray unavailable");
  logging::Error("open database", {{"err", ledgora::Error{"disk I/O error"}}});
  handle->close();
  logging::Info("after close");

  // Five records were logged, but the ones before Setup and after close must be missing from the
  // file.
  auto fileLines = lines(readFile(handle->logPath));
  ASSERT_EQ(fileLines.size(), 3u);
  EXPECT_TRUE(std::regex_match(fileLines[0], kRecord)) << fileLines[0];
  EXPECT_NE(
      fileLines[0].find(fmt::format(
          " level=INFO msg=\"ledgora starting\" version=v1.3.8 dataDir={}", dataDir.string())),
      std::string::npos)
      << fileLines[0];
  EXPECT_NE(fileLines[1].find(" level=WARN msg=\"tray unavailable\""), std::string::npos);
  EXPECT_NE(fileLines[2].find(" level=ERROR msg=\"open database\" err=\"disk I/O error\""),
            std::string::npos);

  auto errLines = lines(err.text());
  ASSERT_EQ(errLines.size(), 5u);
  EXPECT_NE(errLines[0].find("msg=\"before setup\""), std::string::npos);
  // Without its first and last line, standard error must hold the same three lines as the file,
  // timestamps included.
  EXPECT_EQ(std::vector<std::string>(errLines.begin() + 1, errLines.end() - 1), fileLines);
  EXPECT_NE(errLines[4].find("msg=\"after close\""), std::string::npos);
}

TEST(Logger, SetupReturnsTheFolderErrorUnwrapped) {
  ledgora::testing::TempDir tmp;
  fs::path notADir = tmp / "file";
  // The temporary stream is destroyed at the end of this statement, so the file is on disk before
  // Setup runs. A regular file cannot hold a folder, hence the "Not a directory" error.
  std::ofstream(notADir) << "x";
  auto handle = logging::Setup(notADir);
  ASSERT_FALSE(handle);
  EXPECT_EQ(handle.error().message, fmt::format("mkdir {}: Not a directory", notADir.string()));
}

TEST(Logger, ANewSetupTakesOverAndClosingTheOldHandleLeavesItRunning) {
  ledgora::testing::TempDir tmp;
  CapturedStderr err(tmp / "stderr.txt");
  auto first = logging::Setup(tmp / "a");
  ASSERT_TRUE(first);
  auto second = logging::Setup(tmp / "b");
  ASSERT_TRUE(second);
  logging::Info("one");
  // The first handle is stale here. Record "two" reaching the second file shows that closing it
  // did not detach the newer setup.
  first->close();
  logging::Info("two");
  second->close();

  // Nothing was logged between the two Setup calls, so the first file was never opened.
  EXPECT_FALSE(fs::exists(first->logPath));
  auto got = lines(readFile(second->logPath));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NE(got[0].find("msg=one"), std::string::npos);
  EXPECT_NE(got[1].find("msg=two"), std::string::npos);
}

TEST(Logger, AnUnusableStandardErrorNeverCostsTheFileARecord) {
  struct Case {
    const char* name;
    std::function<int()> makeStderr;  // descriptor to use as stderr, -1 for closed
  };
  int pipeFds[2] = {-1, -1};
  const Case cases[] = {
      {"closed", [] { return -1; }},
      {"pipe without reader",
       [&pipeFds] {
         EXPECT_EQ(pipe(pipeFds), 0);
         // With no reader left, a write raises SIGPIPE, which by default ends the process, or
         // fails with EPIPE if the signal is ignored. The test therefore also shows that logging
         // survives this.
         close(pipeFds[0]);
         return pipeFds[1];
       }},
      {"read-only", [] { return open("/dev/null", O_RDONLY); }},
  };
  for (const auto& c : cases) {
    ledgora::testing::TempDir tmp;
    int fd = c.makeStderr();
    {
      StderrSwap swap(fd);
      auto handle = logging::Setup(tmp.path());
      ASSERT_TRUE(handle) << c.name;
      logging::Info("first", {{"case", c.name}});
      logging::Info("second");
      handle->close();
      auto got = lines(readFile(handle->logPath));
      // Exactly two lines also rules out a record written twice, as could happen if the log file
      // were given the free descriptor 2.
      ASSERT_EQ(got.size(), 2u) << c.name;
      EXPECT_NE(got[0].find("msg=first"), std::string::npos) << c.name;
      EXPECT_NE(got[1].find("msg=second"), std::string::npos) << c.name;
    }
    // The swap's scope has ended, so descriptor 2 is back in place before this one is closed.
    if (fd >= 0) close(fd);
  }
}

TEST(Logger, ConcurrentRecordsStayWholeAndInTheSameOrderInBothOutputs) {
  ledgora::testing::TempDir tmp;
  CapturedStderr err(tmp / "stderr.txt");
  auto handle = logging::Setup(tmp / "data");
  ASSERT_TRUE(handle);

  const int threads = 8, perThread = 300;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([t] {
      for (int i = 0; i < perThread; ++i) {
        // Lengths run from 10 to 209 and depend on i alone, for example 18 at i = 16, so the check
        // below can work out the right length from the line.
        std::string padding(10 + (i * 13) % 200, 'x');
        logging::Info("worker record", {{"thread", t}, {"i", i}, {"pad", padding}});
      }
    });
  }
  // Joining before close ensures that no worker logs after the file has been detached.
  for (auto& w : workers) w.join();
  handle->close();

  std::string fileText = readFile(handle->logPath);
  // Comparing the whole text proves equal order as well as equal content.
  EXPECT_EQ(fileText, err.text());
  std::set<std::pair<int, int>> seen;
  for (const auto& line : lines(fileText)) {
    ASSERT_TRUE(std::regex_match(line, kRecord)) << line;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, std::regex(R"( thread=(\d+) i=(\d+) pad=(x+)$)")))
        << line;
    int i = std::stoi(m[2]);
    EXPECT_EQ(m[3].length(), 10 + (i * 13) % 200) << line;
    // insert reports false for a pair already seen. With no duplicates and a final count of 2400,
    // each of the 8 × 300 records arrived once.
    EXPECT_TRUE(seen.insert({std::stoi(m[1]), i}).second) << "duplicate " << line;
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(threads * perThread));
}

}  // namespace
}  // namespace ledgora::logging
