/*
 * Tests the size-limited log file: when it opens, when it is renamed aside, how the renamed files
 * are called, and which of them are later deleted. The fixture gives most tests a clock they move
 * by hand, so backup names and ages can be predicted exactly. Tests write records, then read the
 * folder back through helpers that list the backups and join them in time order with the live
 * file. Small limits are used to force rotations after a few bytes.
 */
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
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
using namespace std::chrono;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const fs::path& p, const std::string& content) {
  std::ofstream out(p, std::ios::binary);
  out << content;
}

class RotatingFileTest : public ::testing::Test {
 protected:
  // 2026-12-15T11:23:30.123Z
  system_clock::time_point now =
      sys_days{year{2026} / 12 / 15} + hours{11} + minutes{23} + seconds{30} + milliseconds{123};
  // Declared before path, which is built from it.
  ledgora::testing::TempDir dir;
  fs::path path = dir / "ledgora.log";

  RotatingFile::Clock clock() {
    // The lambda reads now at the time of each call, so a test can advance time for a RotatingFile
    // that already exists. It holds a pointer to the fixture.
    return [this] { return now; };
  }

  RotatingFile::Options options(uint64_t maxBytes, int maxBackups = 5) {
    RotatingFile::Options o;
    o.maxBytes = maxBytes;
    o.maxBackups = maxBackups;
    return o;
  }

  // Names of the files in the folder other than the live log.
  std::set<std::string> backups() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename() != "ledgora.log") names.insert(e.path().filename().string());
    return names;
  }

  // All rotated files oldest first (their names sort by time), then the live file.
  std::vector<std::string> contentsInOrder() {
    std::vector<std::string> out;
    // The names sort by time because their date fields have a fixed width and are padded with
    // zeros.
    for (const auto& name : backups()) out.push_back(readFile(dir / name));
    if (fs::exists(path)) out.push_back(readFile(path));
    return out;
  }
};

TEST_F(RotatingFileTest, OpensTheFileOnlyAtTheFirstWriteAndAppendsAfterClose) {
  writeFile(dir / "keep.txt", "x");
  RotatingFile file(path, options(1024), clock());
  // Constructing the object must not touch the disk.
  EXPECT_FALSE(fs::exists(path));

  ASSERT_TRUE(file.Write("one\n"));
  EXPECT_EQ(readFile(path), "one\n");
  file.Close();
  // Close is not final: the next write opens the file again and adds to its end.
  ASSERT_TRUE(file.Write("two\n"));
  file.Close();

  RotatingFile again(path, options(1024), clock());
  ASSERT_TRUE(again.Write("three\n"));
  EXPECT_EQ(readFile(path), "one\ntwo\nthree\n");
  EXPECT_EQ(backups(), std::set<std::string>{"keep.txt"});
}

TEST_F(RotatingFileTest, RotatesOnlyWhenAWriteWouldGoPastTheLimit) {
  RotatingFile file(path, options(10), clock());
  ASSERT_TRUE(file.Write("1234\n"));
  ASSERT_TRUE(file.Write("abcd\n"));  // exactly 10 bytes: no rotation
  EXPECT_TRUE(backups().empty());

  // The live file holds 10 bytes and these 2 would make 12, so it is renamed first and the new
  // record starts an empty file.
  ASSERT_TRUE(file.Write("x\n"));
  EXPECT_EQ(backups(), std::set<std::string>{"ledgora-2026-12-15T11-23-30.123.log"});
  EXPECT_EQ(readFile(dir / "ledgora-2026-12-15T11-23-30.123.log"), "1234\nabcd\n");
  EXPECT_EQ(readFile(path), "x\n");
}

TEST_F(RotatingFileTest, NamesRotatedFilesByUtcTimeWhateverTheLocalZone) {
  const char* oldTz = std::getenv("TZ");
  std::string saved = oldTz ? oldTz : "";
  setenv("TZ", "<+0530>-5:30", 1);
  tzset();

  // In the zone set above this instant is 08:34:05, so a name built from local time would differ
  // from the one expected.
  now = sys_days{year{2027} / 1 / 2} + hours{3} + minutes{4} + seconds{5} + milliseconds{6};
  RotatingFile file(path, options(4), clock());
  ASSERT_TRUE(file.Write("abc\n"));
  // The first record fills the 4-byte limit exactly, so this one forces the rotation that creates
  // the name.
  ASSERT_TRUE(file.Write("def\n"));
  auto names = backups();

  if (oldTz) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  EXPECT_EQ(names, std::set<std::string>{"ledgora-2027-01-02T03-04-05.006.log"});
}

TEST_F(RotatingFileTest, RotatesAnExistingFileThatCannotTakeTheFirstWrite) {
  writeFile(path, "old content\n");
  RotatingFile file(path, options(16), clock());
  // The size already on disk counts: 12 old bytes plus 11 new ones exceed 16, so the old file is
  // moved aside before the first write.
  ASSERT_TRUE(file.Write("new record\n"));
  EXPECT_EQ(readFile(path), "new record\n");
  EXPECT_EQ(readFile(dir / "ledgora-2026-12-15T11-23-30.123.log"), "old content\n");
}

TEST_F(RotatingFileTest, KeepsOnlyTheFiveNewestRotatedFiles) {
  // A limit of 1 byte is below the size of any record here, so each write after the first rotates.
  // Record 0 is written at :30 and moved aside at :31, which puts record 3 in the file named :34,
  // the oldest one kept.
  RotatingFile file(path, options(1), clock());
  for (int i = 0; i < 9; ++i) {
    ASSERT_TRUE(file.Write(fmt::format("record {}\n", i)));
    now += seconds{1};
  }
  // Eight rotations happened at :31 … :38; the three oldest are gone.
  EXPECT_EQ(backups(), (std::set<std::string>{
                           "ledgora-2026-12-15T11-23-34.123.log",
                           "ledgora-2026-12-15T11-23-35.123.log",
                           "ledgora-2026-12-15T11-23-36.123.log",
                           "ledgora-2026-12-15T11-23-37.123.log",
                           "ledgora-2026-12-15T11-23-38.123.log",
                       }));
  EXPECT_EQ(contentsInOrder(),
            (std::vector<std::string>{"record 3\n", "record 4\n", "record 5\n", "record 6\n",
                                      "record 7\n", "record 8\n"}));
}

TEST_F(RotatingFileTest, DeletesRotatedFilesOlderThanThirtyDaysJudgedByTheirNames) {
  // Modification times point the other way, so only the names can decide.
  auto setMtime = [](const fs::path& p, system_clock::time_point t) {
    struct utimbuf times;
    times.actime = times.modtime = system_clock::to_time_t(t);
    ASSERT_EQ(utime(p.c_str(), &times), 0);
  };
  // With now at 15 December 11:23:30.123, the 30-day boundary is 15 November at the same time, and
  // this name lies 1 ms before it.
  fs::path expired = dir / "ledgora-2026-11-15T11-23-30.122.log";  // 30 days + 1 ms
  fs::path recent = dir / "ledgora-2026-11-16T00-00-00.000.log";   // 29.5 days
  writeFile(expired, "expired\n");
  writeFile(recent, "recent\n");
  setMtime(expired, now);
  // By modification time this file would be the one to go, and the expired one would look new.
  setMtime(recent, now - days{400});
  // Look-alikes that are not rotated files stay untouched.
  const char* strangers[] = {"ledgora-notes.log", "ledgora-2020-13-01T00-00-00.000.log",
                             "ledgora-2020-01-01T00-00-00.000.txt",
                             "other-2020-01-01T00-00-00.000.log"};
  for (const char* s : strangers) writeFile(dir / s, "x");

  RotatingFile file(path, options(4), clock());
  ASSERT_TRUE(file.Write("abc\n"));
  // Does not fit beside the first record, so it rotates; the expired file must be gone afterwards.
  ASSERT_TRUE(file.Write("def\n"));

  std::set<std::string> want = {"ledgora-2026-11-16T00-00-00.000.log",
                                "ledgora-2026-12-15T11-23-30.123.log"};
  for (const char* s : strangers) want.insert(s);
  EXPECT_EQ(backups(), want);
}

TEST_F(RotatingFileTest, RotationsWithinOneMillisecondKeepEveryRecord) {
  RotatingFile file(path, options(1, 10), clock());
  // The clock stands still, so the three rotations ask for the same name. A taken name moves on by
  // one millisecond, giving .123, .124 and .125, where reusing it would overwrite an earlier
  // record.
  for (const char* r : {"a\n", "b\n", "c\n", "d\n"}) ASSERT_TRUE(file.Write(r));
  EXPECT_EQ(backups(), (std::set<std::string>{"ledgora-2026-12-15T11-23-30.123.log",
                                              "ledgora-2026-12-15T11-23-30.124.log",
                                              "ledgora-2026-12-15T11-23-30.125.log"}));
  EXPECT_EQ(contentsInOrder(), (std::vector<std::string>{"a\n", "b\n", "c\n", "d\n"}));
}

TEST_F(RotatingFileTest, NeverLosesOrSplitsARecordAcrossRotations) {
  const uint64_t maxBytes = 40;
  // 100 backups are more than 60 writes can create, and the clock covers only 15 seconds, so
  // neither count nor age may remove a file.
  RotatingFile file(path, options(maxBytes, 100), clock());
  std::string all;
  for (int i = 0; i < 60; ++i) {
    // Lengths vary from 2 to 38 bytes, plus one record larger than the limit.
    std::string record =
        i == 30 ? std::string(maxBytes + 15, 'L') + "\n"
                : std::string(static_cast<size_t>(1 + (i * 7) % 37), 'a' + i % 26) + "\n";
    ASSERT_TRUE(file.Write(record));
    all += record;
    now += milliseconds{250};
  }
  std::string joined;
  for (const auto& content : contentsInOrder()) {
    // An empty file would mean that a rotation moved nothing aside, for instance just before the
    // oversized record. The check also has to come before back(), which is undefined on an empty
    // string.
    ASSERT_FALSE(content.empty());
    EXPECT_EQ(content.back(), '\n') << "a file ends inside a record";
    if (content.size() > maxBytes) {
      EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 1)
          << "only a single oversized record may exceed the limit";
    }
    joined += content;
  }
  // The joined files must equal the input byte for byte, which covers lost, repeated and reordered
  // records at once.
  EXPECT_EQ(joined, all);
}

TEST_F(RotatingFileTest, ConcurrentWritersLeaveOnlyWholeRecords) {
  // The backup limit is far above need: 2400 records of at most 85 bytes fill about fifty files of
  // 4096 bytes.
  RotatingFile file(path, options(4096, 1000));
  const int threads = 6, perThread = 400;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&file, t] {
      // The result is dropped inside the threads; a failed write would show up in the final line
      // count.
      for (int i = 0; i < perThread; ++i)
        (void)file.Write(fmt::format("thread={} i={} {}\n", t, i, std::string(20 + i % 50, 'p')));
    });
  }
  for (auto& w : workers) w.join();
  file.Close();

  std::map<int, int> nextIndex;
  int lines = 0;
  for (const auto& content : contentsInOrder()) {
    ASSERT_EQ(content.back(), '\n');
    std::istringstream in(content);
    std::string line;
    while (std::getline(in, line)) {
      int t = -1, i = -1;
      ASSERT_EQ(sscanf(line.c_str(), "thread=%d i=%d", &t, &i), 2) << line;
      // The line is rebuilt from the two numbers it carries, so mixed or cut text cannot match.
      EXPECT_EQ(line, fmt::format("thread={} i={} {}", t, i, std::string(20 + i % 50, 'p')));
      // A new map entry starts at 0, so each thread's records must run 0, 1, 2 and so on. Order
      // between threads is left open.
      EXPECT_EQ(i, nextIndex[t]++) << "records of one thread out of order";
      ++lines;
    }
  }
  EXPECT_EQ(lines, threads * perThread);
}

}  // namespace
}  // namespace ledgora::logging
